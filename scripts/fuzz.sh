#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for the given number of seconds
# (default 60) on a corpus of its own that grows from run to run in build-fuzz/corpus/.
# Only the named targets run when names follow the seconds:  fuzz.sh 300 JsonFuzz
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

seconds=${1:-60}
shift || true

build=build-fuzz
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Fuzz \
    -DCMAKE_C_FLAGS_FUZZ="$flags" -DCMAKE_CXX_FLAGS_FUZZ="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS_FUZZ="-fsanitize=address,undefined" \
    -DCENTER_BUILD_FUZZERS=ON -DCENTER_WARNINGS_AS_ERRORS=ON > /dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in tests/fuzz/*Fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    seeds=tests/fuzz/seeds/$target
    mkdir -p "$corpus"
    echo "== $target: $seconds s"
    status=0
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/$target-" "$corpus" $([ -d "$seeds" ] && echo "$seeds") \
        > "$build/$target.log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)' "$build/$target.log" || true

    if [ "$status" -ne 0 ]; then
        tail -60 "$build/$target.log" >&2
        echo "$target: finding, its input is in $build/" >&2
        exit 1
    fi
done
