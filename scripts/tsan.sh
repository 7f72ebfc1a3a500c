#!/usr/bin/env bash
# Builds the program and what the quit run needs with ThreadSanitizer, in a build folder of its
# own, and runs the end-to-end quit run against it: a race between the jobs and the shut-down,
# or a job thread still running at the end, makes the program end with TSan's status. Then it
# stops downloads at 40 random moments: a race between a stop and a download fails the run
# wherever in the download it lies, not only where a close happens to land.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTER_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > /dev/null
cmake --build "$build" -j "$(nproc)" --target HalvornCenter center_standin_server e2e_x11 center_stop_stress

export TSAN_OPTIONS="exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp"
ctest --test-dir "$build" --output-on-failure -R '^(e2e\.Quit|StopsAtRandomMomentsOfDownloads)'
