#!/usr/bin/env bash
# Pictures announced per second at 8 and 16 times reached by quick clicks
# (the faster button clicked every 150 ms from the first picture, as a
# reviewer does), beside the same step set before Play, on light footage
# that this machine decodes in full at those steps (bench_playback, the C
# interface only, in one Xvfb, windows of 1276×650). Prints a table of the
# medians over the rounds, with the range.
#   bench/bench_quick_clicks.sh BUILD_DIR [ROUNDS]
set -euo pipefail
usage="usage: bench_quick_clicks.sh BUILD_DIR [ROUNDS]"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-3}
recordings=$build/bench-recordings

if [ -z "${BENCH_CLICKS_IN_XVFB:-}" ]; then
    # The light recordings are the trial's.
    [ -s "$recordings/l2-720p25-veryfast.mp4" ] || "$here/bench_decode_trial.sh" "$build" 1 > /dev/null
    exec xvfb-run -a -s "-screen 0 1366x768x24 -noreset" env BENCH_CLICKS_IN_XVFB=1 "$0" "$@"
fi
export HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d) TMPDIR=$(mktemp -d) K5_PLAYSDK_AO=null

# file|what the table calls it
classes=(
    "l1-360p25-veryfast.mp4|640×360 25/s H.264, x264 veryfast, 2-s groups, sound"
    "l2-720p25-veryfast.mp4|1280×720 25/s H.264, x264 veryfast, 2-s groups, sound"
)
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s–%s", lo, hi }'; }

# FILE STEP CLICK_MS FIGURE: one figure of bench_playback
run() {
    BENCH_PLAYBACK_CLICK_MS=$3 "$build/bin/bench_playback" "$recordings/$1" "$2" 2> /dev/null | awk -v f="$4" '$1 == f { print $2 }'
}

printf '| recording | step | quick clicks: pictures/s after the last click | set before Play: pictures/s |\n|---|---|---|---|\n'
for class in "${classes[@]}"; do
    file=${class%%|*} name=${class#*|}
    for step in 3 4; do
        clicks=$(for _ in $(seq "$rounds"); do run "$file" "$step" 150 after-clicks-per-s; done)
        before=$(for _ in $(seq "$rounds"); do run "$file" "$step" 0 pictures-per-s; done)
        printf '| %s | %d× | %s (%s) | %s (%s) |\n' "$name" $((1 << step)) "$(median <<< "$clicks")" \
            "$(range <<< "$clicks")" "$(median <<< "$before")" "$(range <<< "$before")"
    done
done
