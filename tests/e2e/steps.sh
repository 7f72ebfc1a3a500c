# The steps every end-to-end script takes: waiting for a condition, screenshots, pixels, clicks,
# a display of its own, and signing in where the views lay out their fields. Sourcing it changes nothing; the sourcing script sets `out` (the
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

surface='srgb(23,23,23)' # a card's panel

# Positions in the window, from the views' layout at 900 x 640: the sign-in card lies at
# (230, 120); the list's cards start at (24, 80), 118 high with 12 between them.
email_field=(450 262)
password_field=(450 312)
submit=(450 369)
reload=(718 32)
sign_out=(826 32)
first_card_button=(781 117)
first_card_button_inside=(704 117) # just inside its left edge, where the focused outline leaves a gap

sign_in () # email password: typed into the sign-in view and sent
{
    click "${email_field[@]}"
    xdotool type --delay 30 "$1"
    click "${password_field[@]}"
    xdotool type --delay 30 "$2"
    click "${submit[@]}"
}

type_sign_in () # email password: typed into the field that has the focus, Tab between, Return sends
{
    xdotool type --delay 30 "$1"
    xdotool key Tab
    xdotool type --delay 30 "$2"
    xdotool key Return
}

await_cards () # the three demo cards are shown
{
    local y
    for y in 140 270 400; do
        await '[ "$(pixel 34 $y)" = "$surface" ]' "Karte bei y $y zu sehen"
    done
}
