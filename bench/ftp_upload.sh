#!/bin/bash
# FTP upload benchmark: the engine's EnviaFtp against `curl -T`, both to the same pyftpdlib
# server on 127.0.0.1 in the same run, the same archive from the page cache.
#
#   bench/ftp_upload.sh        archive of SIZE_MIB (default 1024) MiB, ROUNDS (default 3) rounds
#
# Each round uploads with both, in turn, the first one alternating; the figures are each one's
# median round (the server is a Python program sharing the machine, so single runs scatter).
#
# Files go to BENCH_DIR (default: a new folder under /var/tmp, removed at the end).
# Needs g++, libcurl4-openssl-dev, curl, python3-pyftpdlib and /usr/bin/time (Debian package
# "time").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
size_mib=${SIZE_MIB:-1024}
rounds=${ROUNDS:-3}

for tool in g++ curl /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [[ -n "${BENCH_DIR:-}" ]]; then
    work=$BENCH_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d /var/tmp/vardelo-ftp-bench-XXXXXX)
fi
server_pid=""
cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    [[ -n "${BENCH_DIR:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

bench="$work/ftp_upload_bench"
g++ -O2 -DNDEBUG -std=c++20 -I"$root/src" "$here/ftp_upload_bench.cpp" "$root"/src/offsite/*.cpp \
    "$root/src/platform/clock.cpp" -lcurl -pthread -o "$bench"

# The server: its own folder, a free port, the password in a file (never on a command line).
mkdir -p "$work/root/engine" "$work/root/curl" "$work/local"
(umask 077 && printf '%s\n' "bench-$$-$RANDOM" >"$work/password")
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 "$root/tests/servers/ftp_server.py" --port "$port" --root "$work/root" \
    --password-file "$work/password" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
(umask 077 && printf 'machine 127.0.0.1 login vardelo password %s\n' "$(cat "$work/password")" \
    >"$work/netrc")

archive="$work/local/bkp_01012026_1.zip"
echo "writing a ${size_mib} MiB archive in $work"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$archive"
bytes=$(stat -c %s "$archive")
cat "$archive" >/dev/null # both uploads start from the page cache
sync                      # and neither pays for writing back the archive itself

# Runs a command under /usr/bin/time; sets elapsed (wall s), cpu (user+system s) and peak_kib.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null
    read -r elapsed user system peak_kib <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}
report() { # label elapsed cpu peak_kib
    awk -v label="$1" -v bytes="$bytes" -v s="$2" -v cpu="$3" -v kib="$4" 'BEGIN {
        printf "%-10s %7.1f MB/s  %7.2f s (cpu %6.2f s)  peak %6.1f MiB\n",
               label, bytes / 1e6 / s, s, cpu, kib / 1024 }'
}

name=$(basename "$archive")
: >"$work/engine.txt"
: >"$work/curl.txt"
run_engine() {
    measure "$bench" "$archive" "$port" vardelo "$work/password"
    echo "$elapsed $cpu $peak_kib" >>"$work/engine.txt"
    cmp "$archive" "$work/root/engine/$name"
    rm -f "$work/root/engine/$name"
    sync
}
run_curl() {
    measure curl -sS --netrc-file "$work/netrc" -T "$archive" "ftp://127.0.0.1:$port/curl/"
    echo "$elapsed $cpu $peak_kib" >>"$work/curl.txt"
    cmp "$archive" "$work/root/curl/$name"
    rm -f "$work/root/curl/$name"
    sync
}
for round in $(seq "$rounds"); do
    # Who goes first alternates, so neither always follows the other's write-back.
    if ((round % 2)); then
        run_engine
        run_curl
    else
        run_curl
        run_engine
    fi
    echo "round $round: engine $(cut -d' ' -f1 <<<"$(tail -n1 "$work/engine.txt")") s," \
        "curl $(cut -d' ' -f1 <<<"$(tail -n1 "$work/curl.txt")") s"
done
median() { sort -n "$1" | awk -v n="$rounds" 'NR == int((n + 1) / 2)'; }
read -r engine_s engine_cpu engine_kib <<<"$(median "$work/engine.txt")"
read -r curl_s curl_cpu curl_kib <<<"$(median "$work/curl.txt")"
engine_kib=$(sort -n -k3 "$work/engine.txt" | tail -n1 | cut -d' ' -f3) # the highest peak

report engine "$engine_s" "$engine_cpu" "$engine_kib"
report "curl -T" "$curl_s" "$curl_cpu" "$curl_kib"
awk -v a="$curl_s" -v b="$engine_s" -v kib="$engine_kib" 'BEGIN {
    printf "throughput ratio engine/curl: %.2fx (goal >= 0.9x); engine peak %s 32 MiB\n",
           a / b, (kib < 32768 ? "under" : "OVER") }'
