#!/usr/bin/env bash
# Playback through the component (bench_playback, the C interface only) side
# by side with bare mpv, in turns in one Xvfb, on the same one-minute 1080p25
# H.264 recording with sound, in windows of the same size and with the same
# mpv options; and ffmpeg's full decoding speed of that file. Prints a table
# of the medians over the rounds, with the range.
#   bench/bench_playback.sh BUILD_DIR [ROUNDS]
set -euo pipefail

# Added to the component's options (bench_common.sh) at the top speed step, 16 times.
MPV_OPTIONS_AT_16X=()
# Other ways bare mpv could draw, whose CPU at 1x is shown beside, each
# added to the options above.
MPV_OTHER_OUTPUTS=(
    "--vo=gpu"
    "--vo=x11 --sws-allow-zimg=no"
    "--vo=x11 --sws-allow-zimg=no --sws-scaler=bicubic"
    "--vo=x11 --zimg-scaler=lanczos"
)

usage="usage: bench_playback.sh BUILD_DIR [ROUNDS]"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-3}
width=1276
height=650
seconds_at_1x=15
recording=$build/bench-recordings/hd1080-60s.k5

if [ -z "${BENCH_PLAYBACK_IN_XVFB:-}" ]; then
    # Five times the test set's 12 seconds of 1080p with noise, copied as
    # they are: every picture costs the same to decode as in the tests.
    "$here/../tests/recordings/make_recordings.sh" "$build/recordings"
    source=$build/recordings/hd1080.k5
    if [ ! -s "$recording" ] || [ "$source" -nt "$recording" ]; then
        mkdir -p "$(dirname "$recording")"
        list=$(mktemp)
        for _ in 1 2 3 4 5; do printf "file '%s'\n" "${source//\'/\'\\\'\'}"; done > "$list"
        ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -c copy -f mp4 "$recording.tmp"
        mv "$recording.tmp" "$recording"
        rm -f "$list"
    fi
    exec xvfb-run -a -s "-screen 0 1366x768x24 -noreset" env BENCH_PLAYBACK_IN_XVFB=1 "$0" "$@"
fi

source "$here/bench_common.sh"

component=$build/bin/bench_playback
duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$recording")



# CPU of the steady playback at 1x: from the first picture on, for
# seconds_at_1x of wall time, sampled from outside in the same way for both.
steady_cpu() {
    local name=$1 log=$2 pid=$3
    wait_for "$log" "$4" "$pid" || { echo "$name: no picture" >&2; cat "$log" >&2; exit 1; }
    local ticks=$(cpu_ticks "$pid") start=$EPOCHREALTIME
    sleep "$seconds_at_1x"
    local ticks_end=$(cpu_ticks "$pid") end=$EPOCHREALTIME
    local peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
    wait "$pid" || { echo "$name failed" >&2; cat "$log" >&2; exit 1; }
    awk -v t=$((ticks_end - ticks)) -v hz="$tick" -v a="$start" -v b="$end" -v kb="$peak" \
        'BEGIN { printf "cpu10 %.2f\nrss %.0f\n", t / hz / (b - a) * 10, kb / 1024 }'
}

component_1x() {
    local log=$work/component.log
    "$component" "$recording" 0 $((seconds_at_1x + 1)) > "$log" 2>&1 &
    steady_cpu component "$log" $! '^first-picture-ms'
    awk '$1 == "first-picture-ms" { print "first", $2 }
         $1 == "window-rss-kb" { printf "window_rss %.0f\n", $2 / 1024 }' "$log"
}

mpv_1x() { # [OPTION...]
    local log=$work/mpv.log
    "${mpv_command[@]}" "$@" --quiet --msg-level=all=warn,cplayer=v --length=$((seconds_at_1x + 1)) "$recording" > "$log" 2>&1 &
    steady_cpu mpv "$log" $! "$first_frame"
    grep -F "$first_frame" "$log" | tr -d '[]' | awk '{ printf "first %.0f\n", $1 * 1000 }'
    grep -o 'VO: \[[a-z0-9_]*\]' "$log" | head -1 | tr -d '[]' | awk '{ print "vo", $2 }'
}

# At 16x: played seconds per wall second from the first picture to the end.
component_16x() {
    local log=$work/component16.log
    "$component" "$recording" 4 > "$log" 2>&1 || { echo "component at 16x failed" >&2; cat "$log" >&2; exit 1; }
    awk '$1 == "first-picture-ms" { first = $2 }
         $1 == "end-ms" { printf "speed %.2f\nend %d/%d\n", $4 / (($2 - first) / 1000), $4, $6 }' "$log"
}

# mpv reports its position and the picture's lag behind the sound in its
# status line, and its own clock on every line.
mpv_16x() {
    local log=$work/mpv16.log
    "${mpv_command[@]}" "${MPV_OPTIONS_AT_16X[@]}" --speed=16 --msg-level=all=warn,cplayer=v,statusline=status \
        --term-status-msg='status ${=time-pos} ${=avsync}' "$recording" > "$log" 2>&1 \
        || { echo "mpv at 16x failed" >&2; exit 1; }
    tr '\r' '\n' < "$log" | sed 's/\x1b\[K//g' | tr -d '[]' | awk -v f="$first_frame" -v duration="$duration" '
        index($0, f) { first = $1 }
        $2 == "status" { position = $3; if ($4 > lag) lag = $4 }
        /EOF code/ { end = $1 }
        END { printf "speed %.2f\nend %.2f/%.2f\nlag %.2f\n", position / (end - first), position, duration, lag }'
}


ffmpeg_speed() {
    ffmpeg -hide_banner -nostdin -benchmark -i "$recording" -f null - 2>&1 \
        | awk -v duration="$duration" '/^bench:.*rtime=/ { sub("rtime=", "", $4); sub("s$", "", $4); printf "speed %.2f\n", duration / $4 }'
}


vo=$(component_vo "$recording")
[ -n "$vo" ] || { echo "the component's video output cannot be read from its log" >&2; exit 1; }
mpv_command=(mpv --no-config --no-input-terminal --msg-time --geometry=${width}x$height --vo="$vo" "${MPV_OPTIONS[@]}")
for ((round = 1; round <= rounds; ++round)); do
    echo "round $round of $rounds" >&2
    if ((round % 2)); then
        measure component component_1x; measure mpv mpv_1x
        measure component component_16x; measure mpv mpv_16x
    else
        measure mpv mpv_1x; measure component component_1x
        measure mpv mpv_16x; measure component component_16x
    fi
    measure ffmpeg ffmpeg_speed
    for ((other = 0; other < ${#MPV_OTHER_OUTPUTS[@]}; ++other)); do
        read -r -a options <<< "${MPV_OTHER_OUTPUTS[other]}"
        measure "other$other" mpv_1x "${options[@]}"
    done
done

mpv_vo=$(sort -u "$results/mpv.vo" | paste -sd,)
if [ "$vo" != "$mpv_vo" ]; then
    echo "The component draws with '$vo' and bare mpv with '$mpv_vo'." >&2
    exit 1
fi

ends() { sort "$results/$1" | uniq -c | awk '{ printf "%s%s in %d", (NR > 1 ? ", " : ""), $2, $1 }'; }

paste "$results/component.cpu10" "$results/mpv.cpu10" | awk '{ printf "%.2f\n", $1 / $2 }' > "$results/ratio.cpu10"
cat << EOF
$(basename "$recording"), ${duration} s, window ${width}×$height, video output $vo, rounds: $rounds; median (min–max)

| figure | component | bare mpv |
|---|---|---|
| CPU s per 10 s at 1× | $(figure component.cpu10) | $(figure mpv.cpu10) |
| component / mpv CPU (goal ≤ 1.05) | $(figure ratio.cpu10) | |
| speed at 16× (played s per wall s) | $(figure component.speed) | $(figure mpv.speed) |
| ffmpeg full decoding, speed | $(figure ffmpeg.speed) | |
| end reached at 16× (played/length) | $(ends component.end) | $(ends mpv.end) |
| picture behind sound at 16×, most (s) | not visible through the interface | $(figure mpv.lag) |
| first picture (ms): component from \`OpenFile\`, mpv from its start | $(figure component.first) | $(figure mpv.first) |
| peak RSS at 1× (MiB) | $(figure component.rss) | $(figure mpv.rss) |
| RSS of the same process before \`OpenFile\`, window shown (MiB) | $(figure component.window_rss) | |

| bare mpv drawing with | CPU s per 10 s at 1× | peak RSS (MiB) |
|---|---|---|
| \`--vo=$mpv_vo\` and the options above | $(figure mpv.cpu10) | $(figure mpv.rss) |
EOF
for ((other = 0; other < ${#MPV_OTHER_OUTPUTS[@]}; ++other)); do
    echo "| \`${MPV_OTHER_OUTPUTS[other]}\` | $(figure "other$other.cpu10") | $(figure "other$other.rss") |"
done
