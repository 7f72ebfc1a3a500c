#!/usr/bin/env bash
# Builds the program and the tests for Windows with MinGW-w64 from the same CMakeLists, then
# runs the tests under Wine and Xvfb through CTest. The build, its Wine prefix and the home
# Wine links into live in build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build-windows

if [ "${1:-}" != --run-tests ]; then
    bash scripts/setup.sh
    bash scripts/windows-setup.sh
    sysroot=$(bash scripts/windows-sysroot.sh)
fi

# Wine keeps its own state in the prefix and writes its Desktop links and its Recycle Bin (the
# freedesktop Trash) into HOME and XDG_DATA_HOME: all of it stays inside the build folder.
export WINEPREFIX=$build/wine/prefix
export HOME=$build/wine/home
export XDG_DATA_HOME=$HOME/.local/share
export WINEDEBUG=-all
# No .NET or HTML engine downloads, and no menu entries for the shortcuts the tests create.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
mkdir -p "$HOME" "$XDG_DATA_HOME" "$build/wine"

# The test run itself, inside xvfb-run.
if [ "${1:-}" = --run-tests ]; then
    # What earlier runs installed, linked and threw away goes, so that every run starts alike.
    rm -rf "$XDG_DATA_HOME/Trash" "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Halvorn\ Center
    rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/*.lnk
    # Wine's background services keep CTest's output open when they first start inside it, so
    # they start before it, with their input and output elsewhere.
    wineserver -p < /dev/null > /dev/null 2>&1
    wine cmd /c exit < /dev/null > /dev/null 2>&1
    status=0
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
    wineserver -k || true
    exit $status
fi

# A virtual desktop: on bare Xvfb each closing window otherwise waits two seconds. And no crash
# dialog: a crashing test would wait for someone to close it until CTest's timeout.
registry=$(printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1280x800"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '')
prefix_ready=$WINEPREFIX/.ready-$({ wine --version 2> /dev/null; echo "$registry"; } | sha256sum | cut -c1-16)

prepare_prefix() {
    rm -rf "$WINEPREFIX"
    wineboot -i
    echo "$registry" > "$build/wine/settings.reg"
    wine regedit /S "$build/wine/settings.reg"
    wineserver -w
    touch "$prefix_ready"
}

# The prefix is made while the compiler runs.
prefix_pid=""
if [ ! -f "$prefix_ready" ]; then
    prepare_prefix > "$build/wine/prefix.log" 2>&1 < /dev/null &
    prefix_pid=$!
fi

# A build type of its own, -O1 without debug information: it compiles JUCE's big module files
# (anew for every executable) in half the time of -O2 -g, and JUCE adds no flags of its own to it.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DCENTER_WINDOWS_SYSROOT="$sysroot" -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DCMAKE_BUILD_TYPE=Test -DCMAKE_C_FLAGS_TEST="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_TEST="-O1 -DNDEBUG" \
    -DCENTER_WARNINGS_AS_ERRORS=ON > /dev/null

# The program and what the tests run; the benchmarks are for Linux and by hand.
targets=(center_tests)
case "$(cmake --build "$build" --target help)" in
    *"... HalvornCenter"*) targets+=(HalvornCenter) ;;
esac
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

if [ -n "$prefix_pid" ] && ! wait "$prefix_pid"; then
    echo "Preparing the Wine prefix failed:" >&2
    cat "$build/wine/prefix.log" >&2
    exit 1
fi

# A screen of true colour that holds Wine's virtual desktop.
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --run-tests
