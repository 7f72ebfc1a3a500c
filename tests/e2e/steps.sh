# The steps every end-to-end script takes: waiting for a condition, screenshots, pixels, clicks
# and a display of its own. Sourcing it changes nothing; the sourcing script sets `out` (the
# artefacts folder), `root` (its temporary folder), `x11` (the X helper) and `background` (the
# processes its cleanup ends) first, and `window` while a program window is shown.

step=0
shot () # name: a screenshot of the window, or of the screen when there is none
{
    step=$((step + 1))
    sleep 0.5 # lets the last change reach the screen
    import -window "${window:-root}" "$out/$(printf %02d "$step")-$1.png"
}

fail ()
{
    echo "FEHLER: $*" >&2
    [ -n "${DISPLAY:-}" ] && shot fehler || true
    exit 1
}

# Waits up to `seconds` (20 unless given) for a shell condition.
await () # condition description [seconds]
{
    local deadline=$((SECONDS + ${3:-20}))
    until eval "$1"; do
        ((SECONDS < deadline)) || fail "$2"
        sleep 0.1
    done
    echo "ok: $2"
}

pixel () # x y: the colour of the window at that point, as srgb(r,g,b)
{
    import -window "$window" -crop "1x1+$1+$2" -format '%[pixel:p{0,0}]' info:- 2> /dev/null
}

click () # x y, in the window's own coordinates
{
    xdotool mousemove --window "$window" --sync "$1" "$2" click 1
    sleep 0.2
}

# A display without a window manager: the X window is the 900 x 640 content. The atoms must
# exist before the program starts, or JUCE ignores the close request.
start_display ()
{
    Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp 3> "$root/display" 2> "$out/xvfb.log" &
    background+=($!)
    await '[ -s "$root/display" ]' "Xvfb läuft"
    export DISPLAY=:$(head -1 "$root/display")
    "$x11" atoms
}
