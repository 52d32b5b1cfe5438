# Sourced by ./run and ./test: installs the Debian packages that are missing.

VARDELO_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libsqlite3-dev libsodium-dev libzip-dev zlib1g-dev libisal-dev libdeflate-dev libpoco-dev
    libcurl4-openssl-dev libssh-dev
    dpkg-dev file
)
VARDELO_RUNTIME_PACKAGES=(
    qt6-qpa-plugins libqt6svg6 qt6-translations-l10n
    libfbclient2 libmariadb3 libisal2 libdeflate0 libcurl4 libssh-4 age
)
VARDELO_TEST_PACKAGES=(
    googletest libgtest-dev libbenchmark-dev
    desktop-file-utils
    sqlite3 zip unzip p7zip-full libarchive-tools pigz python3 time libfaketime procps iproute2 util-linux
    mariadb-server mariadb-client
    firebird3.0-server firebird3.0-utils firebird3.0-examples
    python3-pyftpdlib python3-aiosmtpd curl
    vsftpd openssh-server openssh-client openssl age passwd
    prometheus-node-exporter prometheus
    dbus-daemon
    clang libclang-rt-14-dev
)
# Only for scripts/screenshots.sh (not run by ./test).
VARDELO_SCREENSHOT_PACKAGES=(
    xvfb xauth trayer
)

vardelo_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Instalando pacotes: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        "${missing[@]}"
}
