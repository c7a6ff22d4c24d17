#!/usr/bin/env bash
# The estimate of the full decode that the component makes as playback
# starts (a trial on the first pictures, bench_decode_trial), beside
# ffmpeg's full decode of the whole recording (ffmpeg -benchmark, frames over
# real time), in pictures a second, on light footage and on the test set's
# heavy recordings. The component decodes every picture at 8 and 16 times
# where the estimate has a quarter to spare over 8 or 16 times the rate.
#   bench/bench_decode_trial.sh BUILD_DIR [ROUNDS]
set -euo pipefail
usage="usage: bench_decode_trial.sh BUILD_DIR [ROUNDS]"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-5}
recordings=$build/bench-recordings
seconds=30
mkdir -p "$recordings"
"$here/../tests/recordings/make_recordings.sh" "$build/recordings" > /dev/null

# make OUT SIZE [ENCODER OPTIONS...]: testsrc2 with noise at 25/s, 2-s groups, AAC.
make() {
    local out=$recordings/$1 size=$2
    shift 2
    [ -s "$out" ] && return 0
    nice ffmpeg -hide_banner -loglevel error -nostdin -y \
        -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -vf "noise=alls=20:allf=t+u" -pix_fmt yuv420p -c:v libx264 -g 50 -sc_threshold 0 "$@" \
        -c:a aac -b:a 96k -t "$seconds" "$out.tmp.mp4"
    mv "$out.tmp.mp4" "$out"
}
make l1-360p25-veryfast.mp4 640x360 -preset veryfast
make l2-720p25-veryfast.mp4 1280x720 -preset veryfast
make l3-1080p25-ultrafast.mp4 1920x1080 -preset ultrafast

# file|what the table calls it
classes=(
    "$recordings/l1-360p25-veryfast.mp4|640×360 25/s H.264, x264 veryfast, 2-s groups, sound"
    "$recordings/l2-720p25-veryfast.mp4|1280×720 25/s H.264, x264 veryfast, 2-s groups, sound"
    "$recordings/l3-1080p25-ultrafast.mp4|1920×1080 25/s H.264, x264 ultrafast, 2-s groups, sound"
    "$build/recordings/hd1080.k5|1920×1080 25/s H.264 8 Mb/s with noise, x264 ultrafast, sound"
    "$build/recordings/bframes.k5|1920×1080 25/s H.264 with B, x264 veryfast, 2-s groups, sound"
    "$build/recordings/uhd.k5|3840×2160 15/s H.265, x265 ultrafast, 1-s groups, sound"
)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ffmpeg_rate() { # FILE: pictures a second of ffmpeg's full decode
    ffmpeg -hide_banner -nostdin -benchmark -i "$1" -an -f null - 2>&1 | tr "\r" "\n" \
        | awk '/^frame=/ { for (i = 1; i <= NF; ++i) if ($i ~ /^frame=/) { sub("frame=", "", $i); f = $i; if (f == "") f = $(i + 1) } }
               /bench: utime/ { for (i = 1; i <= NF; ++i) if ($i ~ /^rtime=/) { sub("rtime=", "", $i); sub("s", "", $i); r = $i } }
               END { printf "%.1f\n", f / r }'
}

printf '| recording | trial at Play (median, range) | ffmpeg full decode (median, range) | trial / ffmpeg |\n|---|---|---|---|\n'
for class in "${classes[@]}"; do
    file=${class%%|*} name=${class#*|}
    trial=$("$build/bin/bench_decode_trial" "$file" "$rounds")
    full=$(for _ in $(seq "$rounds"); do ffmpeg_rate "$file"; done)
    t=$(median <<< "$trial") f=$(median <<< "$full")
    printf '| %s | %s (%s–%s) | %s (%s–%s) | %.2f |\n' "$name" "$t" "$(sort -g <<< "$trial" | head -1)" \
        "$(sort -g <<< "$trial" | tail -1)" "$f" "$(sort -g <<< "$full" | head -1)" "$(sort -g <<< "$full" | tail -1)" \
        "$(awk -v a="$t" -v b="$f" 'BEGIN { print a / b }')"
done
