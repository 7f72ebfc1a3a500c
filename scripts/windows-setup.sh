#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its test run under Wine need; does
# nothing when all are there.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine wine64 xvfb xauth libx11-dev
    dpkg-dev cmake libpng-dev libjpeg62-turbo-dev libcpp-httplib-dev googletest
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
