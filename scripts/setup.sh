#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
    cmake g++ pkg-config make
    juce-modules-source libcurl4-gnutls-dev libglib2.0-dev
    libcpp-httplib-dev libgtest-dev googletest
    xvfb xauth xdotool imagemagick x11-utils
    curl zip unzip libarchive-tools 7zip python3-minimal clang-format ccache unicode-data zlib1g-dev
    clang libclang-rt-14-dev
    fonts-dejavu-core
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
