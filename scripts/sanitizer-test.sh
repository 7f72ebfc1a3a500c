#!/usr/bin/env bash
# Builds the tests and the program they start with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs them through CTest: the first finding ends the process that made it, so
# the test fails. -O1 keeps the build quick and the reports' stacks readable.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_C_FLAGS_SANITIZE="$flags" -DCMAKE_CXX_FLAGS_SANITIZE="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="-fsanitize=address,undefined" \
    -DCENTER_WARNINGS_AS_ERRORS=ON -DCENTER_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
