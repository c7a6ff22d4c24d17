#!/usr/bin/env bash
# The assembled player on the desktops people use, each in a session and
# X server of its own:
#   bureaux.sh CASE BIN_DIR RECORDINGS_DIR
# CASE is one of
#   wayland      a Wayland session (a headless weston) with an X display
#                beside it, and a session without any X display
#   panneau      openbox with a 40-pixel panel along the top
#   resolution   the screen's resolution changing while the player runs
#   deux-ecrans  two screens side by side (Xorg's dummy driver), the
#                primary one on the right
#   densites     the same two screens, the right one at twice the scale
# Screenshots of each step stay in the folder it runs from
# (bureaux-CASE-*.png), to be looked at.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
case_=$1
bin=$(realpath "$2")
recordings=$(realpath "$3")
shots=$PWD
failure_shot=$shots/bureaux-$case_-failure

finish() {
    echo "$passed passed, $failed failed"
    kill "$player" 2> /dev/null && ends_within 5 "$player" && player=
    [ "$failed" -eq 0 ]
    exit
}

start_player() {
    "$bin/TarnelPlayer" "$@" > "$work/player.log" 2>&1 &
    player=$!
    wait_until 15 window_id > /dev/null
}
window_id() { xdotool search --onlyvisible --pid "$player" 2> /dev/null | head -n 1 | grep .; }
has_x_window() { window_id > /dev/null; }
geometry() { xwininfo -id "$(window_id)" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x","y" "w"x"h}'; }
has_geometry() { [ "$(geometry)" = "$1" ]; }
# The video widget's own X window, the window's only child: its size and
# its place in the window.
video_geometry() { xwininfo -children -id "$(window_id)" | awk '/^ +0x/{print $(NF-1); exit}'; }
video_has_geometry() { [ "$(video_geometry)" = "$1" ]; }
# A 4:3 picture in a wider surface: as high as the window less its three
# bars (150 pixels).
picture_fills_height() {
    local h
    h=$(geometry | sed 's/.*x//')
    [ "$(video_geometry | sed 's/^[0-9]*x\([0-9]*\)+.*/\1/')" = "$((h - 150))" ]
}
window_states() { xprop -id "$(window_id)" _NET_WM_STATE; }
has_state() { window_states | grep -q "$1"; }
lacks_state() { ! has_state "$1"; }
click() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool click 1; }
double_click() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool click --repeat 2 --delay 80 1; }
# drag X1 Y1 X2 Y2: the left button held from one point to the other.
drag() {
    xdotool mousemove "$1" "$2"; sleep 0.1
    xdotool mousedown 1; sleep 0.1
    xdotool mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)); sleep 0.1
    xdotool mousemove "$3" "$4"; sleep 0.1
    xdotool mouseup 1
}
shot() { import -window root "$shots/bureaux-$case_-$1.png"; }
# pixel X Y: the colour on the screen as "r,g,b"
pixel() {
    import -window root -crop "1x1+$1+$2" +repage -depth 8 rgb:- 2> /dev/null | od -An -tu1 | awk '{print $1","$2","$3}'
}
is_colour() { # is_colour "r,g,b" R G B: within 60 of each
    local IFS=,
    set -- $1 "$2" "$3" "$4"
    [ $(( ($1-$4)*($1-$4) < 3600 && ($2-$5)*($2-$5) < 3600 && ($3-$6)*($3-$6) < 3600 )) -eq 1 ]
}
pixel_is() { is_colour "$(pixel "$1" "$2")" "$3" "$4" "$5"; }
# The darkest grey in a region X Y W H: the close button's cross is dark.
darkest() { import -window root -crop "$3x$4+$1+$2" +repage -colorspace gray -format '%[fx:int(255*minima)]' info: 2> /dev/null; }
has_dark_mark() { [ "$(darkest "$@")" -lt 100 ]; }
# The picture changes from one moment to the next in a region X Y W H.
region_sum() { import -window root -crop "$3x$4+$1+$2" +repage -depth 8 rgb:- 2> /dev/null | md5sum; }
picture_moves() {
    local a
    a=$(region_sum "$@")
    wait_until 5 changed_from "$a" "$@"
}
changed_from() { local a=$1; shift; [ "$(region_sum "$@")" != "$a" ]; }
# The panel's own colour, 0x3050a0, at the top of the screen.
not_panel() { ! pixel_is 960 20 48 80 160; }

long=$recordings/long.k5
quadrants=$recordings/quadrants.k5

case $case_ in
wayland)
    private_session
    # Without an X display the player says so in one line and ends, in a
    # Wayland session too.
    env -u DISPLAY WAYLAND_DISPLAY=wayland-absent XDG_SESSION_TYPE=wayland \
        timeout -k 2 10 "$bin/TarnelPlayer" "$long" > "$work/out" 2> "$work/err"
    code=$?
    check "without DISPLAY the player ends with code 1 (got $code)" [ "$code" -eq 1 ]
    check "and says so in one line" [ "$(wc -l < "$work/err")" -eq 1 ]
    check "which names DISPLAY" grep -q DISPLAY "$work/err"
    DISPLAY=:9999 timeout -k 2 10 "$bin/TarnelPlayer" "$long" > "$work/out" 2> "$work/err"
    code=$?
    check "with a display that does not answer, code 1 (got $code)" [ "$code" -eq 1 ]
    check "and one line" [ "$(wc -l < "$work/err")" -eq 1 ]
    check "--version answers without a display" [ "$(env -u DISPLAY "$bin/TarnelPlayer" --version)" = "TarnelPlayer 1.1" ]

    # A Wayland session with an X display beside it, the session's Xvfb
    # standing in for XWayland: the player opens an X window there and the
    # picture plays in it.
    start_weston "$work" || { echo "FAIL  weston does not start"; exit 1; }
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
    start_player "$long"
    check "in a Wayland session the window is an X window" has_x_window
    check "it opens maximized" has_geometry "0,0 1366x768"
    check "the picture plays inside it" picture_moves 320 70 1000 580
    shot playing
    finish
    ;;
panneau)
    private_session -screen 0 1920x1080x24
    openbox > "$work/openbox.log" 2>&1 &
    wm=$!
    wait_until 10 xprop -root _NET_SUPPORTING_WM_CHECK > /dev/null || { echo "FAIL  openbox does not start"; exit 1; }
    "$bin/panel_helper" 40 > "$work/panel" &
    panel=$!
    trap 'kill $panel $wm 2> /dev/null; end_private_session' EXIT
    wait_until 5 grep -q ready "$work/panel"
    wait_until 5 sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, 40, 1920, 1040"'
    start_player "$long"
    check "maximised below the panel" wait_until 5 has_geometry "0,40 1920x1040"
    check "the window manager knows it is maximised" has_state _NET_WM_STATE_MAXIMIZED_HORZ
    check "the title bar shows under the panel: the close mark" has_dark_mark 1880 50 30 30
    shot maximised
    double_click 1100 500
    check "full screen covers the panel" wait_until 5 has_geometry "0,0 1920x1080"
    check "the window manager knows it is full screen" wait_until 5 has_state _NET_WM_STATE_FULLSCREEN
    check "the panel's colour is gone from the top" wait_until 5 not_panel
    shot full-screen
    xdotool key Escape
    check "Escape: maximised below the panel again" wait_until 5 has_geometry "0,40 1920x1040"
    check "and no longer full screen for the window manager" wait_until 5 lacks_state _NET_WM_STATE_FULLSCREEN
    click 1865 65
    check "the size button restores 1050x650 below the panel" wait_until 5 has_geometry "0,40 1050x650"
    check "and the window manager no longer counts it maximised" wait_until 5 lacks_state _NET_WM_STATE_MAXIMIZED_HORZ
    shot normal
    click 995 65
    check "maximised again below the panel" wait_until 5 has_geometry "0,40 1920x1040"

    # A panel that reserves its place after the player has started: the
    # maximised window, and its first restore, go below it.
    kill "$player" && ends_within 5 "$player"
    kill "$panel" && wait "$panel"
    wait_until 5 sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, 0, 1920, 1080"'
    start_player "$long"
    check "without the panel, maximised over the whole screen" wait_until 5 has_geometry "0,0 1920x1080"
    "$bin/panel_helper" 40 > "$work/panel" &
    panel=$!
    check "the panel back, maximised below it" wait_until 5 has_geometry "0,40 1920x1040"
    # (The pointer is still where the first restore was clicked: moved
    # away first, the new window sees it come in.)
    xdotool mousemove 1000 500
    click 1865 65
    check "the first restore below the panel too" wait_until 5 has_geometry "0,40 1050x650"
    finish
    ;;
resolution)
    private_session -screen 0 1920x1080x24
    xrandr --newmode tarnel_720 74.25 1280 1390 1430 1650 720 725 730 750
    xrandr --addmode screen tarnel_720
    start_player "$long"
    check "maximised on 1920x1080" has_geometry "0,0 1920x1080"
    xrandr --output screen --mode tarnel_720
    check "after the change to 1280x720, maximised on it" wait_until 5 has_geometry "0,0 1280x720"
    check "the close button is on the screen" wait_until 5 has_dark_mark 1240 10 30 30
    check "the control bar is on the screen: the full screen button" wait_until 5 has_dark_mark 1208 668 40 40
    check "the 4:3 picture as high as the surface" wait_until 5 picture_fills_height
    shot 1280x720
    xrandr --output screen --mode 1920x1080
    check "back to 1920x1080, maximised on it again" wait_until 5 has_geometry "0,0 1920x1080"
    check "the close button at the new right edge" wait_until 5 has_dark_mark 1880 10 30 30
    check "the picture as high as the surface again" wait_until 5 picture_fills_height
    shot 1920x1080
    double_click 1100 500
    check "full screen" wait_until 5 has_geometry "0,0 1920x1080"
    xrandr --output screen --mode tarnel_720
    check "full screen follows the change to 1280x720" wait_until 5 has_geometry "0,0 1280x720"
    xdotool key Escape
    check "Escape: maximised on 1280x720" wait_until 5 has_geometry "0,0 1280x720"
    finish
    ;;
deux-ecrans | densites)
    private_session --xorg-dummy
    xrandr --newmode tarnel_768 85.5 1366 1436 1579 1792 768 771 774 798
    xrandr --newmode tarnel_1080 148.5 1920 2008 2052 2200 1080 1084 1089 1125
    xrandr --addmode DUMMY0 tarnel_768
    xrandr --addmode DUMMY1 tarnel_1080
    xrandr --output DUMMY0 --mode tarnel_768 --pos 0x0 --output DUMMY1 --mode tarnel_1080 --right-of DUMMY0
    ;;
*)
    echo "unknown case $case_"
    exit 2
    ;;
esac

# The right-hand output's place and size, as the window's are written.
right_hand() { xrandr --current | sed -n 's/^DUMMY1 connected[^0-9]*\([0-9]*x[0-9]*\)+\([0-9]*\)+\([0-9]*\).*/\2,\3 \1/p'; }
on_the_other_screen() { [ -n "$(right_hand)" ] && [ "$(geometry)" = "$(right_hand)" ]; }

# primary OUTPUT: the output made primary, and the server's current
# arrangement, which Qt reads at its start, shows it. The dummy driver
# updates that arrangement only when a client asks it to look at its
# outputs again, as a plain xrandr does.
primary() {
    xrandr --output "$1" --primary
    xrandr > /dev/null
    wait_until 5 sh -c "xrandr --current | grep -q '^$1 connected primary'" \
        && wait_until 5 sh -c "[ \$(xrandr --current --listactivemonitors | head -n 1 | awk '{print \$2}') -eq 2 ]"
}

if [ "$case_" = deux-ecrans ]; then
    primary DUMMY1 || { echo "FAIL  the two outputs are not both on"; exit 1; }
    start_player "$quadrants"
    check "starts maximised on the primary screen, on the right" has_geometry "1366,0 1920x1080"
    shot start
    # The wheel over the picture's left half zooms into the left half:
    # red, where the desktop's coordinates led to the right half, green.
    wait_until 10 pixel_is $((1366 + 811)) 270 255 0 0
    xdotool mousemove $((1366 + 600)) 150 click --repeat 5 --delay 200 4
    check "the wheel zooms into the part under the pointer: red" wait_until 5 pixel_is $((1366 + 1105)) 490 255 0 0
    shot zoom
    click $((1366 + 1920 - 70 + 15)) 25
    check "restored on the right-hand screen" wait_until 5 has_geometry "1366,0 1050x650"
    drag $((1366 + 600)) 20 400 20
    check "dragged onto the left-hand screen" wait_until 5 has_geometry "-200,0 1050x650"
    click $((-200 + 1050 - 70 + 15)) 25
    check "maximised on the left-hand screen, where the window is" wait_until 5 has_geometry "0,0 1366x768"
    double_click 800 400
    check "full screen on the left-hand screen" wait_until 5 has_geometry "0,0 1366x768"
    shot full-screen-left
    xdotool key Escape
    check "Escape: maximised on the left-hand screen" wait_until 5 has_geometry "0,0 1366x768"
    # The screen it is on switched off: maximised on the one left, wherever
    # the server has put that one.
    xrandr --output DUMMY0 --off
    check "its screen switched off, maximised on the other one" wait_until 5 on_the_other_screen
    check "the 4:3 picture as high as the surface there" wait_until 5 picture_fills_height
    shot screen-off
    finish
fi

# densites: the right-hand screen at twice the scale. The restored window
# dragged onto it keeps its size in pixels of the screen, so twice as many
# device pixels, and so must the picture's own X window.
primary DUMMY0 || { echo "FAIL  the two outputs are not both on"; exit 1; }
export QT_SCREEN_SCALE_FACTORS="DUMMY0=1;DUMMY1=2;"
start_player "$long"
check "starts maximised on the left-hand screen" has_geometry "0,0 1366x768"
click $((1366 - 70 + 15)) 25
check "restored" wait_until 5 has_geometry "0,0 1050x650"
# The 4:3 picture fitted into the 760x500 surface right of the playlist.
petite=665x500+336+50
check "the picture's window fits the surface" wait_until 10 video_has_geometry "$petite"
read -r w h x y <<< "$(echo "$petite" | tr 'x+' '  ')"
double="$((2 * w))x$((2 * h))+$((2 * x))+$((2 * y))"
drag 600 20 1900 20
check "dragged onto the right-hand screen" wait_until 5 sh -c "[ \$(xwininfo -id $(window_id) | awk '/Absolute upper-left X/{print \$NF}') -ge 300 ]"
check "the picture's window doubles with the window ($petite to $double)" wait_until 5 video_has_geometry "$double"
check "the picture plays there" picture_moves $(($(geometry | cut -d, -f1) + 2 * x + 20)) 200 400 300
shot right
# Back by its title bar, between the version and the title.
left=$(geometry | cut -d, -f1)
top=$(geometry | cut -d, -f2 | cut -d' ' -f1)
drag $((left + 600)) $((top + 40)) 300 20
check "dragged back onto the left-hand screen" wait_until 5 sh -c "[ \$(xwininfo -id $(window_id) | awk '/Absolute upper-left X/{print \$NF}') -lt 300 ]"
check "the picture's window is back to $petite" wait_until 5 video_has_geometry "$petite"
shot left
finish
