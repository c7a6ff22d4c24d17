#!/usr/bin/env bash
# The assembled player in a real X window, driven from outside as a user
# drives it: xdotool for the mouse and keys, xwininfo for the window,
# screenshots for pixels, the snapshot folder for files, and /proc/PID/fd
# for the recording that is open.
#   e2e.sh BIN_DIR RECORDINGS_DIR
# Positions follow from the window's layout when maximized on 1366x768:
# title bar 0-50, playlist 0-290 wide, picture 290-1366 x 50-668, time
# display 668-708, control bar 708-768.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bin=$(realpath "$1")
recordings=$(realpath "$2")
origin=1463061807    # the recordings' clock at their first picture

failure_shot=$PWD/e2e-failure   # a screenshot of each failure is kept here
private_session
snaps=$HOME/Pictures/TarnelPlayer

start_player() {
    "$bin/TarnelPlayer" "$@" > "$work/player.log" 2>&1 &
    player=$!
    wait_until 15 window_id > /dev/null
}
# A start while the player runs hands its recording over and ends; were
# the first player gone, it would become the player itself and never end.
later_start() { timeout -k 2 10 "$bin/TarnelPlayer" "$@" > /dev/null 2>&1; }
window_id() { xdotool search --onlyvisible --pid "$player" 2> /dev/null | head -n 1 | grep .; }
open_recording() { for fd in /proc/"$player"/fd/*; do readlink "$fd"; done 2> /dev/null | grep '\.k5$' | tail -n 1; }
plays() { [ "$(open_recording)" = "$1" ]; }
geometry() { xwininfo -id "$(window_id)" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x","y" "w"x"h}'; }
has_geometry() { [ "$(geometry)" = "$1" ]; }
# (mousemove --sync waits for a motion, which never comes when the pointer
# is already there.)
click() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool click 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
key() { xdotool key "$1"; }
shot() { import -window root "$1"; }
# pixel IMAGE X Y: the colour as "r,g,b"
pixel() { convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info:; }
crop_sum() { convert "$1" -crop "$2" +repage -depth 8 rgb:- | md5sum; }
region_changed() { [ "$(crop_sum "$1" "$3")" != "$(crop_sum "$2" "$3")" ]; }
region_same() { ! region_changed "$@"; }
is_colour() { # is_colour "r,g,b" R G B: within 60 of each
    local IFS=,
    set -- $1 "$2" "$3" "$4"
    [ $(( ($1-$4)*($1-$4) < 3600 && ($2-$5)*($2-$5) < 3600 && ($3-$6)*($3-$6) < 3600 )) -eq 1 ]
}
snap_since_marker() { [ -n "$(finished_snapshots "$snaps" -newer "$work/marker")" ]; }
not_colour() { ! is_colour "$@"; }
# The playlist's rows, from 1: the list area starts 170 pixels down.
row_y() { echo $((171 + 30 * ($1 - 1) + 15)); }
newest_snap() { basename "$(ls -t $(finished_snapshots "$snaps") | head -n 1)"; }
# Clock time (seconds since 1970) carried by a snapshot's name.
# A second snapshot in the same second of the clock ends in _2, _3, ...
snap_time() {
    local stamp=${1%.jpg}
    [[ $stamp =~ ^(.*-[0-9][0-9])_[0-9]+$ ]] && stamp=${BASH_REMATCH[1]}
    stamp=${stamp: -19}
    date -u -d "${stamp:0:10} ${stamp:11:2}:${stamp:14:2}:${stamp:17:2}" +%s
}
in_range() { [ -n "$1" ] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
snapshot() { # takes one; prints its clock time as seconds from the recording's start
    local name
    touch "$work/marker"
    click 1244 718
    # When the picture was asked for: under load the file can take a second
    # more to appear.
    now_ms > "$work/clicked"
    wait_until 5 snap_since_marker || return 1
    name=$(finished_snapshots "$snaps" -newer "$work/marker" | head -n 1)
    echo $(($(snap_time "$(basename "$name")") - origin))
}
seek_at() { click "$1" 688; }

long=$recordings/long.k5
quadrants=$recordings/quadrants.k5
cif=$recordings/cif.k5

# 1. Started with a recording, it plays.
start_player "$long"
check "the window opens maximized" has_geometry "0,0 1366x768"
check "the recording given on the command line is open" wait_until 5 plays "$long"
sleep 1.5
shot "$work/a.png"
sleep 1.5
shot "$work/b.png"
check "the picture changes" region_changed "$work/a.png" "$work/b.png" 1000x580+320+70
check "the played time changes" region_changed "$work/a.png" "$work/b.png" 55x12+20+682

# 2. A later start hands its recording over.
begin=$(date +%s%N)
later_start "$quadrants"
code=$?
elapsed=$((($(date +%s%N) - begin) / 1000000))
check "the later start ends with code 0" [ "$code" -eq 0 ]
check "the later start ends within a second (${elapsed} ms)" [ "$elapsed" -lt 1000 ]
check "the running player plays the handed-over recording" wait_until 3 plays "$quadrants"

# 3. The open dialog takes typed keys.
click 110 130
dialog_open() { xdotool search --onlyvisible --name 'Open video' 2> /dev/null | grep -q .; }
check "Ajouter opens the dialog" wait_until 5 dialog_open
dialog=$(xdotool search --onlyvisible --name 'Open video' | head -n 1)
xdotool windowfocus --sync "$dialog" 2> /dev/null
sleep 0.5
xdotool type --delay 20 "$cif"
key Return
check "a path typed into the dialog is added and plays" wait_until 5 plays "$cif"

# 4. Snapshots: named after the clock; a paused picture is written at once.
t=$(snapshot)
check "a snapshot is written, named after the clock (t=$t)" in_range "$t" 0 5
name=$(newest_snap)
check "its name is cif_yyyy-MM-dd_hh-mm-ss.jpg ($name)" bash -c "[[ '$name' =~ ^cif_2016-05-12_14-03-[0-9]{2}\.jpg$ ]]"
check "it is a JPEG of the recording's size" [ "$(identify -format '%m %wx%h' "$snaps/$name")" = "JPEG 352x288" ]
key space
sleep 0.5
touch "$work/marker"
click 1244 718
sleep 1
check "paused, the snapshot is written at once" snap_since_marker
key space

# 5. Seek, pause, speed, sound, previous and next, a click on a row.
later_start "$long"
wait_until 3 plays "$long"
sleep 1
seek_at 683
sleep 0.5
key space
t=$(snapshot)
check "a click in the middle of the bar seeks to the middle (t=$t of 40)" in_range "$t" 19 22
sleep 1
t2=$(snapshot)
check "paused, the time stands still" in_range "$t2" "$t" "$t"
key space
click 494 718
click 494 718
sleep 0.3
t1=$(snapshot)
start=$(cat "$work/clicked")
sleep 3
t2=$(snapshot)
span=$(($(cat "$work/clicked") - start))
# Four times the wall time, give or take a second of rounding at each end.
check "two steps faster: time runs four times as fast ($t1 -> $t2 in $span ms)" \
    in_range "$((t2 - t1))" "$(((span * 4 - 2500) / 1000))" "$(((span * 4 + 2500) / 1000))"
click 271 718
click 271 718
# The list: long, quadrants, cif, long. The first row plays (40 s), and the
# fourth, the same recording again, goes.
click 100 "$(row_y 1)"
wait_until 3 plays "$long"
click 258 "$(row_y 4)"
# Shots with the mouse away, so that no button shows its hover look.
xdotool mousemove 700 300
sleep 0.3
shot "$work/sound-on.png"
click 38 717
xdotool mousemove 700 300
sleep 0.3
shot "$work/sound-off.png"
click 38 717
xdotool mousemove 700 300
sleep 0.3
shot "$work/sound-on-again.png"
check "mute shows the sound-off button" region_changed "$work/sound-on.png" "$work/sound-off.png" 40x24+18+705
check "unmute shows the sound-on button again" region_same "$work/sound-on.png" "$work/sound-on-again.png" 40x24+18+705
click 100 "$(row_y 3)"
check "a click on the third row plays it" wait_until 3 plays "$cif"
click 753 716
check "next after the last entry plays the first" wait_until 3 plays "$long"
click 753 716
check "next plays the second entry" wait_until 3 plays "$quadrants"
click 613 716
check "previous plays the first entry" wait_until 3 plays "$long"

# 6. Zoom with the wheel, pan with a drag, on the four solid quadrants,
# paused (the recording lasts 4 s).
click 100 "$(row_y 2)"
wait_until 3 plays "$quadrants"
sleep 1
key space
sleep 0.5
shot "$work/whole.png"
# The 4:3 picture stands between bars, from x 416 to 1240.
check "the whole picture: yellow at the bottom right" is_colour "$(pixel "$work/whole.png" 1150 600)" 255 255 0
check "  and blue at the bottom left" is_colour "$(pixel "$work/whole.png" 700 560)" 0 0 255
xdotool mousemove 500 200
sleep 0.1
for _ in 1 2 3 4 5; do xdotool click 4; sleep 0.1; done
sleep 1
shot "$work/zoomed.png"
# The zoom window is then (108, 0, 500, 500) of the frame: red on the left.
check "five wheel steps over the top left magnify the red quadrant" is_colour "$(pixel "$work/zoomed.png" 700 560)" 255 0 0
xdotool mousemove 400 400 sleep 0.1 mousedown 1 mousemove 600 400 sleep 0.1 mousemove 800 400 sleep 0.1 mouseup 1
sleep 1
shot "$work/panned.png"
check "a drag to the right pans towards the green quadrant" is_colour "$(pixel "$work/panned.png" 1150 150)" 0 255 0

# 7. Full screen, normal size, dragging the window, maximized again.
xdotool mousemove 800 400
sleep 0.1
xdotool click --repeat 2 --delay 80 1
sleep 1
shot "$work/full.png"
check "a double click on the picture fills the screen" has_geometry "0,0 1366x768"
check "in full screen the bars are gone" not_colour "$(pixel "$work/full.png" 683 740)" 232 231 229
key Escape
sleep 1
shot "$work/back.png"
check "Escape brings the bars back" region_changed "$work/full.png" "$work/back.png" 1366x60+0+708
click 1311 25
check "the size button restores 1050x650 at (0, 0)" wait_until 3 has_geometry "0,0 1050x650"
xdotool mousemove 600 20 sleep 0.1 mousedown 1 mousemove 650 70 sleep 0.1 mousemove 700 120 sleep 0.1 mouseup 1
check "the window is dragged by its title" wait_until 3 has_geometry "100,100 1050x650"
click $((100 + 1050 - 55)) 125
check "the size button maximizes again" wait_until 3 has_geometry "0,0 1366x768"

# 8. The end of the last recording (cif) starts the first (long) again.
click 100 "$(row_y 3)"
check "the last row plays" wait_until 3 plays "$cif"
seek_at 1275
check "after the last recording the first one starts again" wait_until 8 plays "$long"

# 9. After kill -9 a new start is a first instance.
kill -9 "$player"
wait "$player" 2> /dev/null
start_player "$cif"
check "after kill -9 the player starts again" wait_until 10 plays "$cif"

# 10. The close button quits while playing.
sleep 1
click 1341 25
begin=$(date +%s%N)
ended_code=none
ends_within 10 "$player" && player=
elapsed=$((($(date +%s%N) - begin) / 1000000))
check "the close button quits with code 0 (${elapsed} ms, code $ended_code)" [ "$ended_code" = 0 ]
check "  within a second" [ "$elapsed" -lt 1000 ]

echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
