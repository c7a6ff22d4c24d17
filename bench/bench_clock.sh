#!/usr/bin/env bash
# The top speed steps against the clock, on recordings whose key pictures
# lie far apart as cameras write them, and on raw streams: for each, at 8
# and 16 times, after a seek while playing at the step and from the start,
# how far the played time, the on-screen clock and the pictures announced
# ran ahead of the clock (the seek target, or the first display callback,
# plus the speed times the wall time since), the key pictures never
# announced, and how late the end came against (length - target) / speed +
# 1 s (bench_clock). In one Xvfb, in windows of 1276×650; prints a table of
# the worst over the rounds.
#   bench/bench_clock.sh BUILD_DIR [ROUNDS]
set -euo pipefail

usage="usage: bench_clock.sh BUILD_DIR [ROUNDS]"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-2}
recordings=$build/bench-recordings

# file|key seconds|seek target (ms)|what the table calls it
CLASSES=(
    "k10-360p25-60s.mp4|10|10000|640×360 25/s H.264 (x264 veryfast, 2 Mb/s), key every 10 s, no sound, MP4"
    "k10-360p25-sound-60s.mp4|10|10000|the same with sound (AAC)"
    "k25-360p10-100s.mp4|25|10000|640×360 10/s H.264 (x264 veryfast, 2 Mb/s), key every 25 s, no sound, MP4"
    "k25-360p10-sound-100s.mp4|25|10000|the same with sound (AAC)"
    "k10-1080p25-sound-60s.mp4|10|10000|1080p 25/s H.264 (x264 veryfast, 8 Mb/s), key every 10 s, with sound (AAC), MP4"
    "k25-1080p10-100s.mp4|25|10000|1080p 10/s H.264 (x264 veryfast, 8 Mb/s), key every 25 s, no sound, MP4"
    "k10-1080p25-60s.ts|10|10000|1080p 25/s H.264 (x264 veryfast, 8 Mb/s), key every 10 s, no sound, MPEG-TS"
    "k10-1080p25-sound-60s.ts|10|10000|the same with sound (AAC), MPEG-TS"
    "k25-360p10-sound-100s.ts|25|10000|640×360 10/s H.264 (x264 veryfast, 2 Mb/s), key every 25 s, with sound (AAC), MPEG-TS"
    "raw-1080p25-h264-60s.h264|2|6000|raw H.264 1080p 25/s (x264 veryfast, 8 Mb/s), key every 2 s, no sound"
    "raw-720p25-h265-60s.hevc|2|6000|raw H.265 720p 25/s (x265 ultrafast, 4 Mb/s), key every 2 s, no sound"
)

# Noise changes in every picture, so that each costs what a camera's costs
# to decode.
# make OUT SIZE RATE SECONDS SOUND FORMAT [ENCODER OPTIONS...]
make() {
    local out=$recordings/$1 size=$2 rate=$3 seconds=$4 sound=$5 format=$6
    shift 6
    [ -s "$out" ] && return 0
    local audio=()
    [ "$sound" = yes ] && audio=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -c:a aac -b:a 64k)
    echo "making $(basename "$out")" >&2
    nice ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$seconds" \
        "${audio[@]}" -vf "noise=alls=20:allf=t+u" -pix_fmt yuv420p "$@" -t "$seconds" -f "$format" "$out.tmp"
    mv "$out.tmp" "$out"
}

if [ -z "${BENCH_CLOCK_IN_XVFB:-}" ]; then
    mkdir -p "$recordings"
    # No key pictures but those of the interval: x264 adds others where the
    # noise looks like a change of scene.
    x264=(-c:v libx264 -preset veryfast -bf 0 -sc_threshold 0 -b:v 2M -maxrate 2M -bufsize 2M -g 250)
    make k10-360p25-60s.mp4 640x360 25 60 no mp4 "${x264[@]}"
    make k10-360p25-sound-60s.mp4 640x360 25 60 yes mp4 "${x264[@]}"
    make k25-360p10-100s.mp4 640x360 10 100 no mp4 "${x264[@]}"
    make k25-360p10-sound-100s.mp4 640x360 10 100 yes mp4 "${x264[@]}"
    # Too heavy for a full decode at 8 times here: key pictures only.
    x264hd=(-c:v libx264 -preset veryfast -bf 0 -sc_threshold 0 -b:v 8M -maxrate 8M -bufsize 8M -g 250)
    make k10-1080p25-sound-60s.mp4 1920x1080 25 60 yes mp4 "${x264hd[@]}"
    make k25-1080p10-100s.mp4 1920x1080 10 100 no mp4 "${x264hd[@]}"
    # Transport streams allow breaks in their clock, which mpv takes a
    # jump of 5 s between two pictures for: the port steps from key to key.
    make k10-1080p25-60s.ts 1920x1080 25 60 no mpegts "${x264hd[@]}"
    make k10-1080p25-sound-60s.ts 1920x1080 25 60 yes mpegts "${x264hd[@]}"
    make k25-360p10-sound-100s.ts 640x360 10 100 yes mpegts "${x264[@]}"
    make raw-1080p25-h264-60s.h264 1920x1080 25 60 no h264 -c:v libx264 -preset veryfast -bf 0 -sc_threshold 0 -b:v 8M -g 50
    make raw-720p25-h265-60s.hevc 1280x720 25 60 no hevc \
        -c:v libx265 -preset ultrafast -b:v 4M -x265-params keyint=50:min-keyint=50:scenecut=0:log-level=error
    exec xvfb-run -a -s "-screen 0 1366x768x24 -noreset" env BENCH_CLOCK_IN_XVFB=1 "$0" "$@"
fi

source "$here/bench_common.sh"

# the worst of a results file: its highest value
worst() { sort -g "$results/$1" | tail -1; }

# c step target (empty: from the start)
run() {
    local entry=${CLASSES[$1]} file key target
    file=$recordings/${entry%%|*}
    key=$(cut -d'|' -f2 <<< "$entry")
    target=$3
    measure "c$1.s$2.${target:-start}" "$build/bin/bench_clock" "$file" "$2" "$key" "${target:--1}" "$(first_key "$file")" 2> /dev/null
}

# The first picture's time as mpv counts it, from the file's start: later
# than 0 where a transport stream's sound begins before its pictures.
first_key() {
    ffprobe -v error -show_entries format=start_time:stream=codec_type,start_time -of csv=p=0 "$1" |
        awk -F, '$1 == "video" {v = $2} NF == 1 {f = $1} END {printf "%.6f", (v == "" || f == "") ? 0 : v - f}'
}

for ((round = 1; round <= rounds; ++round)); do
    echo "round $round of $rounds" >&2
    for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
        target=$(cut -d'|' -f3 <<< "${CLASSES[c]}")
        for s in 3 4; do
            run $c $s "$target"
            run $c $s ""
        done
    done
done

given=
[ -n "${K5_PLAYSDK_DECODE_RATE:-}" ] &&
    given=" The full decode's rate was given as $K5_PLAYSDK_DECODE_RATE pictures a second (K5_PLAYSDK_DECODE_RATE), in place of the trial."
cat << EOF
Rounds: $rounds, the worst of them. Lead: the most the played time (GetPlayedTime), the on-screen clock (GetPlayedOSDTime) and the pictures announced to the display callback ran ahead of the clock, in wall seconds (seconds of recording over the speed); keys missing: key pictures after the seek or the start never announced; out of order: the most pictures announced, in a run, earlier than the one before them; end: how much later than (length − target) / speed + 1 s the played time reached the length (negative: earlier).$given

| recording | step | from | lead: played / OSD / picture (s) | keys missing | out of order | end over (ms) |
|---|---|---|---|---|---|---|
EOF
for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
    target=$(cut -d'|' -f3 <<< "${CLASSES[c]}")
    for s in 3 4; do
        for from in "$target" start; do
            n=c$c.s$s.$from
            where=$([ "$from" = start ] && echo "the start" || echo "seek to $((from / 1000)) s")
            echo "| ${CLASSES[c]##*|} | $((1 << s))× | $where | $(worst $n.lead-played) / $(worst $n.lead-osd) / $(worst $n.lead-picture) | $(worst $n.keys-missing) | $(worst $n.out-of-order) | $(worst $n.end-over-ms) |"
        done
    done
done
