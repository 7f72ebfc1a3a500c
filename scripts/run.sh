#!/usr/bin/env bash
# Builds the program and starts it; arguments go to the program (for example --bild DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTER_WARNINGS_AS_ERRORS=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target HalvornCenter center_standin_server

exec "$build/HalvornCenter_artefacts/RelWithDebInfo/Halvorn Center" "$@"
