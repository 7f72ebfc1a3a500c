#!/usr/bin/env bash
# Builds the demo's release archives from the texts in this script. The archives are committed
# beside catalogue.json; running this again gives the same bytes (fixed times, sorted entries,
# no extra fields), so a digest only changes when a program here changes.
set -euo pipefail
cd "$(dirname "$0")"

export TZ=UTC LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo "program": a shell script named like a Windows program. The installer looks for a
# file ending in ".exe"; on Linux it is started directly, so it needs its shebang and mode 0755.
# Starting it appends one line to ~/halvorn-demo.log, which shows that (and which version) ran.
program () # path name version
{
    mkdir -p "$(dirname "$1")"
    cat > "$1" <<SCRIPT
#!/bin/sh
# $2 $3: Demo-Programm für Halvorn Center.
echo "\$(date '+%Y-%m-%d %H:%M:%S') $2 $3 gestartet" >> "\$HOME/halvorn-demo.log"
echo "$2 $3 gestartet."
SCRIPT
    chmod 0755 "$1"
}

text () # path text
{
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$2" > "$1"
    chmod 0644 "$1"
}

archive () # name: zips the folder $work/name into name.zip
{
    find "$work/$1" -exec touch -h -d '2024-01-01 00:00:00' {} +
    rm -f "$1.zip"
    (cd "$work/$1" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D -9 -@ "$OLDPWD/$1.zip")
}

# Tonstudio: the program in a folder of its own, two releases to try an update with.
for version in 1.0.0 1.1.0; do
    program "$work/tonstudio-$version/Tonstudio/Tonstudio.exe" Tonstudio "$version"
    text "$work/tonstudio-$version/Tonstudio/Klaenge/klick.txt" "Klick"
    archive "tonstudio-$version"
done

# Notizbuch: the program at the top of the archive.
program "$work/notizbuch-2.3.0/Notizbuch.exe" Notizbuch 2.3.0
text "$work/notizbuch-2.3.0/LIESMICH.txt" "Notizbuch 2.3.0 – Notizen festhalten und wiederfinden."
archive notizbuch-2.3.0

# Bildschau: two folders down, and the extension in capitals.
program "$work/bildschau-0.9.2/Bildschau/bin/Bildschau.EXE" Bildschau 0.9.2
text "$work/bildschau-0.9.2/Bildschau/LIESMICH.txt" "Bildschau 0.9.2 – Fotos ansehen und zeigen."
archive bildschau-0.9.2
