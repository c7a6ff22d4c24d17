#!/usr/bin/env bash
# The top speed steps on recordings as cameras write them, whose full decode
# is slower than 16 times on this machine or close to it: for each, ffmpeg's
# full decoding speed, bare mpv at 16x with its own defaults and with the
# component's options plus key pictures only, and the component
# (bench_playback, the C interface only) at 16x and 8x; then 4K H.265 at 1x,
# the component against bare mpv with its options, for CPU and dropped
# pictures. In turns in one Xvfb, in windows of the same size; prints tables
# of the medians over the rounds, with the range.
#   bench/bench_fastplay.sh BUILD_DIR [ROUNDS]
set -euo pipefail

# Bare mpv as it comes: only what the comparison needs.
MPV_DEFAULTS=(--ao=null --af=scaletempo)

usage="usage: bench_fastplay.sh BUILD_DIR [ROUNDS]"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-3}
width=1276
height=650
seconds_at_1x=10
recordings=$build/bench-recordings
seconds=60

# file|what the table calls it
CLASSES=(
    "c1-1080p25-h264-${seconds}s.mp4|1080p25 H.264, x264 veryfast, 8 Mb/s, no B, MP4"
    "c2-2160p15-h265-${seconds}s.mp4|2160p15 H.265, x265 ultrafast, 12 Mb/s, MP4"
    "c3-2880x1616p15-h265-${seconds}s.ts|2880×1616 15/s H.265, x265 ultrafast, 10 Mb/s, MPEG-TS"
    "c4-1080p25-h264-b-${seconds}s.ts|1080p25 H.264 with B, x264 veryfast, 4 Mb/s, MPEG-TS"
    "c4-1080p25-h264-b-frag-${seconds}s.mp4|the same, fragmented MP4"
)
# The one played at 1x.
heavy=c2-2160p15-h265-${seconds}s.mp4

FONT=/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf
ORIGIN=1463061807   # the test set's clock origin, 2016-05-12 14:03:27 UTC

# Noise changes in every picture, so that each costs what a camera's costs
# to decode and the decoder, not the file, sets the pace. The clock is burned
# in as in the test set.
# make OUT SIZE RATE [ENCODER AND CONTAINER OPTIONS...]
make() {
    local out=$recordings/$1 size=$2 rate=$3
    shift 3
    [ -s "$out" ] && return 0
    local clock="drawtext=fontfile=$FONT:fontsize=h/16:fontcolor=white:box=1:boxcolor=black@0.6:x=w/40:y=h-th-h/30"
    clock+=":text='%{pts\\:localtime\\:$ORIGIN\\:%Y-%m-%d %H\\\\\\:%M\\\\\\:%S}'"
    echo "making $(basename "$out")" >&2
    nice ffmpeg -hide_banner -loglevel error -nostdin -y \
        -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -vf "noise=alls=20:allf=t+u,$clock" -pix_fmt yuv420p \
        -metadata "creation_time=$(date -u -d "@$ORIGIN" +%Y-%m-%dT%H:%M:%S.000000Z)" \
        "$@" -t "$seconds" "$out.tmp"
    mv "$out.tmp" "$out"
}

if [ -z "${BENCH_FASTPLAY_IN_XVFB:-}" ]; then
    mkdir -p "$recordings"
    # A key picture every 2 s in all of them, and no more: x264 puts in
    # others where the noise looks like a change of scene, and each would be
    # one more picture to decode at the top steps. 4K x265 takes about twice its
    # length to encode here.
    make c1-1080p25-h264-${seconds}s.mp4 1920x1080 25 \
        -c:v libx264 -preset veryfast -bf 0 -g 50 -sc_threshold 0 -b:v 8M -maxrate 8M -bufsize 8M -c:a aac -b:a 96k -f mp4
    make c2-2160p15-h265-${seconds}s.mp4 3840x2160 15 \
        -c:v libx265 -preset ultrafast -b:v 12M -x265-params keyint=30:min-keyint=30:log-level=error -tag:v hvc1 \
        -c:a aac -ar 16000 -ac 1 -b:a 32k -f mp4
    make c3-2880x1616p15-h265-${seconds}s.ts 2880x1616 15 \
        -c:v libx265 -preset ultrafast -b:v 10M -x265-params keyint=30:min-keyint=30:log-level=error \
        -c:a mp2 -b:a 128k -f mpegts
    make c4-1080p25-h264-b-${seconds}s.ts 1920x1080 25 \
        -c:v libx264 -preset veryfast -bf 3 -g 50 -sc_threshold 0 -b:v 4M -maxrate 4M -bufsize 4M -c:a aac -b:a 96k -f mpegts
    # The same pictures and sound, only the container differs.
    if [ ! -s "$recordings/c4-1080p25-h264-b-frag-${seconds}s.mp4" ]; then
        ffmpeg -hide_banner -loglevel error -nostdin -y -i "$recordings/c4-1080p25-h264-b-${seconds}s.ts" -c copy -bsf:a aac_adtstoasc \
            -movflags frag_keyframe+empty_moov -f mp4 "$recordings/c4-1080p25-h264-b-frag-${seconds}s.mp4.tmp"
        mv "$recordings/c4-1080p25-h264-b-frag-${seconds}s.mp4.tmp" "$recordings/c4-1080p25-h264-b-frag-${seconds}s.mp4"
    fi
    exec xvfb-run -a -s "-screen 0 1366x768x24 -noreset" env BENCH_FASTPLAY_IN_XVFB=1 "$0" "$@"
fi

source "$here/bench_common.sh"
# What the component ends up with at 16x where the full decode cannot keep
# up, from the component.
mapfile -t MPV_OPTIONS_KEYS < <("$build/bin/bench_mpv_options" keys)

component=$build/bin/bench_playback

duration_of() { ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1"; }
rate_of() {
    ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate -of default=nw=1:nk=1 "$1" \
        | awk -F/ '{ printf "%.3f\n", $1 / $2 }'
}

# CPU from the first picture on, for seconds_at_1x of wall time, sampled
# from outside in the same way for both.
steady_cpu() {
    local name=$1 log=$2 pid=$3
    wait_for "$log" "$4" "$pid" || { echo "$name: no picture" >&2; cat "$log" >&2; exit 1; }
    local ticks=$(cpu_ticks "$pid") start=$EPOCHREALTIME
    sleep "$seconds_at_1x"
    local ticks_end=$(cpu_ticks "$pid") end=$EPOCHREALTIME
    wait "$pid" || { echo "$name failed" >&2; cat "$log" >&2; exit 1; }
    awk -v t=$((ticks_end - ticks)) -v hz="$tick" -v a="$start" -v b="$end" \
        'BEGIN { printf "cpu10 %.2f\n", t / hz / (b - a) * 10 }'
}

# The pictures the recording holds from the first picture announced to the
# last, against the callbacks: those missing never reached the output. A
# callback follows mpv's time-pos, which moves on for a picture that the
# output then drops as late: those drops are read from mpv's status line.
component_1x() { # FILE
    local log=$work/component1.log rate
    rate=$(rate_of "$1")
    K5_PLAYSDK_DEBUG=all=no,statusline=status "$component" "$1" 0 $((seconds_at_1x + 1)) > "$log" 2> "$log.mpv" &
    steady_cpu component "$log" $! '^first-picture-ms'
    awk -v rate="$rate" '
        $1 == "stopped-ms" || $1 == "end-ms" { shown = $8 }
        $1 == "picture-times-ms" { held = int(($3 - $2) / 1000 * rate + 0.5) + 1 }
        END { printf "shown %d\nheld %d\ndropped %d\n", shown, held, held - shown }' "$log"
    # mpv's status line, through the component's debug switch, names the
    # pictures its output dropped, and after a slash those of the decoder,
    # once there are any.
    tr '\r' '\n' < "$log.mpv" | awk '
        { for (i = 1; i < NF; ++i) if ($i == "Dropped:") { split($(i + 1), d, "/"); vo = d[1]; decoder = d[2] } }
        END { printf "dropped_vo %d\ndropped_decoder %d\n", vo, decoder }'
}

# mpv counts what its output and its decoder dropped; its status line shows
# both, and the position, at the end.
mpv_1x() { # FILE
    local log=$work/mpv1.log
    "${mpv_command[@]}" "${MPV_OPTIONS[@]}" --length=$((seconds_at_1x + 1)) \
        --msg-level=all=warn,cplayer=v,statusline=status \
        --term-status-msg='status ${=time-pos} ${=frame-drop-count} ${=decoder-frame-drop-count}' \
        "$1" > "$log" 2>&1 &
    steady_cpu mpv "$log" $! "$first_frame"
    tr '\r' '\n' < "$log" | sed 's/\x1b\[K//g' | tr -d '[]' | awk '
        $2 == "status" { vo = $4; decoder = $5 }
        END { printf "dropped %d\ndropped_vo %d\ndropped_decoder %d\n", vo + decoder, vo, decoder }'
}

# played seconds per wall second from the first picture to the end, and
# the most the picture lagged behind the sound
mpv_fast() { # FILE OPTION...
    local file=$1 log=$work/mpv16.log
    shift
    "${mpv_command[@]}" "$@" --speed=16 --msg-level=all=warn,cplayer=v,statusline=status \
        --term-status-msg='status ${=time-pos} ${=avsync}' "$file" > "$log" 2>&1 \
        || { echo "mpv at 16x failed" >&2; cat "$log" >&2; exit 1; }
    tr '\r' '\n' < "$log" | sed 's/\x1b\[K//g' | tr -d '[]' | awk -v f="$first_frame" '
        index($0, f) { first = $1 }
        $2 == "status" { position = $3; if ($4 > lag) lag = $4 }
        /EOF code/ { end = $1 }
        END { printf "speed %.2f\nwhole %.2f\nlag %.2f\nstart %d\n", position / (end - first), position / end, lag, first * 1000 }'
}

# The component's first callback comes as mpv sets the position to 0,
# before the first picture is decoded; the second, one key picture later, is
# the first after playback started. The last comes with the end, where mpv's
# position jumps to the end of the sound. Speed and pictures per second are
# taken between those two, over steady play; "whole" is the length over the
# wall time from OpenFile to the end, and "start" the wall time from
# OpenFile to the second callback. Stills are the longest wall time between
# two callbacks after the first. The lag is the most the picture was behind
# the sound.
component_fast() { # FILE STEP
    local log=$work/component$2.log
    # mpv's status line, shown through the component's debug switch, gives
    # its avsync as "A-V".
    K5_PLAYSDK_DEBUG=all=no,statusline=status "$component" "$1" "$2" > "$log" 2> "$log.mpv" \
        || { echo "component at step $2 failed" >&2; cat "$log" "$log.mpv" >&2; exit 1; }
    tr '\r' '\n' < "$log.mpv" | awk '{ for (i = 1; i < NF; ++i) if ($i == "A-V:" && $(i + 1) > lag) lag = $(i + 1) }
                                    END { printf "lag %.2f\n", lag }'
    awk '$1 == "end-ms" { end = $2; length_s = $6 }
         $1 == "callbacks" {
             for (i = 2; i <= NF; ++i) { split($i, t, ":"); wall[i - 1] = t[1]; picture[i - 1] = t[2] }
             n = NF - 1
         }
         END {
             if (n < 4) { print "too few callbacks" > "/dev/stderr"; exit 1 }
             for (i = 3; i <= n; ++i) if (wall[i] - wall[i - 1] > still) still = wall[i] - wall[i - 1]
             span = (wall[n - 1] - wall[2]) / 1000
             printf "speed %.2f\nwhole %.2f\n", (picture[n - 1] - picture[2]) / 1000 / span, length_s / (end / 1000)
             printf "pictures %.2f\nstill %d\nstart %d\n", (n - 3) / span, still, wall[2]
         }' "$log"
}

ffmpeg_speed() { # FILE
    local duration
    duration=$(duration_of "$1")
    ffmpeg -hide_banner -nostdin -benchmark -i "$1" -an -f null - 2>&1 \
        | awk -v duration="$duration" '/^bench:.*rtime=/ { sub("rtime=", "", $4); sub("s$", "", $4); printf "speed %.2f\n", duration / $4 }'
}

vo=$(component_vo "$recordings/$heavy")
[ -n "$vo" ] || { echo "the component's video output cannot be read from its log" >&2; exit 1; }
mpv_command=(mpv --no-config --no-input-terminal --msg-time --geometry=${width}x$height --vo="$vo")
# one of the five measurements of recording c
step() { # c s
    local file=$recordings/${CLASSES[$1]%%|*}
    case $2 in
        0) measure "ffmpeg$1" ffmpeg_speed "$file" ;;
        1) measure "defaults$1" mpv_fast "$file" "${MPV_DEFAULTS[@]}" ;;
        2) measure "keys$1" mpv_fast "$file" "${MPV_OPTIONS[@]}" "${MPV_OPTIONS_KEYS[@]}" ;;
        3) measure "component16_$1" component_fast "$file" 4 ;;
        4) measure "component8_$1" component_fast "$file" 3 ;;
    esac
}

for ((round = 1; round <= rounds; ++round)); do
    echo "round $round of $rounds" >&2
    for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
        if ((round % 2)); then
            for s in 0 1 2 3 4; do step $c $s; done
        else
            for s in 4 3 2 1 0; do step $c $s; done
        fi
    done
    if ((round % 2)); then
        measure component1x component_1x "$recordings/$heavy"; measure mpv1x mpv_1x "$recordings/$heavy"
    else
        measure mpv1x mpv_1x "$recordings/$heavy"; measure component1x component_1x "$recordings/$heavy"
    fi
done

cat << EOF
$seconds s each, a key picture every 2 s, window ${width}×$height, video output $vo, rounds: $rounds; median (min–max)

Speed at 16× (played s per wall s; bare mpv from its first picture to the end, the component from its first picture after start-up to its last before the end), against the full decode:

| recording (encoder) | ffmpeg full decode | bare mpv, its defaults | bare mpv, component's options + key pictures only | component |
|---|---|---|---|---|
EOF
for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
    echo "| ${CLASSES[c]#*|} | $(figure ffmpeg$c.speed) | $(figure defaults$c.speed) | $(figure keys$c.speed) | $(figure component16_$c.speed) |"
done
cat << EOF

The same at 16×, start-up included: length over the wall time from the start of the mpv process, or from the component's \`OpenFile\`, to the end; and the start-up itself, to bare mpv's first picture shown, or to the component's second display callback (its first comes as mpv sets the position to 0, before the first picture is decoded).

| recording (encoder) | bare mpv, component's options + key pictures only | component | start-up (ms): bare mpv | start-up (ms): component |
|---|---|---|---|---|
EOF
for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
    echo "| ${CLASSES[c]#*|} | $(figure keys$c.whole) | $(figure component16_$c.whole) | $(figure keys$c.start) | $(figure component16_$c.start) |"
done
cat << EOF

The component at the two top steps, after start-up (pictures: display callbacks per wall second; still: the longest wall time between two callbacks):

| recording (encoder) | 16×: speed | 16×: pictures per s | 16×: longest still (ms) | 8×: speed | 8×: pictures per s | 8×: longest still (ms) |
|---|---|---|---|---|---|---|
EOF
for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
    echo "| ${CLASSES[c]#*|} | $(figure component16_$c.speed) | $(figure component16_$c.pictures) | $(figure component16_$c.still) | $(figure component8_$c.speed) | $(figure component8_$c.pictures) | $(figure component8_$c.still) |"
done
cat << EOF

Picture behind sound, most (s): mpv's \`avsync\`, from its status line (the component's through its debug switch, \`K5_PLAYSDK_DEBUG=all=no,statusline=status\`):

| recording (encoder) | bare mpv at 16×, its defaults | bare mpv at 16×, component's options + key pictures only | component at 16× | component at 8× |
|---|---|---|---|---|
EOF
for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
    echo "| ${CLASSES[c]#*|} | $(figure defaults$c.lag) | $(figure keys$c.lag) | $(figure component16_$c.lag) | $(figure component8_$c.lag) |"
done
for ((c = 0; c < ${#CLASSES[@]}; ++c)); do
    [ "${CLASSES[c]%%|*}" = "$heavy" ] && heavy_name=${CLASSES[c]#*|}
done
cat << EOF

At 1×, $heavy_name, ${seconds_at_1x} s of wall time from the first picture:

| figure | component | bare mpv, component's options |
|---|---|---|
| CPU s per 10 s | $(figure component1x.cpu10) | $(figure mpv1x.cpu10) |
| dropped pictures | $(figure component1x.dropped) (callbacks short of the pictures held) | $(figure mpv1x.dropped) (\`frame-drop-count\` + \`decoder-frame-drop-count\`) |
| dropped by the output / by the decoder (mpv's status line) | $(figure component1x.dropped_vo) / $(figure component1x.dropped_decoder) | $(figure mpv1x.dropped_vo) / $(figure mpv1x.dropped_decoder) |
| callbacks / pictures held from the first to the last announced | $(figure component1x.shown) / $(figure component1x.held) | |
EOF
