#!/usr/bin/env bash
# Builds the program optimised and starts it; arguments go to the program (for example --bild DIR).
# Without SOFTWARE_CENTER_SERVER it starts the stand-in server with the demo catalogue and a demo
# account beside it, for as long as the program runs, and keeps everything the program writes
# under the build folder. SOFTWARE_CENTER_BUILD names a build folder to start from as it is,
# without building (the tests use their own).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${SOFTWARE_CENTER_BUILD:-build/release}
catalogue=$build/demo/catalogue  # what the stand-in server serves, made by the build
state=$build/demo-state          # the data folder, the installed programs, the menu, the trash, caches
email=anna@beispiel.example
password=geheim

if [ -z "${SOFTWARE_CENTER_BUILD:-}" ]; then
    bash scripts/setup.sh
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCENTER_WARNINGS_AS_ERRORS=ON > /dev/null
    cmake --build "$build" -j "$(nproc)" --target HalvornCenter center_standin_server demo_catalogue
fi

type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
program="$build/HalvornCenter_artefacts/$type/Halvorn Center"

picture=false
for argument in "$@"; do
    if [ "$argument" = --bild ]; then
        picture=true
    fi
done

if [ -n "${SOFTWARE_CENTER_SERVER:-}" ]; then
    exec "$program" "$@"
fi

# The program, GLib and fontconfig write below these (JUCE's own settings folder is always
# ~/.config, hence the data folder); the runtime folder holds the single-instance lock.
mkdir -p "$state"
state=$(cd "$state" && pwd)
export XDG_DATA_HOME=$state/share XDG_CONFIG_HOME=$state/config XDG_CACHE_HOME=$state/cache
export XDG_STATE_HOME=$state/state XDG_RUNTIME_DIR=$state/runtime
export SOFTWARE_CENTER_DATA=${SOFTWARE_CENTER_DATA:-$state/daten}
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if $picture; then
    exec "$program" "$@"
fi

server=
stop_server ()
{
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null || true
        wait "$server" 2> /dev/null || true
    fi
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

: > "$state/server.url"
"$build/tools/center_standin_server" --catalogue "$catalogue" --port 0 --user "$email:$password" \
    > "$state/server.url" 2> "$state/server.log" &
server=$!

for _ in $(seq 100); do
    [ "$(wc -l < "$state/server.url")" -ge 1 ] && break
    kill -0 "$server" 2> /dev/null || break
    sleep 0.1
done

url=$(head -1 "$state/server.url")
if [ -z "$url" ]; then
    echo "Der Demo-Server startet nicht; siehe $state/server.log" >&2
    exit 1
fi

export SOFTWARE_CENTER_SERVER=$url
echo "Demo-Konto zum Anmelden: E-Mail $email, Passwort $password"

status=0
"$program" "$@" || status=$?
exit "$status"
