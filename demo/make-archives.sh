#!/usr/bin/env bash
# Makes the demo catalogue folder: catalogue.json and the release archives, each around the demo
# program built for that release on the platform at hand. Run by the build (demo/CMakeLists.txt).
# Fixed times and sorted entries: the same programs give the same bytes.
#
#   make-archives.sh OUT-FOLDER TONSTUDIO-1.0.0 TONSTUDIO-1.1.0 NOTIZBUCH-2.3.0 BILDSCHAU-0.9.2
set -euo pipefail

out=$1
shift
[ $# -eq 4 ] || { echo "make-archives.sh: four programs expected" >&2; exit 2; }

export TZ=UTC LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cp "$(dirname "$0")/catalogue.json" "$out/catalogue.json"

# The installer looks for a file ending in ".exe"; on Linux it is started directly, so it
# keeps the mode that lets it run.
program () # built-program path
{
    mkdir -p "$(dirname "$2")"
    cp "$1" "$2"
    chmod 0755 "$2"
}

text () # path text
{
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$2" > "$1"
    chmod 0644 "$1"
}

archive () # name: zips the folder $work/name into OUT-FOLDER/name.zip
{
    find "$work/$1" -exec touch -h -d '2024-01-01 00:00:00' {} +
    rm -f "$out/$1.zip"
    (cd "$work/$1" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D -9 -@ "$out/$1.zip")
}

case "$out" in /*) ;; *) out=$PWD/$out ;; esac

# Tonstudio: the program in a folder of its own, two releases to try an update with.
program "$1" "$work/tonstudio-1.0.0/Tonstudio/Tonstudio.exe"
program "$2" "$work/tonstudio-1.1.0/Tonstudio/Tonstudio.exe"
for version in 1.0.0 1.1.0; do
    text "$work/tonstudio-$version/Tonstudio/Klaenge/klick.txt" "Klick"
    archive "tonstudio-$version"
done

# Notizbuch: the program at the top of the archive.
program "$3" "$work/notizbuch-2.3.0/Notizbuch.exe"
text "$work/notizbuch-2.3.0/LIESMICH.txt" "Notizbuch 2.3.0 – Notizen festhalten und wiederfinden."
archive notizbuch-2.3.0

# Bildschau: two folders down, and the extension in capitals.
program "$4" "$work/bildschau-0.9.2/Bildschau/bin/Bildschau.EXE"
text "$work/bildschau-0.9.2/Bildschau/LIESMICH.txt" "Bildschau 0.9.2 – Fotos ansehen und zeigen."
archive bildschau-0.9.2
