#!/usr/bin/env bash
# Quitting the real program while it works, as a user (or the desktop's logout) does: closed
# mid-download, sent SIGTERM mid-download, closed and sent SIGTERM while a whole archive is read
# back for its check and while one is unpacked, and killed outright before a new start; then
# closed, sent SIGTERM and hung up on while a server that trickles its answers at 250 bytes a
# second sends the catalogue or an archive. After each the program must have ended with status
# 0 in bounded time, with nothing half done left in "Downloads" or "Staging" and a registry that
# matches the programs folder, and a new start must work. With "wine" last, PROGRAM and SERVER
# are the Windows builds and run under Wine, which knows no signals: there the window is closed
# mid-catalogue, mid-download, mid-check and mid-unpacking.
#
#   quit.sh PROGRAM SERVER X11-HELPER ARTEFACTS-FOLDER [wine]
set -euo pipefail

program=$1
server=$2
x11=$3
out=$4
wine=${5:-}

rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib.sh"

email=mara@example.org
password=geheim
programs=$XDG_DATA_HOME/Programs/Halvorn\ Center

# A catalogue of three: "Langsam" downloads for seconds from the slow server, "Groß" unpacks
# 1 GB from a small archive, so that its unpacking takes a while, and the archive of "Riesig"
# holds 192 MB as they are, so that reading it back for its check takes a while. Langsam's long
# description keeps the trickling server's catalogue under way for seconds.
catalogue=$root/katalog
mkdir -p "$catalogue/work/Langsam" "$catalogue/work/Gross" "$catalogue/work/Riesig"
for name in Langsam Gross Riesig; do
    printf '#!/bin/sh\necho %s\n' "$name" > "$catalogue/work/$name/$name.exe"
    chmod 0755 "$catalogue/work/$name/$name.exe"
done
head -c 3M /dev/urandom > "$catalogue/work/Langsam/daten.bin"
head -c 1G /dev/zero > "$catalogue/work/Gross/daten.bin"
head -c 192M /dev/zero > "$catalogue/work/Riesig/daten.bin"
(cd "$catalogue/work" && zip -q -0 -r ../langsam-1.0.zip Langsam && zip -q -r ../gross-1.0.zip Gross &&
    zip -q -0 -r ../riesig-1.0.zip Riesig)
rm -rf "$catalogue/work"
riesig_size=$(stat -c %s "$catalogue/riesig-1.0.zip")
cat > "$catalogue/catalogue.json" << 'JSON'
{ "products": [
    { "id": "langsam", "name": "Langsam", "description": "Lädt lange.DESCRIPTION",
      "releases": [ { "version": "1.0", "notes": "", "archive": "langsam-1.0.zip" } ] },
    { "id": "gross", "name": "Gross", "description": "Entpackt lange.",
      "releases": [ { "version": "1.0", "notes": "", "archive": "gross-1.0.zip" } ] },
    { "id": "riesig", "name": "Riesig", "description": "Prüft lange.",
      "releases": [ { "version": "1.0", "notes": "", "archive": "riesig-1.0.zip" } ] } ] }
JSON
sed -i "s/DESCRIPTION/$(printf ' Sehr lange.%.0s' $(seq 200))/" "$catalogue/catalogue.json"

start_display

# How a path is named to the program: under Wine as a Windows path, from its drive Z:.
native_path ()
{
    if [ -n "$wine" ]; then winepath -w "$1"; else printf '%s\n' "$1"; fi
}

if [ -n "$wine" ]; then
    export SOFTWARE_CENTER_DATA=$(native_path "$data")
    programs=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2> /dev/null | tr -d '\r')")/Programs/Halvorn\ Center
    rm -rf "$programs"
fi

# Three servers of the catalogue: "fast" sends an archive in pieces of 64 KB ten times a second,
# "trickle" sends every answer at 250 bytes a second, "quick" sends as fast as it can.
start_server () # name options...
{
    local name=$1
    shift
    ${wine:+wine} "$server" --catalogue "$(native_path "$catalogue")" --user "$email:$password" "$@" \
        > "$root/$name.out" 2> "$out/server-$name.log" &
    background+=($!)
    await '[ -s "$root/$name.out" ]' "der Server $name läuft"
    local url
    url=$(head -1 "$root/$name.out" | tr -d '\r')
    case "$url" in http://127.0.0.1:*) ;; *) fail "der Server $name nennt keine Adresse auf 127.0.0.1" ;; esac
    # Signed in ahead: the program starts with the list.
    local token
    token=$(signed_in_token "$url")
    [ -n "$token" ] || fail "keine Anmeldung am Server $name"
    printf '%s %s\n' "$url" "$token" > "$root/$name.session"
}

start_server fast --slow 100
start_server trickle --trickle 250
start_server quick
mkdir -p "$data"

use_server () # name: the server that the next start talks to, signed in there
{
    local url token
    read -r url token < "$root/$1.session"
    export SOFTWARE_CENTER_SERVER=$url
    store_session "$url" "$token"
    server_log=$out/server-$1.log
}

catalogues_loaded () # how many catalogue requests the server in use has answered whole
{
    tr -d '\r' < "$server_log" | grep -c "^GET /api/products 200$" || true
}

start_list () # log name
{
    local loaded
    loaded=$(catalogues_loaded)
    start_program "$1"
    await '[ "$(catalogues_loaded)" -gt $loaded ]' "die Liste ist geladen"
    sleep 0.5
}

install_card () # index (0 = Langsam, 1 = Groß, 2 = Riesig): presses the card's button
{
    xdotool mousemove --window "$window" --sync 781 $((117 + 130 * $1)) click 1
}

download_running ()
{
    [ -s "$data/Downloads/langsam.zip" ]
}

quit_program () # close | TERM | HUP
{
    case "$1" in
        close) "$x11" close "$window" ;;
        *) kill -"$1" "$app" ;;
    esac
}

# Nothing half done is left, and every program in the programs folder is in the registry and
# every registry entry is in the programs folder.
expect_consistent () # what
{
    [ -z "$(ls -A "$data/Downloads" 2> /dev/null)" ] || fail "in Downloads liegt noch $(ls "$data/Downloads") $1"
    [ -z "$(ls -A "$data/Staging" 2> /dev/null)" ] || fail "in Staging liegt noch $(ls "$data/Staging") $1"
    [ ! -e "$data/installing.json" ] || fail "installing.json nennt noch laufende Installationen $1"
    local registered="" location
    [ -f "$data/installed.json" ] &&
        registered=$(grep -o '"location": *"[^"]*"' "$data/installed.json" | sed 's/.*: *"\(.*\)"/\1/; s/\\\\/\\/g')
    # Under Wine the registry names Windows paths.
    if [ -n "$wine" ] && [ -n "$registered" ]; then
        registered=$(while IFS= read -r location; do winepath -u "$location"; done <<< "$registered")
    fi
    while IFS= read -r location; do
        [ -z "$location" ] || [ -x "$location" ] || fail "installed.json nennt $location, das es nicht gibt $1"
    done <<< "$registered"
    if [ -d "$programs" ]; then
        for folder in "$programs"/*; do
            [ -e "$folder" ] || continue
            grep -qF "$folder/" <<< "$registered" || fail "$folder fehlt in installed.json $1"
        done
    fi
    echo "ok: Downloads und Staging leer, installed.json passt zum Programmordner $1"
}

# The product is neither recorded nor in the programs folder.
expect_not_installed () # id name what
{
    ! grep -q "\"$1\"" "$data/installed.json" 2> /dev/null || fail "$2 ist in installed.json $3"
    [ ! -e "$programs/$2" ] || fail "$2 liegt im Programmordner $3"
}

file_size ()
{
    stat -c %s "$1" 2> /dev/null || echo 0
}

# Quit in each given way while a whole archive is read back for its check, and while one is
# unpacked: the install ends as stopped, its archive and staging folder gone, nothing placed.
quit_while_checking_and_unpacking () # ways...
{
    local way
    for way in "$@"; do
        use_server quick
        start_list "pruefen-$way"
        install_card 2
        await '[ "$(file_size "$data/Downloads/riesig.zip")" -eq "$riesig_size" ]' "das Archiv ist ganz geladen" 120
        # Hardly ever, on a busy machine, the check is over by then: the unpacking stops alike.
        [ ! -e "$data/Staging/riesig" ] || echo "Hinweis: erst beim Entpacken beendet ($way)"
        quit_program "$way"
        await_exit "$app" 5 "nach $way beim Prüfen des Archivs"
        expect_consistent "nach $way beim Prüfen des Archivs"
        expect_not_installed riesig Riesig "nach $way beim Prüfen des Archivs"

        use_server fast
        start_list "entpacken-$way"
        install_card 1
        await '[ -n "$(ls -A "$data/Staging" 2> /dev/null)" ]' "das Entpacken läuft" 60
        quit_program "$way"
        await_exit "$app" 5 "nach $way mitten im Entpacken"
        expect_consistent "nach $way mitten im Entpacken"
        expect_not_installed gross Gross "nach $way mitten im Entpacken"
    done
}

# Quit in each given way while the catalogue trickles in, and while an archive does: each read
# waits for more than the server sends in minutes, yet the program ends at once; and a new start
# after them works.
quit_while_trickling () # ways...
{
    local way loaded
    use_server trickle
    for way in "$@"; do
        loaded=$(catalogues_loaded)
        start_program "katalog-$way"
        [ "$(catalogues_loaded)" -eq "$loaded" ] || fail "der Katalog war schon geladen, zu spät beendet ($way)"
        quit_program "$way"
        await_exit "$app" 5 "nach $way, während der Katalog lädt"
        expect_consistent "nach $way, während der Katalog lädt"
        # The server logs the cut answer when it next sends, a tenth of a second later.
        sleep 0.5

        start_list "download-$way"
        install_card 0
        await '[ -e "$data/Downloads/langsam.zip" ]' "der Download läuft"
        quit_program "$way"
        await_exit "$app" 5 "nach $way mitten im Download"
        expect_consistent "nach $way mitten im Download"
        ! grep -q '"langsam"' "$data/installed.json" 2> /dev/null || fail "Langsam ist eingetragen ($way)"
    done

    use_server fast
    start_list neustart
    "$x11" close "$window"
    await_exit "$app" 5 "nach dem Neustart"
}

# Wine knows no signals: there the window is closed.
if [ -n "$wine" ]; then
    quit_while_checking_and_unpacking close
    quit_while_trickling close
    exit 0
fi

use_server fast

# 1. Closed while a download runs: the download stops, its archive goes.
start_list laden
install_card 0
await download_running "der Download läuft"
"$x11" close "$window"
await_exit "$app" 5 "nach dem Schließen mitten im Download"
expect_consistent "nach dem Schließen mitten im Download"
! grep -q '"langsam"' "$data/installed.json" 2> /dev/null || fail "Langsam ist eingetragen"

# 2. SIGTERM while a download runs, as a desktop's logout sends it: the same.
start_list sigterm
install_card 0
await download_running "der Download läuft"
kill -TERM "$app"
await_exit "$app" 5 "nach SIGTERM mitten im Download"
expect_consistent "nach SIGTERM"

# 3. Closed and sent SIGTERM while the archive is read back and while it is unpacked.
quit_while_checking_and_unpacking close TERM

# 4. Killed outright mid-download, and a half-filled staging folder from a crash: the next
# start removes both before it does anything else, and a temporary copy of the session that a
# killed save left; the user's own files in the same folders stay.
start_list abgestuerzt
install_card 0
await download_running "der Download läuft"
kill -KILL "$app"
wait "$app" 2> /dev/null || true
mkdir -p "$data/Staging/langsam/Langsam"
echo teil > "$data/Staging/langsam/Langsam/daten.bin"
download_running || fail "kein Archiv vom abgebrochenen Lauf"
cp "$data/session.json" "$data/.session_temp5e1f0c2a.json"
own_files=("Downloads/Urlaub 2026.zip" "Downloads/Rechnung.pdf" "Staging/webseite/index.html" \
    "Staging/webseite/bilder/logo.png" ".session_temp.json" "session_temp5e1f0c2a.json")
for file in "${own_files[@]}"; do
    mkdir -p "$(dirname "$data/$file")"
    echo "$file" > "$data/$file"
done
start_list nach-absturz
await '[ ! -e "$data/Downloads/langsam.zip" ] && [ ! -e "$data/Staging/langsam" ]' "die Reste sind beim Start entfernt" 5
for file in "${own_files[@]}"; do
    [ "$(cat "$data/$file" 2> /dev/null)" = "$file" ] || fail "$file ist nicht mehr da"
    rm "$data/$file"
done
[ ! -e "$data/.session_temp5e1f0c2a.json" ] || fail "die Kopie der Sitzung ist noch da"
rm -r "$data/Staging/webseite"
"$x11" close "$window"
await_exit "$app" 5 "nach dem Schließen"
expect_consistent "nach dem Neustart"

# 5. Closed, sent SIGTERM and hung up on, as a closed terminal does, while the server trickles.
quit_while_trickling close TERM HUP
