#!/bin/bash
# Packing benchmark: the engine's packer at both compression settings against Info-ZIP's zip -6
# and pigz -6, on the same generated dump, plus the check every run makes before publishing.
#
#   bench/packing.sh [throughput]   SQL-text dump of SIZE_MIB (default 1024): engine normal and
#                                   rapida (each packed, then checked), zip -6, pigz -6 on every
#                                   core when installed; a Markdown table and the goal ratios
#   bench/packing.sh levels         the bare chunked deflate stream (pieces checked and joined) of
#                                   zlib 6, libdeflate 4 to 7 and ISA-L 0 to 3 on the same kind of
#                                   dump (DUMP=file: that one instead), to choose the levels
#   bench/packing.sh large          sparse entry of LARGE_MIB (default 4608, above 4 GiB) packed
#                                   rapida, checked, then read back whole
#
# Files go to BENCH_DIR (default: a new folder under /var/tmp, removed at the end).
# Needs g++, libzip-dev, zlib1g-dev, libisal-dev, libdeflate-dev, zip, unzip and /usr/bin/time
# (Debian package "time"); pigz is optional. The engine deflates on every processor it may use
# (CORES=n: everything pinned with taskset to the n least busy ones); on a busy machine compare
# the cpu columns too.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mode=${1:-throughput}
size_mib=${SIZE_MIB:-1024}
large_mib=${LARGE_MIB:-4608}
# shellcheck source=pin_cores.sh
source "$here/pin_cores.sh"
vardelo_pin_cores "$@"
cores=$(nproc)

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
    "$root/src/backup/chunk_deflate.cpp" "$root/src/backup/compression.cpp" \
    "$root/src/backup/verify_archive.cpp" "$root/src/backup/backup_error.cpp" \
    "$root/src/backup/deflate_input.cpp" "$root/src/backup/inflate_check.cpp" \
    "$root/src/backup/chunk_check.cpp" "$root/src/platform/processor_count.cpp" \
    "$root/src/model/progress.cpp" \
    $(pkg-config --cflags --libs libzip libisal libdeflate zlib) -pthread -o "$bench"

# Runs a command under /usr/bin/time; sets elapsed (wall s), cpu (user+system s) and peak_kib.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null
    read -r elapsed user system peak_kib <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

# One table row: label bytes elapsed cpu peak_kib output_bytes [check_seconds]
row() {
    awk -v label="$1" -v bytes="$2" -v s="$3" -v cpu="$4" -v kib="$5" -v out="$6" \
        -v check="${7:-}" 'BEGIN {
        extra = check == "" ? "–" : sprintf("%.2f s (%.0f%%)", check, 100 * check / s)
        printf "| %s | %.1f MB/s | %.2f s (%.2f s) | %.1f MiB | %.1f MiB (%.1f%%) | %s |\n",
               label, bytes / 1e6 / s, s, cpu, kib / 1024, out / 1048576, 100 * out / bytes, extra }'
}

generate_dump() {
    if [[ -n ${DUMP:-} ]]; then
        dump=$DUMP
        bytes=$(stat -c %s "$dump")
        size_mib=$((bytes >> 20))
        echo "dump: $dump ($bytes bytes); load: $(cut -d' ' -f1-3 /proc/loadavg)"
        cat "$dump" >/dev/null
        return
    fi
    dump="$work/dump.sql"
    echo "generating a ${size_mib} MiB SQL dump in $work; load: $(cut -d' ' -f1-3 /proc/loadavg)"
    "$bench" generate "$dump" "$size_mib"
    bytes=$(stat -c %s "$dump")
    cat "$dump" >/dev/null # every run starts from the page cache
}

case "$mode" in
throughput)
    generate_dump
    declare -A wall cpus peak size checked
    for setting in normal rapida; do
        measure "$bench" pack "$dump" "$work/$setting.zip" "$setting"
        wall[$setting]=$elapsed cpus[$setting]=$cpu peak[$setting]=$peak_kib
        size[$setting]=$(stat -c %s "$work/$setting.zip")
        measure "$bench" check "$work/$setting.zip" "$dump"
        checked[$setting]=$elapsed
        peak[check_$setting]=$peak_kib
        unzip -tq "$work/$setting.zip" >/dev/null
    done

    rm -f "$work/infozip.zip"
    measure zip -q -6 "$work/infozip.zip" "$dump"
    wall[zip]=$elapsed cpus[zip]=$cpu peak[zip]=$peak_kib size[zip]=$(stat -c %s "$work/infozip.zip")
    if command -v pigz >/dev/null; then
        rm -f "$dump.gz"
        measure pigz -6 -p "$cores" -k "$dump"
        wall[pigz]=$elapsed cpus[pigz]=$cpu peak[pigz]=$peak_kib size[pigz]=$(stat -c %s "$dump.gz")
    fi

    echo
    echo "| $cores cores, $size_mib MiB dump | throughput | wall (cpu) | peak memory | archive | check before publishing |"
    echo "|---|---|---|---|---|---|"
    row "engine normal (libdeflate)" "$bytes" "${wall[normal]}" "${cpus[normal]}" "${peak[normal]}" \
        "${size[normal]}" "${checked[normal]}"
    row "engine rapida (ISA-L)" "$bytes" "${wall[rapida]}" "${cpus[rapida]}" "${peak[rapida]}" \
        "${size[rapida]}" "${checked[rapida]}"
    row "\`zip -6\`" "$bytes" "${wall[zip]}" "${cpus[zip]}" "${peak[zip]}" "${size[zip]}"
    if [[ -n "${wall[pigz]:-}" ]]; then
        row "\`pigz -6 -p $cores\`" "$bytes" "${wall[pigz]}" "${cpus[pigz]}" "${peak[pigz]}" \
            "${size[pigz]}"
    fi
    echo
    awk -v zip="${wall[zip]}" -v n="${wall[normal]}" -v r="${wall[rapida]}" \
        -v ns="${size[normal]}" -v rs="${size[rapida]}" -v nk="${peak[normal]}" \
        -v rk="${peak[rapida]}" -v ck="${peak[check_normal]}" -v ck2="${peak[check_rapida]}" 'BEGIN {
        printf "normal: %.2fx zip -6 (goal >= 2.2x)\n", zip / n
        printf "rapida: %.2fx zip -6 (goal >= 8x), archive %+.1f%% against normal (goal <= +15%%)\n",
               zip / r, 100 * (rs - ns) / ns
        printf "peak memory: normal %.1f MiB, rapida %.1f MiB (goal < 64 MiB); check %.1f / %.1f MiB\n",
               nk / 1024, rk / 1024, ck / 1024, ck2 / 1024 }'
    ;;
levels)
    generate_dump
    echo
    echo "| $cores cores, $size_mib MiB dump, deflate stream only | throughput | wall (cpu) | output |"
    echo "|---|---|---|---|"
    for codec in "zlib 6" "libdeflate 4" "libdeflate 5" "libdeflate 6" "libdeflate 7" "isal 0" \
        "isal 1" "isal 2" "isal 3"; do
        read -r library level <<<"$codec"
        /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$bench" deflate "$dump" "$library" \
            "$level" >"$work/out.txt"
        read -r elapsed user system _ <"$work/time.txt"
        awk -v label="$codec" -v bytes="$bytes" -v s="$elapsed" -v u="$user" -v sy="$system" \
            -v out="$(cat "$work/out.txt")" 'BEGIN {
            printf "| %s | %.1f MB/s | %.2f s (%.2f s) | %.1f MiB (%.1f%%) |\n",
                   label, bytes / 1e6 / s, s, u + sy, out / 1048576, 100 * out / bytes }'
    done
    ;;
large)
    input="$work/sparse.bin"
    echo "packing a sparse ${large_mib} MiB entry (rapida) in $work"
    "$bench" sparse "$input" "$large_mib"
    bytes=$(stat -c %s "$input")
    measure "$bench" pack "$input" "$work/large.zip" rapida
    row "engine rapida" "$bytes" "$elapsed" "$cpu" "$peak_kib" "$(stat -c %s "$work/large.zip")"
    "$bench" check "$work/large.zip" "$input"
    "$bench" compare "$work/large.zip" "$input"
    unzip -tq "$work/large.zip"
    ;;
*)
    echo "usage: $0 [throughput|levels|large]" >&2
    exit 2
    ;;
esac
