#!/usr/bin/env bash
# End-to-end run of the real program: under Xvfb, against the stand-in server program, with
# a home, XDG folders and a data folder of its own, driven by xdotool as a user would.
# A screenshot of every step lands in the artefacts folder. With "wine" last, PROGRAM and
# SERVER are the Windows builds and run under Wine, in the prefix that WINEPREFIX names.
#
#   run.sh PROGRAM SERVER DEMO-FOLDER X11-HELPER ARTEFACTS-FOLDER [wine]
set -euo pipefail

program=$1
server=$2
demo=$3
x11=$4
out=$5
wine=${6:-}

# How a program runs here, and how it names a path: Windows paths for Wine, from its drive Z:.
run ()
{
    if [ -n "$wine" ]; then wine "$@"; else "$@"; fi
}

native_path ()
{
    if [ -n "$wine" ]; then winepath -w "$1"; else printf '%s\n' "$1"; fi
}

unix_path ()
{
    if [ -n "$wine" ]; then winepath -u "$1"; else printf '%s\n' "$1"; fi
}

email=mara@example.org
password=geheim

rm -rf "$out"
mkdir -p "$out"
root=$(mktemp -d)

export HOME=$root/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$root/run # the single-instance lock's folder, this run's alone
export LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
data=$root/daten

background=()
cleanup ()
{
    for pid in "${background[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

requests () # "METHOD PATH": how many the server has answered
{
    tr -d '\r' < "$out/server.log" | grep -c "^$1\$" || true
}

stored () # file key: a text member of a JSON file in the data folder
{
    sed -n "s/.*\"$2\": *\"\([^\"]*\)\".*/\1/p" "$data/$1" 2> /dev/null | head -1
}

start_program () # log name
{
    run "$program" > "$out/program-$1.log" 2>&1 &
    app=$!
    background+=("$app")
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Halvorn Center$' | head -1) ||
        fail "kein Fenster"
    sleep 1
}

close_program ()
{
    "$x11" close "$window"
    local deadline=$((SECONDS + 20))
    while kill -0 "$app" 2> /dev/null; do
        ((SECONDS < deadline)) || fail "das Programm endet nicht nach dem Schließen"
        sleep 0.2
    done
    wait "$app" || fail "das Programm endet mit einem Fehler"
    echo "ok: Schließen beendet das Programm"
    unset window
}

start_display

# The demo programs log their starts in the home folder: on Windows the user's profile folder.
demo_log=$HOME/halvorn-demo.log
if [ -n "$wine" ]; then
    profile=$(wine cmd /c echo %USERPROFILE% 2> /dev/null | tr -d '\r')
    demo_log=$(unix_path "$profile")/halvorn-demo.log
    rm -f "$demo_log"
    # What an earlier run installed goes: this run starts with no program in place.
    rm -rf "$(unix_path "$(wine cmd /c echo %LOCALAPPDATA% 2> /dev/null | tr -d '\r')")/Programs/Halvorn Center"
fi

export SOFTWARE_CENTER_DATA=$(native_path "$data")
run "$server" --catalogue "$(native_path "$demo")" --user "$email:$password" > "$root/server.out" 2> "$out/server.log" &
background+=($!)
await '[ -s "$root/server.out" ]' "der Server läuft"
export SOFTWARE_CENTER_SERVER=$(head -1 "$root/server.out")
case "$SOFTWARE_CENTER_SERVER" in http://127.0.0.1:*) ;; *) fail "der Server nennt keine Adresse auf 127.0.0.1" ;; esac

# 1. First start: the sign-in view, no request.
start_program erster-start
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "900x640" ] || fail "das Fenster ist $geometry statt 900x640"
[ "$(unix_path "$(cat "$data/manager.txt")")" = "$(readlink -f "$program")" ] || fail "manager.txt nennt nicht das Programm"
[ "$(pixel 240 130)" = "$surface" ] || fail "keine Anmeldekarte zu sehen"
! grep -q "^\(GET\|POST\) " "$out/server.log" || fail "Anfrage ohne Anmeldung"
shot anmelden

# 2. Sign in with the keyboard alone: the e-mail field has the focus. The cards appear.
type_sign_in "$email" "$password"
await '[ -n "$(stored session.json token)" ]' "angemeldet, session.json hat ein Token"
await '[ "$(requests "GET /api/products 200")" -eq 1 ]' "der Katalog ist geladen"
await_cards
shot programme

# 3. Install the first program from the keyboard: Tab passes "Neu laden" and "Abmelden" to the
# first card's button, which shows the focus; Space presses it.
[ "$(pixel "${first_card_button_inside[@]}")" != "$surface" ] || fail "die Taste der ersten Karte hat schon den Fokus"
xdotool key Tab Tab Tab
await '[ "$(pixel "${first_card_button_inside[@]}")" = "$surface" ]' "die Taste der ersten Karte zeigt den Fokus" 5
shot fokus
xdotool key space
await '[ -n "$(stored installed.json location)" ]' "installiert, installed.json hat einen Eintrag"
[ "$(stored installed.json product)" = tonstudio ] || fail "falsches Programm installiert"
location=$(unix_path "$(stored installed.json location | sed 's/\\\\/\\/g')")
# Windows knows no execute bit: there the file itself is the program.
if [ -n "$wine" ]; then
    [ -f "$location" ] || fail "das installierte Programm fehlt"
else
    [ -x "$location" ] || fail "das installierte Programm ist nicht ausführbar"
fi
[ -z "$(ls -A "$data/Downloads")" ] || fail "das Archiv liegt noch in Downloads"
shot installiert

# 4. Reload: the card now offers to open the program.
click "${reload[@]}"
await '[ "$(requests "GET /api/products 200")" -eq 2 ]' "neu geladen"
shot neu-geladen

# 5. Open it: the demo program writes a line into the home folder.
click "${first_card_button[@]}"
await 'grep -q "Tonstudio .* gestartet" "$demo_log" 2> /dev/null' "das Programm ist gestartet"
shot geoeffnet

# 6. A second start while the first runs ends at once, without a window.
timeout 10 ${wine:+wine} "$program" > "$out/program-zweiter-start.log" 2>&1 || fail "der zweite Start endet nicht sofort"
[ "$(xdotool search --onlyvisible --name '^Halvorn Center$' | wc -l)" -eq 1 ] || fail "ein zweites Fenster"
echo "ok: der zweite Start endet sofort"

# 7. Sign out: the sign-in view, the token gone, the server told.
click "${sign_out[@]}"
await '[ -z "$(stored session.json token)" ]' "abgemeldet, session.json ohne Token"
[ "$(stored session.json email)" = "$email" ] || fail "die E-Mail fehlt in session.json"
await '[ "$(requests "POST /api/logout 200")" -eq 1 ]' "der Server weiß von der Abmeldung"
[ "$(pixel 240 130)" = "$surface" ] || fail "keine Anmeldekarte nach dem Abmelden"
shot abgemeldet
close_program

# 8. Start again: the e-mail is filled in and nothing is requested; the password, typed into the
# field that has the focus, signs in.
before=$(grep -c "^\(GET\|POST\) " "$out/server.log" || true)
start_program wieder
shot wieder-gestartet
[ "$(grep -c "^\(GET\|POST\) " "$out/server.log")" -eq "$before" ] || fail "Anfrage beim Start ohne Token"
xdotool type --delay 30 "$password"
xdotool key Return
await '[ "$(requests "POST /api/login 200")" -eq 2 ]' "mit der gespeicherten E-Mail angemeldet"
await '[ "$(requests "GET /api/products 200")" -eq 3 ]' "der Katalog ist wieder geladen"
shot wieder-angemeldet
close_program

echo "Bilder: $out"
