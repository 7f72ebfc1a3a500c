#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
    cmake g++ pkg-config make
    juce-modules-source libcurl4-gnutls-dev libglib2.0-dev
    libcpp-httplib-dev libgtest-dev googletest
    xvfb xauth xdotool imagemagick x11-utils
    curl zip unzip clang-format ccache
    fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
