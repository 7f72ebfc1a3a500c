#!/usr/bin/env bash
# The real program started under a file-size limit (ulimit -f) that the unpacking of an archive
# passes: the write past it fails as on a full disk, the install fails with its message in the
# error colour, and the program goes on until it is closed; nothing is recorded or placed.
#
#   file-size-limit.sh PROGRAM SERVER X11-HELPER ARTEFACTS-FOLDER
set -euo pipefail

program=$1
server=$2
x11=$3
out=$4

rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib.sh"

email=mara@example.org
password=geheim
programs=$XDG_DATA_HOME/Programs/Halvorn\ Center
limit_kb=16384

# "Groß" unpacks 64 MB from an archive of a few kilobytes: past the limit, which the archive
# itself stays far below.
catalogue=$root/katalog
mkdir -p "$catalogue/work/Gross"
printf '#!/bin/sh\necho Gross\n' > "$catalogue/work/Gross/Gross.exe"
chmod 0755 "$catalogue/work/Gross/Gross.exe"
head -c 64M /dev/zero > "$catalogue/work/Gross/daten.bin"
(cd "$catalogue/work" && zip -q -r ../gross-1.0.zip Gross)
rm -rf "$catalogue/work"
cat > "$catalogue/catalogue.json" << 'JSON'
{ "products": [
    { "id": "gross", "name": "Gross", "description": "Entpackt viel.",
      "releases": [ { "version": "1.0", "notes": "", "archive": "gross-1.0.zip" } ] } ] }
JSON

start_display

"$server" --catalogue "$catalogue" --user "$email:$password" > "$root/server.out" 2> "$out/server.log" &
background+=($!)
await '[ -s "$root/server.out" ]' "der Server läuft"
url=$(head -1 "$root/server.out")
token=$(signed_in_token "$url")
[ -n "$token" ] || fail "keine Anmeldung am Server"
export SOFTWARE_CENTER_SERVER=$url
store_session "$url" "$token"

# From here on every file this run and the program write is limited; the run's own stay small.
ulimit -f $limit_kb

start_program grenze
await '[ "$(grep -c "^GET /api/products 200$" "$out/server.log")" -gt 0 ]' "die Liste ist geladen"
sleep 0.5

# The failed install leaves the staging folder with what was unpacked, and the archive deleted.
install_ended ()
{
    kill -0 "$app" 2> /dev/null || {
        local status=0
        wait "$app" || status=$?
        window=
        fail "das Programm endet beim Entpacken mit Status $status"
    }
    [ -d "$data/Staging/gross" ] && [ ! -e "$data/Downloads/gross.zip" ]
}

xdotool mousemove --window "$window" --sync "${first_card_button[@]}" click 1
await install_ended "die Installation ist fehlgeschlagen" 60
[ "$(stat -c %s "$data/Staging/gross/Gross/daten.bin")" -le $((limit_kb * 1024)) ] ||
    fail "daten.bin ist größer als die Grenze"

# The status line, in the error colour: "Die Datei ließ sich nicht entpacken."
sleep 0.5
shot fehlgeschlagen
red=$(import -window "$window" -crop 852x24+24+610 +repage txt:- 2> /dev/null |
    grep -c 'srgb(2[2-3][0-9],1[0-1][0-9],[89][0-9])' || true)
[ "$red" -gt 20 ] || fail "keine Fehlermeldung in der Statuszeile"

"$x11" close "$window"
await_exit "$app" 5 "nach dem Schließen"
! grep -q '"gross"' "$data/installed.json" 2> /dev/null || fail "Groß ist in installed.json"
[ ! -e "$programs/Gross" ] || fail "Groß liegt im Programmordner"
