#!/usr/bin/env bash
# The README's run command as a new user meets it: scripts/run.sh under Xvfb, with an empty home
# and no server of one's own. Signs in with the account it prints, installs a demo program and
# closes the window; then nothing of the run may be left: no process, nothing in the home.
# Ctrl+C and a program that cannot start end the run the same way.
#
#   run-command.sh SOURCE-FOLDER BUILD-FOLDER X11-HELPER ARTEFACTS-FOLDER
set -euo pipefail

source=$1
build=$2
x11=$3
out=$4

rm -rf "$out"
mkdir -p "$out"
root=$(mktemp -d)
state=$build/demo-state
rm -rf "$state"

# The user's home stays empty; the tools of this test write into a home of their own.
home=$root/home
mkdir -p "$home"
export HOME=$root/tester
export LANG=C.UTF-8 LC_ALL=C.UTF-8

background=()
cleanup ()
{
    for pid in "${background[@]}"; do
        kill -- -"$pid" 2> /dev/null || kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

# Starts the run command in a session of its own, as a terminal would: whatever it starts stays
# in that session, so a process left behind shows there.
start_run () # log name, then variables to set
{
    local name=$1
    shift
    setsid env -u SOFTWARE_CENTER_SERVER -u SOFTWARE_CENTER_DATA -u XDG_DATA_HOME -u XDG_CONFIG_HOME \
        -u XDG_CACHE_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
        HOME="$home" SOFTWARE_CENTER_BUILD="$build" "$@" \
        bash "$source/scripts/run.sh" > "$out/run-$name.out" 2> "$out/run-$name.err" &
    run=$!
    background+=("$run")
    session=$run
    await '[ "$(ps -o sid= -p "$run" | tr -d " ")" = "$session" ] || ! kill -0 "$run" 2> /dev/null' \
        "scripts/run.sh läuft in einer eigenen Sitzung"
}

# Waits for the run command to end and checks that it took everything it started with it.
await_end () # expected status
{
    local deadline=$((SECONDS + 20))
    while kill -0 "$run" 2> /dev/null; do
        ((SECONDS < deadline)) || fail "scripts/run.sh endet nicht: $(pgrep -a -s "$session")"
        sleep 0.2
    done
    local status=0
    wait "$run" || status=$?
    [ "$status" -eq "$1" ] || fail "scripts/run.sh endet mit $status statt $1"
    echo "ok: scripts/run.sh endet mit $status"
    local left
    left=$(pgrep -a -s "$session" || true)
    [ -z "$left" ] || fail "übrig geblieben: $left"
    echo "ok: kein Prozess übrig"
}

await_window ()
{
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Halvorn Center$' | head -1) ||
        fail "kein Fenster"
    sleep 1
}

start_display

# 1. The run command names the demo account and the window opens.
start_run erster
await 'grep -q "^Demo-Konto" "$out/run-erster.out"' "das Demo-Konto ist genannt"
account=$(grep "^Demo-Konto" "$out/run-erster.out")
email=$(sed -n 's/.*E-Mail \([^ ,]*\).*/\1/p' <<< "$account")
password=$(sed -n 's/.*Passwort \([^ ]*\).*/\1/p' <<< "$account")
[ -n "$email" ] && [ -n "$password" ] || fail "keine Anmeldedaten in: $account"
await_window
shot anmelden

# 2. Sign in with it: the demo catalogue's cards appear.
sign_in "$email" "$password"
await_cards
shot programme

# 3. Install the first program: it and its menu entry land in the build folder.
click "${first_card_button[@]}"
await 'ls "$state/share/applications/"*.desktop > /dev/null 2>&1' "installiert, mit Menüeintrag im Build-Ordner"
grep -q "\"location\": *\"$(cd "$state" && pwd)/" "$state/daten/installed.json" ||
    fail "das Programm liegt nicht im Build-Ordner"
shot installiert

# 4. Closing the window ends the run command, and the server with it.
"$x11" close "$window"
unset window
await_end 0
[ -z "$(ls -A "$home")" ] || fail "im Home-Ordner ist etwas entstanden: $(ls -A "$home")"
echo "ok: der Home-Ordner ist leer"

# 5. Ctrl+C, which a terminal sends to its whole foreground group: the program ends as if
# closed, and the run command with the program's status.
start_run strg-c
await 'grep -q "^Demo-Konto" "$out/run-strg-c.out"' "das Demo-Konto ist genannt"
await_window
kill -INT -- -"$run"
unset window
await_end 0

# 6. A program that cannot start takes the server with it and hands on its status: a build
# folder whose program fails at once.
failing=$root/failing-build
mkdir -p "$failing/tools" "$failing/demo" "$failing/HalvornCenter_artefacts/Release"
echo "CMAKE_BUILD_TYPE:STRING=Release" > "$failing/CMakeCache.txt"
ln -s "$(readlink -f "$build/tools/center_standin_server")" "$failing/tools/center_standin_server"
ln -s "$(readlink -f "$build/demo/catalogue")" "$failing/demo/catalogue"
printf '#!/bin/sh\nexit 3\n' > "$failing/HalvornCenter_artefacts/Release/Halvorn Center"
chmod +x "$failing/HalvornCenter_artefacts/Release/Halvorn Center"
start_run startet-nicht SOFTWARE_CENTER_BUILD="$failing"
await_end 3

[ -z "$(ls -A "$home")" ] || fail "im Home-Ordner ist etwas entstanden: $(ls -A "$home")"
echo "Bilder: $out"
