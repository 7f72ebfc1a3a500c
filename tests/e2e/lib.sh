# Shared by the end-to-end scripts: a home, XDG folders and a data folder of their own, a
# display of their own under Xvfb, and the helpers that wait, start and close the program.
# The sourcing script sets `program`, `x11` and `out` first, and `wine` to run the Windows
# build under Wine.

root=$(mktemp -d)
export HOME=$root/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$root/run
export SOFTWARE_CENTER_DATA=$root/daten
export LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
data=$SOFTWARE_CENTER_DATA

background=()
cleanup ()
{
    for pid in "${background[@]}"; do
        kill -KILL "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

shown () # the program windows on the display, one a line
{
    xdotool search --onlyvisible --name '^Halvorn Center$' 2> /dev/null | sort || true
}

windows () # how many program windows are shown
{
    shown | grep -c . || true
}

start_program () # log name: sets app (the process) and window
{
    local before deadline=$((SECONDS + 20))
    before=$(shown)
    # A simple command, not a function: `app` is then the program itself, which signals reach.
    ${wine:+wine} "$program" > "$out/program-$1.log" 2>&1 &
    app=$!
    background+=("$app")
    # The window may be made anew while the program sets it up: it counts once it stays.
    local seen=
    window=
    until [ -n "$window" ] && [ "$window" = "$seen" ]; do
        ((SECONDS < deadline)) || fail "kein Fenster ($1)"
        kill -0 "$app" 2> /dev/null || fail "das Programm endet ohne Fenster ($1)"
        seen=$window
        sleep 0.5
        window=$(comm -13 <(echo "$before") <(shown) | head -1)
    done
}

signed_in_token () # url: the token of a sign-in as $email at the stand-in server there
{
    curl -sf -X POST -H 'Content-Type: application/json' -d "{\"email\":\"$email\",\"password\":\"$password\"}" \
        "$1/api/login" | sed -n 's/.*"token": *"\([^"]*\)".*/\1/p'
}

store_session () # url token: "session.json" as a sign-in at that server leaves it
{
    mkdir -p "$data"
    printf '{"email": "%s", "token": "%s", "server": "%s"}' "$email" "$2" "$1" > "$data/session.json"
}

# Waits until the process ends, at most `seconds`; fails on a status other than 0.
await_exit () # pid seconds what
{
    local deadline=$((SECONDS + $2)) status=0 started
    started=$(date +%s%N)
    while kill -0 "$1" 2> /dev/null; do
        ((SECONDS < deadline)) || fail "das Programm endet nicht binnen $2 s $3"
        sleep 0.1
    done
    wait "$1" || status=$?
    # Its window is gone with it: a later failure's screenshot takes the screen.
    window=
    [ "$status" -eq 0 ] || fail "das Programm endet mit Status $status $3"
    echo "ok: das Programm endet mit Status 0 nach $((($(date +%s%N) - started) / 1000000)) ms $3"
}
