#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its test run under Wine need; does
# nothing when all are there.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine wine64 xvfb xauth
    dpkg-dev cmake libpng-dev libjpeg62-turbo-dev libcpp-httplib-dev googletest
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
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" > /dev/null
fi
