#!/bin/bash
# FTPS and SFTP upload benchmark: the engine's EnviaFtp against `curl -T` to the same vsftpd
# (FTPS, TLS 1.2 for both) and OpenSSH sshd (SFTP) on 127.0.0.1, started as the tests start them
# (tests/servers/servers.sh: needs root, makes the local test users).
#
#   bench/secure_upload.sh     archive of SIZE_MIB (default 256) MiB, ROUNDS (default 3) rounds
#
# Links against the engine libraries of BUILD_DIR (default build/release, built first). Each
# round uploads with both clients in turn, the first one alternating; the figures are medians.
# Files go to BENCH_DIR (default: a new folder under /var/tmp, removed at the end).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build/release}
size_mib=${SIZE_MIB:-256}
rounds=${ROUNDS:-3}

for tool in g++ curl /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
if [[ -n "${BENCH_DIR:-}" ]]; then
    work=$BENCH_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d /var/tmp/vardelo-secure-bench-XXXXXX)
    # mktemp's 0700 would keep the servers' accounts out of their homes below it.
    chmod 755 "$work"
fi
# shellcheck source=tests/servers/servers.sh
source "$root/tests/servers/servers.sh"
# A failed run keeps its folder, less the archive copies, for the servers' logs
# (vsftpd's transfer.log, sshd's server.log) and the engine's FTP log beside the archive.
cleanup() {
    local status=$?
    vardelo_stop_test_servers
    if ((status != 0)); then
        find "$work" -type f \( -name '*.zip' -o -name '*.zip.part' \) -delete 2>/dev/null || true
        echo "failed; logs kept in $work" >&2
    elif [[ -z "${BENCH_DIR:-}" ]]; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT
vardelo_start_secure_test_servers "$work/servers"

bench="$work/secure_upload_bench"
g++ -O2 -DNDEBUG -std=c++20 -I"$root/src" "$here/secure_upload_bench.cpp" \
    "$build/src/offsite/libvardelo_offsite.a" "$build/src/settings/libvardelo_settings.a" \
    "$build/src/model/libvardelo_model.a" "$build/src/platform/libvardelo_platform.a" \
    -lcurl -lssl -lcrypto -lsodium -pthread -o "$bench"

(umask 077 && printf '%s\n' "$VARDELO_FTPS_PASSWORD" >"$work/password")
mkdir -p "$work/local"
archive="$work/local/bkp_01012026_1.zip"
echo "writing a ${size_mib} MiB archive in $work"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$archive"
bytes=$(stat -c %s "$archive")
cat "$archive" >/dev/null
sync
name=$(basename "$archive")

measure() { # sets elapsed, cpu, peak_kib
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null
    read -r elapsed user system peak_kib <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}
report() { # label elapsed cpu peak_kib
    awk -v label="$1" -v bytes="$bytes" -v s="$2" -v cpu="$3" -v kib="$4" 'BEGIN {
        printf "%-14s %7.1f MB/s  %7.2f s (cpu %6.2f s)  peak %6.1f MiB\n",
               label, bytes / 1e6 / s, s, cpu, kib / 1024 }'
}
median() { sort -n "$1" | awk -v n="$rounds" 'NR == int((n + 1) / 2)'; }

# One transport: engine and curl into folders of the user's home, checked byte for byte.
bench_transport() { # transport port user home pin curl-url-base curl-options...
    local transport=$1 port=$2 account=$3 home=$4 pin=$5 base=$6
    shift 6
    mkdir -p "$home/engine" "$home/curl"
    chown "$account:" "$home/engine" "$home/curl"
    : >"$work/$transport-engine.txt"
    : >"$work/$transport-curl.txt"
    local round
    for round in $(seq "$rounds"); do
        local order=(engine curl)
        ((round % 2)) || order=(curl engine)
        local who
        for who in "${order[@]}"; do
            if [[ $who == engine ]]; then
                measure "$bench" "$archive" "$transport" "$port" "$account" "$work/password" "$pin" engine
            else
                measure curl -sS -u "$account:$VARDELO_FTPS_PASSWORD" "$@" -T "$archive" "$base/curl/"
            fi
            echo "$elapsed $cpu $peak_kib" >>"$work/$transport-$who.txt"
            cmp "$archive" "$home/$who/$name"
            rm -f "$home/$who/$name"
            sync
        done
    done
    read -r s c k <<<"$(median "$work/$transport-engine.txt")"
    k=$(sort -n -k3 "$work/$transport-engine.txt" | tail -n1 | cut -d' ' -f3)
    report "$transport engine" "$s" "$c" "$k"
    read -r s c k <<<"$(median "$work/$transport-curl.txt")"
    report "$transport curl -T" "$s" "$c" "$k"
}

bench_transport ftps "$VARDELO_FTPS_PORT" "$VARDELO_FTPS_USER" "$VARDELO_FTPS_HOME" \
    "$VARDELO_FTPS_FINGERPRINT" "ftp://127.0.0.1:$VARDELO_FTPS_PORT" --ssl-reqd --insecure \
    --tls-max 1.2
bench_transport sftp "$VARDELO_SFTP_PORT" "$VARDELO_SFTP_USER" "$VARDELO_SFTP_HOME" \
    "$VARDELO_SFTP_FINGERPRINT" "sftp://127.0.0.1:$VARDELO_SFTP_PORT/~" --insecure
