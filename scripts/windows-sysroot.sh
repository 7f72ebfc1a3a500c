#!/usr/bin/env bash
# Prepares the Windows sysroot for the MinGW-w64 build: the libraries Debian's JUCE expects
# from the system (libpng, libjpeg-turbo; zlib comes from libz-mingw-w64-dev), GoogleTest and
# the header-only cpp-httplib, built from Debian's own sources. The result is cached outside
# the build tree under a hash of its inputs; the sysroot's path is the last line of output.
set -euo pipefail
cd "$(dirname "$0")/.."

triplet=x86_64-w64-mingw32
toolchain=$PWD/cmake/mingw-w64.cmake
cache_root=${CENTER_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/halvorn-center-windows}
jobs=$(nproc)

log() { echo "windows-sysroot: $*" >&2; }

source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# The same source versions as the Linux build's libraries, so both builds read the same headers.
declare -A pins=(
    [libpng1.6]=$(source_version libpng-dev)
    [libjpeg-turbo]=$(source_version libjpeg62-turbo-dev)
    [cpp-httplib]=$(source_version libcpp-httplib-dev)
)

key=$({
    cat "$0" "$toolchain" | sha256sum
    for p in "${!pins[@]}"; do echo "$p=${pins[$p]}"; done | sort
    dpkg-query -W -f='${Package}=${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
        libz-mingw-w64-dev googletest
} | sha256sum | cut -c1-16)

sysroot=$cache_root/sysroot-$key
if [ -f "$sysroot/.complete" ]; then
    echo "$sysroot"
    exit 0
fi

mkdir -p "$cache_root/downloads"
work=$(mktemp -d "$cache_root/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/sysroot
mkdir -p "$stage/include" "$stage/lib"
export CENTER_WINDOWS_SYSROOT=$stage

# --- Debian's source packages, through a private deb-src list: the machine's apt set-up stays
# as it is. Downloads are kept, so a changed toolchain alone needs no network. Each package
# remembers which source it was built from for a given pin, in "<package>_<pin>.source".
marker_of() { echo "$cache_root/downloads/${1}_${2#*:}.source"; }

have_source() {
    local marker
    marker=$(marker_of "$1" "${pins[$1]}")
    [ -f "$marker" ] && [ -f "$cache_root/downloads/$(cat "$marker")" ]
}

missing=()
for p in "${!pins[@]}"; do
    have_source "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    log "fetching sources: ${missing[*]}"
    apt_dir=$work/apt
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : > "$apt_dir/sources.list"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && grep -qi debian "$f" || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^deb\s' /etc/apt/sources.list | grep -i debian | sed -E 's/^deb\s/deb-src /' \
            >> "$apt_dir/sources.list" || true
    fi
    apt_opts=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
        -o "APT::Sandbox::User=root"
        -qq
    )
    apt-get "${apt_opts[@]}" update >&2

    for p in "${missing[@]}"; do
        # The installed version first; the archive may have moved on (or list a version whose
        # files its mirror lacks), so then every version it lists, newest first.
        versions=$({
            echo "${pins[$p]}"
            apt-cache "${apt_opts[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -Vru
        } | awk '!seen[$0]++')
        fetched=""
        for v in $versions; do
            if (cd "$cache_root/downloads" && apt-get "${apt_opts[@]}" source --download-only "$p=$v" > /dev/null 2>&1); then
                fetched=${p}_${v#*:}.dsc
                break
            fi
        done
        [ -n "$fetched" ] || { log "no source of $p could be fetched"; exit 1; }
        [ "$v" = "${pins[$p]}" ] || log "$p: ${pins[$p]} is not in the archive, using $v"
        echo "$fetched" > "$(marker_of "$p" "${pins[$p]}")"
    done
fi

unpack() {
    dpkg-source --no-check -x "$cache_root/downloads/$(cat "$(marker_of "$1" "${pins[$1]}")")" "$work/$1" > /dev/null
}

# --- Each library builds in its own log; a failure shows the log.
run_logged() {
    local name=$1
    shift
    # Started apart and waited for, so that `set -e` holds inside the step.
    ("$@") > "$work/$name.log" 2>&1 &
    if ! wait $!; then
        log "$name failed:"
        tail -40 "$work/$name.log" >&2
        return 1
    fi
}

build_libpng() {
    unpack libpng1.6
    cd "$work/libpng1.6"
    cp scripts/pnglibconf.h.prebuilt pnglibconf.h
    local sources=(png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset
                   pngtrans pngwio pngwrite pngwtran pngwutil)
    printf '%s\n' "${sources[@]}" |
        xargs -P "$jobs" -I{} $triplet-gcc-posix -O2 -I. -c {}.c -o {}.o
    $triplet-ar rcs "$stage/lib/libpng.a" "${sources[@]/%/.o}"
    cp png.h pngconf.h pnglibconf.h "$stage/include/"
}

build_libjpeg() {
    unpack libjpeg-turbo
    cmake -S "$work/libjpeg-turbo" -B "$work/libjpeg-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 \
        -DCMAKE_INSTALL_PREFIX="$stage"
    cmake --build "$work/libjpeg-build" --target jpeg-static -j "$jobs"
    cp "$work/libjpeg-build/libjpeg.a" "$stage/lib/"
    cp "$work/libjpeg-build/jconfig.h" "$work/libjpeg-turbo/"{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} \
        "$stage/include/"
    # JUCE includes jpeglib inside a namespace of its own and needs the `boolean` typedef there,
    # not the one from the Windows headers.
    sed -i "s/^#ifndef __RPCNDR_H__/#if 1/" "$stage/include/jconfig.h"
}

build_googletest() {
    cmake -S /usr/src/googletest -B "$work/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$stage"
    cmake --build "$work/googletest-build" -j "$jobs"
    cmake --install "$work/googletest-build"
}

install_httplib() {
    unpack cpp-httplib
    # The whole library in one header: Debian's split into header and Linux library is for
    # Linux only.
    cp "$work/cpp-httplib/httplib.h" "$stage/include/"
}

log "building libpng, libjpeg-turbo, GoogleTest and cpp-httplib into a fresh sysroot"
pids=()
for step in build_libpng build_libjpeg build_googletest install_httplib; do
    run_logged "$step" "$step" &
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
[ $failed -eq 0 ] || exit 1

touch "$stage/.complete"
if ! mv -T "$stage" "$sysroot" 2> /dev/null; then
    # Another run finished the same sysroot first.
    [ -f "$sysroot/.complete" ] || { log "cannot place $sysroot"; exit 1; }
fi
find "$cache_root" -maxdepth 1 -name 'sysroot-*' ! -name "sysroot-$key" -exec rm -rf {} +
echo "$sysroot"
