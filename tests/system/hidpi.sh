#!/usr/bin/env bash
# The player on a 3840x2160 screen, scaled in each of the ways a desktop
# scales, and not at all: tst_hidpi checks its texts and images, and a
# screenshot of the player itself is kept for each (hidpi-NAME.png in the
# folder it runs from).
#   hidpi.sh BIN_DIR RECORDINGS_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bin=$(realpath "$1")
recordings=$(realpath "$2")
shots=$PWD

picture_shown() {
    [ "$(import -window root -crop 1x1+1920+1080 +repage -depth 8 rgb:- 2> /dev/null | od -An -tu1 | tr -d ' ')" != 000 ]
}

# scale NAME DPI [VARIABLE=VALUE]: the test and a screenshot under an X
# server of that many dots per inch, with the variable set.
scale() {
    local name=$1 dpi=$2
    shift 2
    (
        private_session -screen 0 3840x2160x24 -dpi "$dpi"
        [ $# -eq 0 ] || export "$@"
        echo "--- $name"
        "$bin/tst_hidpi" > "$work/tst.log" 2>&1
        code=$?
        grep -Ev '^(PASS|QDEBUG|QWARN)' "$work/tst.log"
        [ "$code" -eq 0 ] || exit 1
        "$bin/TarnelPlayer" "$recordings/long.k5" > "$work/player.log" 2>&1 &
        player=$!
        # The picture covers the middle of the screen at every scale.
        wait_until 15 picture_shown || { echo "FAIL  the player shows no picture"; exit 1; }
        import -window root "$shots/hidpi-$name.png"
    )
}

status=0
scale none 96 || status=1
scale QT_SCALE_FACTOR=2 96 QT_SCALE_FACTOR=2 || status=1
scale QT_SCREEN_SCALE_FACTORS=1.5 96 QT_SCREEN_SCALE_FACTORS=1.5 || status=1
scale 192-dpi 192 || status=1
exit $status
