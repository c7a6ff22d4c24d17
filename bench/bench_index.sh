#!/usr/bin/env bash
# The raw-stream index, three ways.
#
# The exact count per GB against ffprobe -count_packets: one minute of
# 1080p25 from x264 and from x265 (ultrafast), each repeated to about a
# gigabyte, measured with the files in the page cache.
#
# The first length of a raw stream, from its samples, against the exact
# count, on six classes of stream and the 30-minute one below.
#
# Opening long recordings, cold: one minute of 1080p25 from x264
# (ultrafast, a key every 50 pictures, no sound) repeated to GIGABYTES,
# the same pictures remuxed to MPEG-TS and MP4, an MPEG-TS export of 12
# minutes of it with a 20-minute gap, a recorder's frame-dated export
# (libavformat's "dhav") of the same with a gap, and a 50 GB raw stream
# (its first and last minutes written, the rest a hole). Each is opened
# through the C interface with its pages dropped from the page cache; as
# root, reads are held to 125 MB/s by a blkio cgroup, as from a USB disk.
#   bench_index.sh BUILD_DIR [ROUNDS] [GIGABYTES]
set -euo pipefail
usage="usage: bench_index.sh BUILD_DIR [ROUNDS] [GIGABYTES]"
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-5}
gigabytes=${3:-3}
dir=$build/bench-recordings
mkdir -p "$dir"
source="testsrc2=size=1920x1080:rate=25:duration=60"
minute() { # OUT ENCODER [OPTIONS...]
    local out=$1 encoder=$2
    shift 2
    [ -s "$out" ] && return
    nice -n 10 ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$source" \
        -c:v "$encoder" -preset ultrafast -pix_fmt yuv420p "$@" "$out.tmp"
    mv "$out.tmp" "$out"
}
repeat() { # MINUTE OUT BYTES
    [ -s "$2" ] && return
    local copies=$(( $3 / $(stat -c %s "$1") + 1 ))
    for _ in $(seq "$copies"); do cat "$1"; done > "$2.tmp"
    mv "$2.tmp" "$2"
}
remux() { # RAW OUT
    [ -s "$2" ] && return
    nice -n 10 ffmpeg -hide_banner -loglevel error -y -framerate 25 -i "$1" -c copy "${2%.*}.tmp.${2##*.}"
    mv "${2%.*}.tmp.${2##*.}" "$2"
}
minute "$dir/minute-x264.264" libx264 -f h264
minute "$dir/minute-x265.265" libx265 -x265-params log-level=error -f hevc
repeat "$dir/minute-x264.264" "$dir/gigabyte-x264.264" 1000000000
repeat "$dir/minute-x265.265" "$dir/gigabyte-x265.265" 1000000000

minute "$dir/minute-x264-g50.264" libx264 -g 50 -f h264
repeat "$dir/minute-x264-g50.264" "$dir/day-x264.264" $(( gigabytes * 1000000000 ))
remux "$dir/day-x264.264" "$dir/day-x264.ts"
remux "$dir/day-x264.264" "$dir/day-x264.mp4"
# A recorder's export with a gap: six minutes, 20 minutes of nothing, six more.
if [ ! -s "$dir/gap-x264.ts" ]; then
    ffmpeg -hide_banner -loglevel error -y -i "$dir/day-x264.ts" -t 360 -c copy "$dir/gap-first.tmp.ts"
    ffmpeg -hide_banner -loglevel error -y -i "$dir/day-x264.ts" -t 360 -c copy -output_ts_offset 1560 \
        "$dir/gap-second.tmp.ts"
    cat "$dir/gap-first.tmp.ts" "$dir/gap-second.tmp.ts" > "$dir/gap-x264.tmp.ts"
    rm "$dir/gap-first.tmp.ts" "$dir/gap-second.tmp.ts"
    mv "$dir/gap-x264.tmp.ts" "$dir/gap-x264.ts"
fi
# A recorder's frame-dated export of the same pictures: twelve minutes, the
# dates jumping 20 minutes ahead 6 min 0.52 s in, inside a second.
minute "$dir/minute-x264-g50-aud.264" libx264 -g 50 -bsf:v h264_metadata=aud=insert -f h264
if [ ! -s "$dir/gap-x264.dav" ]; then
    "$build/bin/bench_index" dhav "$dir/minute-x264-g50-aud.264" 12 9013 1200 "$dir/gap-x264.tmp.dav"
    mv "$dir/gap-x264.tmp.dav" "$dir/gap-x264.dav"
fi
if [ ! -s "$dir/hole-50GB.264" ]; then
    cat "$dir/minute-x264-g50.264" > "$dir/hole-50GB.264.tmp"
    truncate -s 50G "$dir/hole-50GB.264.tmp"
    dd if="$dir/minute-x264-g50.264" of="$dir/hole-50GB.264.tmp" bs=1M conv=notrunc status=none \
        seek=$(( 50 * 1024 - $(stat -c %s "$dir/minute-x264-g50.264") / 1048576 - 1 ))
    mv "$dir/hole-50GB.264.tmp" "$dir/hole-50GB.264"
fi

# The first length against the count, on streams as cameras and x264
# write them: noise over a test picture, repeated where the minute is
# short of the 12 MB below which a stream is counted whole.
stream() { # OUT SIZE SECONDS COPIES FORMAT ENCODER OPTIONS...
    local out=$1 size=$2 seconds=$3 copies=$4 format=$5
    shift 5
    [ -s "$out" ] && return
    nice -n 10 ffmpeg -hide_banner -loglevel error -nostdin -y \
        -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds,noise=alls=12:allf=t" \
        -pix_fmt yuv420p "$@" -f "$format" "$out.once"
    for _ in $(seq "$copies"); do cat "$out.once"; done > "$out.tmp"
    rm "$out.once"
    mv "$out.tmp" "$out"
}
stream "$dir/est-1080p-x264-8M-k2.264" 1920x1080 60 1 h264 \
    -c:v libx264 -preset veryfast -b:v 8M -g 50 -sc_threshold 0
stream "$dir/est-720p-x264-4M-k10-scenecut.264" 1280x720 60 1 h264 -c:v libx264 -preset veryfast -b:v 4M -g 250
stream "$dir/est-720p-x265-2M-k4.265" 1280x720 40 3 hevc \
    -c:v libx265 -preset ultrafast -b:v 2M -x265-params keyint=100:scenecut=0:log-level=error
stream "$dir/est-360p-x264-heavykeys-k2.264" 640x360 16 4 h264 \
    -c:v libx264 -preset ultrafast -g 50 -x264-params qp=26:ipratio=6:scenecut=0
stream "$dir/est-360p-x264-k1.264" 640x360 20 10 h264 -c:v libx264 -preset veryfast -g 25
stream "$dir/est-360p-x264-intrarefresh.264" 640x360 30 5 h264 \
    -c:v libx264 -preset veryfast -x264-params intra-refresh=1:keyint=50

echo "== first length against the count"
"$build/bin/bench_index" estimate "$dir"/est-*.26? "$dir/day-x264.264"

echo "== exact count, files in the page cache"
"$build/bin/bench_index" scan "$rounds" "$dir/minute-x264.264" "$dir/minute-x265.265" \
    "$dir/gigabyte-x264.264" "$dir/gigabyte-x265.265"

# The benchmark's own cache folder, empty: the first open counts.
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${group:-}" ] && rmdir "$group" 2>/dev/null; true' EXIT
export XDG_CACHE_HOME=$work/cache HOME=$work TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

throttled() { "$@"; }
device=$(stat -c '%Hd:%Ld' "$dir/day-x264.264")
blkio=/sys/fs/cgroup/blkio
if [ "$(id -u)" = 0 ] && [ -w "$blkio" ]; then
    group=$blkio/k5-bench-index-$$
    if mkdir "$group" && echo "$device 125000000" > "$group/blkio.throttle.read_bps_device"; then
        echo "== reads held to 125 MB/s on $device"
        throttled() { sh -c 'echo $$ > "$0/cgroup.procs" && exec "$@"' "$group" "$@"; }
    else
        echo "== reads not held: the cgroup could not be made"
    fi
else
    echo "== reads not held: not root, or no blkio cgroup (v1)"
fi

echo "== opening, cold"
throttled "$build/bin/bench_index" open "$dir/day-x264.264" "$dir/day-x264.ts" "$dir/gap-x264.ts" "$dir/gap-x264.dav" \
    "$dir/day-x264.mp4" "$dir/hole-50GB.264"

echo "== first picture, cold, play port"
for file in "$dir/day-x264.264" "$dir/hole-50GB.264"; do
    # The player's own libraries come from the system's disk, not the
    # recordings': a first run, not held, brings back those the reading of
    # gigabytes above pushed out of the page cache.
    xvfb-run -a -s "-screen 0 1366x768x24 -noreset" "$build/bin/bench_first_picture" 1 "$dir/minute-x265.265" \
        > /dev/null 2>&1
    rm -rf "$XDG_CACHE_HOME"
    dd if="$file" iflag=nocache count=0 status=none
    echo "$(basename "$file"):"
    throttled xvfb-run -a -s "-screen 0 1366x768x24 -noreset" "$build/bin/bench_first_picture" 1 "$file"
done
