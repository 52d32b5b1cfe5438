#!/usr/bin/env bash
# Fuzzes one target for a given time:  scripts/fuzz.sh <target> <seconds>
#   targets: the tests/fuzz/<target>_fuzz.cpp files (scripts/fuzz.sh with no argument lists them)
# Builds the engine with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz, and runs the target on a working copy of its seed corpus (build/fuzz/corpus/
# <target>, which keeps what it finds between runs). An input that breaks a check or trips a
# sanitizer is saved under build/fuzz/crashes/<target>/; copy it into tests/fuzz/repro/<target>/
# once the fault is mended, so every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=$(cd tests/fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
if [ $# -ne 2 ] || ! grep -qx -- "$1" <<<"$targets" || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "uso: $0 <alvo> <segundos>" >&2
    echo "alvos: $(echo $targets)" >&2
    exit 2
fi
target=$1
seconds=$2

source scripts/deps.sh
vardelo_install_missing "${VARDELO_BUILD_PACKAGES[@]}" "${VARDELO_TEST_PACKAGES[@]}"

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARDELO_ENGINE_ONLY=ON -DVARDELO_FUZZ=ON >/dev/null
cmake --build "$build" --target "${target}_fuzzer"

work="$build/corpus/$target"
crashes="$build/crashes/$target"
mkdir -p "$work" "$crashes"
seeds=()
for folder in "tests/fuzz/corpus/$target" "tests/fuzz/repro/$target"; do
    [ -d "$folder" ] && seeds+=("$folder")
done
UBSAN_OPTIONS=print_stacktrace=1 "$build/tests/fuzz/${target}_fuzzer" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" "$work" "${seeds[@]}"
