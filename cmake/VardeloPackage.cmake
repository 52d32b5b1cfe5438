# Install rules and the Debian package. `cmake --install <build> --prefix /usr` lays out the
# program, its icon, its menu entry, an autostart entry for the user to copy and a systemd user
# unit; `cpack` in the build tree makes build/package/*.deb of the same files.
include(GNUInstallDirs)

# Installing (and so cpack) takes what is built and builds nothing: the package test runs in a
# tree whose tests are being run, and `./run package` builds before it packs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS vardelo-backup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/src/ui/icons/vardelo-backup.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The entries name the program by its full path under the prefix given at install time
# (`cmake --install --prefix`, or cpack's /usr), so they are filled in while installing.
function(vardelo_install_entry template destination)
    get_filename_component(name ${template} NAME_WLE)
    set(filled ${PROJECT_BINARY_DIR}/packaging/${name})
    set(source ${PROJECT_SOURCE_DIR}/packaging/${template})
    install(CODE "
        set(VARDELO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        configure_file(\"${source}\" \"${filled}\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
             FILES \"${filled}\")")
endfunction()

vardelo_install_entry(vardelo-backup.desktop.in ${CMAKE_INSTALL_DATADIR}/applications)
# Starting with the session is the user's choice (copy it to ~/.config/autostart), not the
# machine's: an entry in /etc/xdg/autostart would start the scheduler for every account, and a
# user who runs the systemd unit would get a second copy refused at each login.
vardelo_install_entry(vardelo-backup-autostart.desktop.in ${CMAKE_INSTALL_DATADIR}/vardelo-backup)
# User units live under lib/ whatever the multiarch library folder is.
vardelo_install_entry(vardelo-backup.service.in lib/systemd/user)

# The packages the program loads at run time without linking them (Qt's platform and SVG
# plugins, the database client libraries) are the runtime list of scripts/deps.sh; the linked
# libraries come from dpkg-shlibdeps.
file(READ ${PROJECT_SOURCE_DIR}/scripts/deps.sh VARDELO_DEPS_SCRIPT)
if(NOT VARDELO_DEPS_SCRIPT MATCHES "VARDELO_RUNTIME_PACKAGES=\\(([^)]*)\\)")
    message(FATAL_ERROR "scripts/deps.sh has no VARDELO_RUNTIME_PACKAGES list")
endif()
string(STRIP "${CMAKE_MATCH_1}" VARDELO_RUNTIME_PACKAGES)
string(REGEX REPLACE "[ \t\r\n]+" ", " VARDELO_RUNTIME_PACKAGES "${VARDELO_RUNTIME_PACKAGES}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardelo-backup)
set(CPACK_PACKAGE_VENDOR "Vardelo")
set(CPACK_PACKAGE_CONTACT "Vardelo <dev@vardelo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Agendador de backups de bancos Firebird e MySQL/MariaDB")
set(CPACK_PACKAGE_DESCRIPTION
    "Mantém agendamentos de backup, executa gbak ou mysqldump no horário, compacta cada cópia em ZIP datado e numerado e pode enviá-la a um servidor FTP.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vardelo-backup)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install into the staging root through DESTDIR, so the prefix the entries see is /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VARDELO_RUNTIME_PACKAGES}")
# The dump tools are run, not linked: a machine that backs up only one kind of database needs
# only that one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-client | default-mysql-client, firebird3.0-utils")
include(CPack)
