#!/usr/bin/env bash
# One program per user: a second start of the same user ends at once without a window, a
# start of another user (another home and runtime folder) runs beside it, and a lock file that
# someone left in /var/tmp blocks nobody.
#
#   instance.sh PROGRAM X11-HELPER LOCK-HELPER ARTEFACTS-FOLDER
set -euo pipefail

program=$1
x11=$2
hold_lock=$3
out=$4

rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/lib.sh"

start_display

# 1. A lock file in /var/tmp, held by another process as the framework's machine-wide guard
# holds it, does not stop the start.
foreign="/var/tmp/juceAppLock_Halvorn Center"
if [ -w "$foreign" ] || [ ! -e "$foreign" ]; then
    "$hold_lock" "$foreign" > "$root/foreign.out" &
    background+=($!)
    await '[ -s "$root/foreign.out" ]' "fremde Sperre in /var/tmp gehalten"
else
    echo "übersprungen: $foreign gehört einem anderen Benutzer"
fi
start_program erster
echo "ok: der erste Start zeigt ein Fenster"
first=$app
first_window=$window

# 2. The same user again: ends at once with status 0, no second window.
started=$SECONDS
timeout 10 "$program" > "$out/program-zweiter.log" 2>&1 || fail "der zweite Start endet nicht sofort mit Status 0"
echo "ok: der zweite Start endet nach $((SECONDS - started)) s"
[ "$(windows)" -eq 1 ] || fail "ein zweites Fenster"

# 3. Another user: a home, configuration and runtime folder of their own.
other=$root/andere
mkdir -p "$other/home" "$other/daten"
mkdir -m 0700 "$other/run"
HOME=$other/home XDG_CONFIG_HOME=$other/home/.config XDG_DATA_HOME=$other/home/.local/share \
    XDG_CACHE_HOME=$other/home/.cache XDG_RUNTIME_DIR=$other/run SOFTWARE_CENTER_DATA=$other/daten \
    start_program andere
[ "$(windows)" -eq 2 ] || fail "der andere Benutzer hat kein eigenes Fenster"
echo "ok: ein anderer Benutzer startet daneben"

"$x11" close "$window"
await_exit "$app" 10 "(anderer Benutzer)"
"$x11" close "$first_window"
await_exit "$first" 10 "(erster Benutzer)"

# 4. With the first one gone, the same user starts again.
start_program wieder
"$x11" close "$window"
await_exit "$app" 10 "(wieder gestartet)"
