#!/usr/bin/env bash
# Builds the program and the tests for Windows with MinGW-w64 from the same CMakeLists, then
# runs the tests under Wine and Xvfb through CTest, and drives the program's window end to end.
# The build, its Wine prefixes and the home Wine links into live in build-windows/; the
# program left there (build-windows/HalvornCenter_artefacts/Test) is built at -O2.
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
no_crash_dialog=('[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '')
registry=$(printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1280x800"' '' \
    "${no_crash_dialog[@]}")
# The end-to-end run finds the program's window as an X window of its own: a prefix of its own,
# without the virtual desktop.
window_prefix=$build/wine/window-prefix
window_registry=$(printf '%s\r\n' 'REGEDIT4' '' "${no_crash_dialog[@]}")

prepare_prefix () # prefix registry
{
    local ready
    ready=$1/.ready-$({ wine --version 2> /dev/null; echo "$2"; } | sha256sum | cut -c1-16)
    [ -f "$ready" ] && return
    rm -rf "$1"
    WINEPREFIX=$1 wineboot -i
    echo "$2" > "$1.reg"
    WINEPREFIX=$1 wine regedit /S "$1.reg"
    WINEPREFIX=$1 wineserver -w
    touch "$ready"
}

# The prefixes are made while the compiler runs.
(prepare_prefix "$WINEPREFIX" "$registry" && prepare_prefix "$window_prefix" "$window_registry") \
    > "$build/wine/prefix.log" 2>&1 < /dev/null &
prefix_pid=$!

# A build type of its own, -O1 without debug information: it compiles JUCE's big module files
# (anew for every executable) in half the time of -O2 -g, and JUCE adds no flags of its own to it.
# The program itself, the one users would get, is optimised all the same.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DCENTER_WINDOWS_SYSROOT="$sysroot" -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DCMAKE_BUILD_TYPE=Test -DCMAKE_C_FLAGS_TEST="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_TEST="-O1 -DNDEBUG" \
    -DCENTER_PROGRAM_OPTIMISATION=-O2 -DCENTER_WARNINGS_AS_ERRORS=ON > /dev/null

# The program and what the tests run; the benchmarks are for Linux and by hand.
targets=(center_tests)
case "$(cmake --build "$build" --target help)" in
    *"... HalvornCenter"*) targets+=(HalvornCenter) ;;
esac
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# What the end-to-end run needs besides the build: the stand-in dxgi.dll (see its source) and
# the helper that sends a window the close request.
x86_64-w64-mingw32-gcc-posix -O2 -s -Wall -Wextra -Werror -shared -o "$build/wine/dxgi.dll" \
    tests/windows/wine/dxgi.c -luuid
cc -O2 -Wall -Wextra -Werror -o "$build/wine/e2e_x11" tests/e2e/x11.c -lX11

if ! wait "$prefix_pid"; then
    echo "Preparing the Wine prefixes failed:" >&2
    cat "$build/wine/prefix.log" >&2
    exit 1
fi

# The program's window, driven as on Linux, on a display of the run's own: the end-to-end run and
# the quit run. Wine's own dxgi.dll never lets JUCE hand a repaint to the screen after the first;
# the stand-in does.
e2e=0
(
    export WINEPREFIX=$window_prefix
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dxgi=n"
    cp "$build/wine/dxgi.dll" "$WINEPREFIX/drive_c/windows/system32/dxgi.dll"
    result=0
    bash tests/e2e/run.sh "$build/HalvornCenter_artefacts/Test/Halvorn Center.exe" \
        "$build/tools/center_standin_server.exe" "$build/demo/catalogue" "$build/wine/e2e_x11" \
        "$build/e2e-artefacts" wine || result=$?
    # Closed while the catalogue and an archive trickle in from a slow server.
    bash tests/e2e/quit.sh "$build/HalvornCenter_artefacts/Test/Halvorn Center.exe" \
        "$build/tools/center_standin_server.exe" "$build/wine/e2e_x11" "$build/e2e-artefacts-quit" wine ||
        result=$?
    wineserver -k 2> /dev/null || true
    exit "$result"
) || e2e=$?
[ "$e2e" -eq 0 ] || echo "Ende-zu-Ende-Lauf unter Wine fehlgeschlagen" >&2

# A screen of true colour that holds Wine's virtual desktop; CTest's summary ends the run.
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --run-tests || status=$?
[ "$e2e" -ne 0 ] && exit "$e2e"
exit "$status"
