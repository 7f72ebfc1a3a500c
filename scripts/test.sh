#!/usr/bin/env bash
# Builds the program and every test, then runs them all through CTest; then the tests again in
# a build with AddressSanitizer and UndefinedBehaviorSanitizer, and the quit run under
# ThreadSanitizer; then a short run of every fuzz target; then the Windows build, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTER_WARNINGS_AS_ERRORS=ON > /dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

bash scripts/sanitizer-test.sh

# ThreadSanitizer: the end-to-end quit run against a build of its own (build-tsan).
bash scripts/tsan.sh

# A short run keeps the fuzz targets building and replays their seeds; a parser that changes
# deserves minutes of its own: bash scripts/fuzz.sh 300 JsonFuzz
bash scripts/fuzz.sh 20

bash scripts/windows-test.sh
