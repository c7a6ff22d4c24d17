#!/usr/bin/env bash
# Time to the exact picture after a click on the position bar, paused, on
# the tests' 4K H.265 recording (x265 ultrafast with grain, 15/s, a key
# picture a second): the component (bench_seek) beside bare mpv's exact seek
# with the component's options, in turns in one Xvfb, at 1x and at 16x.
# Targets are the last picture before a key, the farthest from one, and a
# key. Prints the median and range of each, in milliseconds.
#   bench/bench_seek.sh BUILD_DIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: bench_seek.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-3}
recording=$build/recordings/uhd.k5
if [ -z "${BENCH_SEEK_IN_XVFB:-}" ]; then
    "$here/../tests/recordings/make_recordings.sh" "$build/recordings"
    exec xvfb-run -a -s "-screen 0 1366x768x24 -noreset" env BENCH_SEEK_IN_XVFB=1 "$0" "$@"
fi
source "$here/bench_common.sh"

targets=(6933 2933 5400 1000 7933 3466)
mpv_options=(--vo="$(component_vo "$recording")" --geometry=1276x650 "${MPV_OPTIONS[@]}" --ao=null)
component() { K5_PLAYSDK_AO=null "$build/bin/bench_seek" "$recording" "$1" 15 "${targets[@]}" 2> /dev/null; }
bare() { python3 "$here/bench_seek_mpv.py" "$recording" "$1" "${targets[@]}" -- "${mpv_options[@]}"; }
for ((round = 1; round <= rounds; ++round)); do
    for step in 0 4; do
        if ((round % 2)); then
            component $step | sed "s/^/component $step /"; bare $step | sed "s/^/mpv $step /"
        else
            bare $step | sed "s/^/mpv $step /"; component $step | sed "s/^/component $step /"
        fi
    done
done > "$work/seeks"
grep -q "not reached" "$work/seeks" && { echo "a seek did not reach its picture:" >&2; grep "not reached" "$work/seeks" >&2; exit 1; }
echo "$(basename "$recording"), window 1276×650, $rounds rounds × ${#targets[@]} targets; median (min–max) ms to the exact picture, paused"
echo
echo "| step | component | bare mpv, absolute+exact |"
echo "|---|---|---|"
for step in 0 4; do
    figure() {
        awk -v who="$1" -v s="$step" '$1 == who && $2 == s { print $5 }' "$work/seeks" | sort -n | awk '
            { v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                                 printf "%d (%d–%d)", m, v[1], v[NR] }'
    }
    echo "| $((1 << step))× | $(figure component) | $(figure mpv) |"
done
