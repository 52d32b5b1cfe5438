#!/bin/bash
# FTPS and SFTP upload benchmark: the engine's EnviaFtp against `curl -T` to the same vsftpd
# (FTPS, TLS 1.2 for both), and against OpenSSH's own `sftp` to the same sshd (SFTP, both
# logging in with the test key user's ed25519 key), on 127.0.0.1, started as the tests start
# them (tests/servers/servers.sh: needs root, makes the local test users).
#
#   bench/secure_upload.sh     archive of SIZE_MIB (default 256) MiB, ROUNDS (default 3) rounds
#
# Both clients of a pair run pinned to the same cores, BENCH_CPUS (default 0,1; taskset -c).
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

cpus=${BENCH_CPUS:-0,1}
for tool in g++ curl sftp taskset /usr/bin/time; do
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
    -lcurl -lssh -lssl -lcrypto -lsodium -pthread -o "$bench"

(umask 077 && printf '%s\n' "$VARDELO_FTPS_PASSWORD" >"$work/password" && : >"$work/no-password")
# OpenSSH's sftp trusts exactly the server's ed25519 host key.
printf '[127.0.0.1]:%s %s\n' "$VARDELO_SFTP_PORT" \
    "$(cut -d' ' -f1,2 "$work/servers/sshd/host_ed25519.pub")" >"$work/known_hosts"
mkdir -p "$work/local"
archive="$work/local/bkp_01012026_1.zip"
echo "writing a ${size_mib} MiB archive in $work"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$archive"
bytes=$(stat -c %s "$archive")
cat "$archive" >/dev/null
sync
name=$(basename "$archive")

measure() { # sets elapsed, cpu, peak_kib
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" taskset -c "$cpus" "$@" >/dev/null
    read -r elapsed user system peak_kib <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}
report() { # label elapsed cpu peak_kib
    awk -v label="$1" -v bytes="$bytes" -v s="$2" -v cpu="$3" -v kib="$4" 'BEGIN {
        printf "%-14s %7.1f MB/s  %7.2f s (cpu %6.2f s)  peak %6.1f MiB\n",
               label, bytes / 1e6 / s, s, cpu, kib / 1024 }'
}
median() { sort -n "$1" | awk -v n="$rounds" 'NR == int((n + 1) / 2)'; }

# The reference client's upload of the archive into the folder <who> of the user's home.
reference_upload() { # who transport port account base curl-options...
    local who=$1 transport=$2 port=$3 account=$4 base=$5
    shift 5
    if [[ $transport == sftp ]]; then
        printf 'put "%s" "%s/"\n' "$archive" "$who" >"$work/sftp-batch"
        measure sftp -q -b "$work/sftp-batch" -i "$VARDELO_SFTP_KEY" -P "$port" \
            -o StrictHostKeyChecking=yes -o UserKnownHostsFile="$work/known_hosts" \
            -o BatchMode=yes "$account@127.0.0.1"
    else
        measure curl -sS -u "$account:$VARDELO_FTPS_PASSWORD" "$@" -T "$archive" "$base/$who/"
    fi
}

# One transport: the engine and the reference client into folders of the user's home, checked
# byte for byte.
bench_transport() { # transport port user home pin key reference curl-url-base curl-options...
    local transport=$1 port=$2 account=$3 home=$4 pin=$5 key=$6 reference=$7 base=$8
    shift 8
    mkdir -p "$home/engine" "$home/$reference"
    chown "$account:" "$home/engine" "$home/$reference"
    : >"$work/$transport-engine.txt"
    : >"$work/$transport-$reference.txt"
    local password=$work/password
    [[ -z $key ]] || password=$work/no-password
    local round
    for round in $(seq "$rounds"); do
        local order=(engine "$reference")
        ((round % 2)) || order=("$reference" engine)
        local who
        for who in "${order[@]}"; do
            if [[ $who == engine ]]; then
                measure "$bench" "$archive" "$transport" "$port" "$account" "$password" "$pin" \
                    engine $key
            else
                reference_upload "$who" "$transport" "$port" "$account" "$base" "$@"
            fi
            echo "$elapsed $cpu $peak_kib" >>"$work/$transport-$who.txt"
            cmp "$archive" "$home/$who/$name"
            rm -f "$home/$who/$name"
            sync
        done
    done
    local s c k engine_s
    read -r s c k <<<"$(median "$work/$transport-engine.txt")"
    k=$(sort -n -k3 "$work/$transport-engine.txt" | tail -n1 | cut -d' ' -f3)
    report "$transport engine" "$s" "$c" "$k"
    engine_s=$s
    read -r s c k <<<"$(median "$work/$transport-$reference.txt")"
    report "$transport $reference" "$s" "$c" "$k"
    awk -v e="$engine_s" -v r="$s" -v t="$transport" -v ref="$reference" \
        'BEGIN { printf "%s: engine at %.2fx the speed of %s\n", t, r / e, ref }'
}

bench_transport ftps "$VARDELO_FTPS_PORT" "$VARDELO_FTPS_USER" "$VARDELO_FTPS_HOME" \
    "$VARDELO_FTPS_FINGERPRINT" "" curl "ftp://127.0.0.1:$VARDELO_FTPS_PORT" --ssl-reqd \
    --insecure --tls-max 1.2
bench_transport sftp "$VARDELO_SFTP_PORT" "$VARDELO_SFTP_KEY_USER" "$VARDELO_SFTP_KEY_HOME" \
    "$VARDELO_SFTP_PIN_ED25519" "$VARDELO_SFTP_KEY" openssh ""
