#!/usr/bin/env bash
# The install as a package lays it out: `cmake --install` into a temporary root, the installed
# program started offscreen from a bin folder it cannot write (a read-only bind mount, since
# root writes anywhere else), its job store expected in the user's data folder and nothing
# beside the executable; then the Debian package made by cpack from the same build tree, whose
# dependencies must be runtime packages only.
# Usage: package_test.sh <build tree with vardelo-backup built>
set -euo pipefail
build=$(cd "$1" && pwd)
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
skip_code=77

tmp=$(mktemp -d)
pid=""
mounted=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        wait "$pid" || true
    fi
    if [ -n "$mounted" ]; then umount "$mounted"; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FALHA: $*" >&2
    exit 1
}

# --- install rules -------------------------------------------------------------------------
dest=$tmp/root
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/vardelo-backup \
    usr/share/icons/hicolor/scalable/apps/vardelo-backup.svg \
    usr/share/applications/vardelo-backup.desktop \
    usr/share/vardelo-backup/vardelo-backup-autostart.desktop \
    usr/lib/systemd/user/vardelo-backup.service; do
    [ -f "$dest/$file" ] || fail "não instalado: /$file"
done
[ -x "$dest/usr/bin/vardelo-backup" ] || fail "/usr/bin/vardelo-backup não é executável"
for entry in usr/share/applications/vardelo-backup.desktop \
    usr/share/vardelo-backup/vardelo-backup-autostart.desktop; do
    grep -qx 'Exec=/usr/bin/vardelo-backup' "$dest/$entry" || fail "$entry: Exec errado"
    grep -qx 'Icon=vardelo-backup' "$dest/$entry" || fail "$entry: Icon errado"
done
desktop-file-validate "$dest/usr/share/applications/vardelo-backup.desktop" \
    "$dest/usr/share/vardelo-backup/vardelo-backup-autostart.desktop" || fail "entrada inválida"
unit=$dest/usr/lib/systemd/user/vardelo-backup.service
grep -qx 'ExecStart=/usr/bin/vardelo-backup' "$unit" || fail "unidade: ExecStart errado"
grep -qx 'Environment=QT_QPA_PLATFORM=offscreen' "$unit" || fail "unidade: sem offscreen"
grep -qx 'WorkingDirectory=-%h/.local/share/vardelo-backup' "$unit" ||
    fail "unidade: pasta de trabalho errada"

# --- the installed copy keeps its store in the data folder ---------------------------------
bin=$dest/usr/bin
home=$tmp/home
started_in=$tmp/started-in
mkdir -p "$home" "$started_in"
# systemd reads the unit without a warning (where systemd is installed).
if command -v systemd-analyze >/dev/null; then
    mkdir -m 0700 "$tmp/runtime"
    sed "s|=/usr/bin/vardelo-backup|=$bin/vardelo-backup|" "$unit" >"$tmp/vardelo-backup.service"
    verdict=$(XDG_RUNTIME_DIR=$tmp/runtime HOME=$home \
        systemd-analyze verify --user "$tmp/vardelo-backup.service" 2>&1) ||
        fail "systemd-analyze: $verdict"
    [ -z "$verdict" ] || fail "systemd-analyze: $verdict"
fi

# The instance guard counts a user's interactive copies by file name: under another name no
# other copy (an end-to-end test, another tree's package test, a ./run) can have this one
# refused. The data folder's name does not follow the executable's.
program=vardelo-backup-pacote-$$
mv "$bin/vardelo-backup" "$bin/$program"

# Starts the installed program with XDG_DATA_HOME=$1, expects its store and its working folder
# there and nothing beside the executable or where it was started, and stops it with SIGTERM.
run_installed_copy() {
    local data=$1
    local store=$data/vardelo-backup/agendamento.sdb
    (cd "$started_in" && exec env HOME="$home" XDG_DATA_HOME="$data" QT_QPA_PLATFORM=offscreen \
        "$bin/$program") >"$tmp/output" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        [ -f "$store" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -f "$store" ]; then
        cat "$tmp/output" >&2
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            pid=""
            # A second interactive copy of the same user and file name ends at once with 0.
            [ "$status" = 0 ] && echo "(saiu com 0: outra cópia chamada $program deste usuário em execução?)" >&2
        fi
        fail "o agendamento não apareceu em $store"
    fi
    [ "$(stat -c %a "$data/vardelo-backup")" = 700 ] || fail "a pasta de dados não é 0700"
    [ "$(ls -A "$bin")" = "$program" ] ||
        fail "algo foi gravado ao lado do executável: $(ls -A "$bin")"
    # Settings file and run logs are relative to the working folder: the data folder too.
    [ "$(readlink "/proc/$pid/cwd")" = "$data/vardelo-backup" ] ||
        fail "pasta de trabalho: $(readlink "/proc/$pid/cwd")"
    [ -z "$(ls -A "$started_in")" ] || fail "algo foi gravado na pasta de partida"
    kill -TERM "$pid"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" = 0 ] || fail "o programa saiu com $status ao receber SIGTERM"
}

# A bin folder that cannot be written, without the installed layout's share/vardelo-backup:
# the store goes to the data folder because of the permission alone. Root writes anywhere
# but on a read-only mount.
mv "$dest/usr/share/vardelo-backup" "$tmp/share-aside"
if mount --bind "$bin" "$bin" 2>/dev/null; then
    mounted=$bin
    mount -o remount,bind,ro "$bin" 2>/dev/null || mounted_ro=no
fi
if [ -z "$mounted" ] || [ "${mounted_ro:-}" = no ]; then
    message="não foi possível montar $bin somente leitura (é preciso poder montar, como root)"
    [ "${CI:-}" = true ] && fail "$message"
    echo "SKIP: $message"
    exit $skip_code
fi
run_installed_copy "$tmp/data-read-only"
umount "$bin"
mounted=""
mv "$tmp/share-aside" "$dest/usr/share/vardelo-backup"

# The installed layout with a bin folder this user (root) may write: still the data folder.
run_installed_copy "$tmp/data-installed"

# Without an absolute HOME or XDG_DATA_HOME there is no data folder: a clear error, no store.
status=0
(cd "$started_in" && exec env -u HOME XDG_DATA_HOME=relative QT_QPA_PLATFORM=offscreen \
    "$bin/$program") >"$tmp/output" 2>&1 || status=$?
[ "$status" != 0 ] || fail "sem pasta de dados o programa iniciou mesmo assim"
grep -q 'XDG_DATA_HOME' "$tmp/output" && grep -q 'HOME' "$tmp/output" ||
    fail "o erro não nomeia XDG_DATA_HOME e HOME: $(cat "$tmp/output")"
[ -z "$(ls -A "$started_in")" ] || fail "algo foi gravado na pasta de partida"

# --- the Debian package ---------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack falhou"; }
deb=$(find "$tmp/package" -maxdepth 1 -name 'vardelo-backup_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack não produziu um .deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
if tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | grep -q -- '-dev$'; then
    fail "o pacote depende de um pacote -dev: $depends"
fi
source "$root_dir/scripts/deps.sh"
for package in "${VARDELO_RUNTIME_PACKAGES[@]}"; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends sem $package"
done
grep -q 'libqt6widgets6' <<<"$depends" || fail "dpkg-shlibdeps não contribuiu (sem libqt6widgets6)"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vardelo-backup ./usr/lib/systemd/user/vardelo-backup.service \
    ./usr/share/applications/vardelo-backup.desktop; do
    grep -q " $file\$" <<<"$contents" || fail "o pacote não contém $file"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/vardelo-backup.service |
    grep -qx 'ExecStart=/usr/bin/vardelo-backup' || fail "a unidade do pacote não aponta /usr/bin"
echo "pacote e instalação conferidos"
