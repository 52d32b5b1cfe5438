#!/bin/bash
# Packing benchmark: the engine's packer against Info-ZIP's zip at the same level.
#
#   bench/packing.sh [throughput]   SQL-text dump of SIZE_MIB (default 1024), LEVEL (default 6)
#   bench/packing.sh large          sparse entry of LARGE_MIB (default 4608, above 4 GiB) packed
#                                   at level 1, then read back whole
#
# Files go to BENCH_DIR (default: a new folder under /var/tmp, removed at the end).
# Needs g++, libzip-dev, zlib1g-dev, zip, unzip and /usr/bin/time (Debian package "time").
# The engine deflates on every core; on a busy machine compare the cpu columns too.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mode=${1:-throughput}
size_mib=${SIZE_MIB:-1024}
level=${LEVEL:-6}
large_mib=${LARGE_MIB:-4608}

for tool in g++ zip unzip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [[ -n "${BENCH_DIR:-}" ]]; then
    work=$BENCH_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d /var/tmp/vardelo-bench-XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

bench="$work/packing_bench"
g++ -O2 -DNDEBUG -std=c++20 -I"$root/src" "$here/packing_bench.cpp" \
    "$root/src/backup/zip_packer.cpp" "$root/src/backup/parallel_deflate.cpp" \
    "$root/src/backup/backup_error.cpp" -lzip -lz -pthread -o "$bench"

# Runs a command under /usr/bin/time; sets elapsed (wall s), cpu (user+system s) and peak_kib.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null
    read -r elapsed user system peak_kib <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

report() { # label bytes elapsed cpu peak_kib archive
    awk -v label="$1" -v bytes="$2" -v s="$3" -v cpu="$4" -v kib="$5" -v out="$6" 'BEGIN {
        printf "%-22s %7.1f MB/s  %7.2f s (cpu %7.2f s)  peak %6.1f MiB  archive %8.1f MiB (%.1f%%)\n",
               label, bytes / 1e6 / s, s, cpu, kib / 1024, out / 1048576, 100 * out / bytes }'
}

case "$mode" in
throughput)
    dump="$work/dump.sql"
    echo "generating a ${size_mib} MiB SQL dump in $work"
    "$bench" generate "$dump" "$size_mib"
    bytes=$(stat -c %s "$dump")
    cat "$dump" >/dev/null # both runs start from the page cache

    measure "$bench" pack "$dump" "$work/engine.zip" "$level"
    engine_s=$elapsed engine_cpu=$cpu engine_kib=$peak_kib
    unzip -tq "$work/engine.zip" >/dev/null

    rm -f "$work/infozip.zip"
    measure zip -q "-$level" "$work/infozip.zip" "$dump"
    zip_s=$elapsed zip_cpu=$cpu zip_kib=$peak_kib

    report "engine -$level" "$bytes" "$engine_s" "$engine_cpu" "$engine_kib" \
        "$(stat -c %s "$work/engine.zip")"
    report "Info-ZIP zip -$level" "$bytes" "$zip_s" "$zip_cpu" "$zip_kib" \
        "$(stat -c %s "$work/infozip.zip")"
    awk -v a="$zip_s" -v b="$engine_s" -v kib="$engine_kib" 'BEGIN {
        printf "throughput ratio engine/zip: %.2fx (goal >= 1.15x); engine peak %s 64 MiB\n",
               a / b, (kib < 65536 ? "under" : "OVER") }'
    ;;
large)
    input="$work/sparse.bin"
    echo "packing a sparse ${large_mib} MiB entry at level 1 in $work"
    "$bench" sparse "$input" "$large_mib"
    bytes=$(stat -c %s "$input")
    measure "$bench" pack "$input" "$work/large.zip" 1
    report "engine -1" "$bytes" "$elapsed" "$cpu" "$peak_kib" "$(stat -c %s "$work/large.zip")"
    "$bench" verify "$work/large.zip" "$input"
    unzip -tq "$work/large.zip"
    ;;
*)
    echo "usage: $0 [throughput|large]" >&2
    exit 2
    ;;
esac
