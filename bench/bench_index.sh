#!/usr/bin/env bash
# Index time of raw streams per GB against ffprobe -count_packets: one
# minute of 1080p25 from x264 and from x265 (ultrafast), each repeated to
# about a gigabyte, measured with the files in the page cache.
#   bench_index.sh BUILD_DIR [ROUNDS]
set -euo pipefail
usage="usage: bench_index.sh BUILD_DIR [ROUNDS]"
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-5}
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
gigabyte() { # MINUTE OUT
    [ -s "$2" ] && return
    local copies=$(( 1000000000 / $(stat -c %s "$1") + 1 ))
    for _ in $(seq "$copies"); do cat "$1"; done > "$2.tmp"
    mv "$2.tmp" "$2"
}
minute "$dir/minute-x264.264" libx264 -f h264
minute "$dir/minute-x265.265" libx265 -x265-params log-level=error -f hevc
gigabyte "$dir/minute-x264.264" "$dir/gigabyte-x264.264"
gigabyte "$dir/minute-x265.265" "$dir/gigabyte-x265.265"
"$build/bin/bench_index" "$rounds" "$dir/minute-x264.264" "$dir/minute-x265.265" \
    "$dir/gigabyte-x264.264" "$dir/gigabyte-x265.265"
