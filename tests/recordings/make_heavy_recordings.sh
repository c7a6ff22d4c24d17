#!/usr/bin/env bash
# Recordings encoded as cameras encode them, costly to decode: 4K H.265 and
# 1080p H.264 with B-pictures, both grainy and with sound. 4K takes the
# better part of a minute to encode on two cores, so they are made once and
# kept, and made again only when this script changes.
# Each picture shows its number in the blocks of counter.k5, scaled to its
# width, on a black band across the top half.
#   make_heavy_recordings.sh DIR
set -euo pipefail

ORIGIN=1463061807   # 2016-05-12 14:03:27 UTC
dir=${1:?usage: make_heavy_recordings.sh DIR}
stamp=$(md5sum < "${BASH_SOURCE[0]}")
mkdir -p "$dir"
cd "$dir"
[ "$(cat .complete-heavy 2> /dev/null)" = "$stamp" ] && exit 0

counter="drawbox=x=0:y=ih*3/16:w=iw:h=ih/8:color=black:t=fill"
for bit in 0 1 2 3 4 5 6 7 8 9; do
    counter+=",drawbox=x=iw*$bit/10:y=ih*3/16:w=iw/10:h=ih/8:color=white:t=fill"
    counter+=":enable='mod(floor(n/$((1 << (9 - bit)))),2)'"
done
creation=$(date -u -d "@$ORIGIN" +%Y-%m-%dT%H:%M:%S.000000Z)

# heavy OUT SIZE RATE SOUND_RATE [ENCODER OPTIONS...]
heavy() {
    local out=$1 size=$2 rate=$3 sound=$4
    shift 4
    nice ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=8" \
        -f lavfi -i "sine=frequency=440:sample_rate=$sound:duration=8" \
        -vf "noise=alls=20:allf=t+u,$counter" -pix_fmt yuv420p "$@" -c:a aac -ac 1 \
        -metadata "creation_time=$creation" -f mp4 "$out.tmp"
    mv "$out.tmp" "$out"
}
# 15 pictures a second, a key picture a second.
heavy uhd.k5 3840x2160 15 16000 -c:v libx265 -preset ultrafast -x265-params keyint=15:min-keyint=15:log-level=error
# The same pictures as a raw stream, as a camera's stream is recorded.
ffmpeg -hide_banner -loglevel error -y -i uhd.k5 -map 0:v -c copy -f hevc uhdraw.k5.tmp
mv uhdraw.k5.tmp uhdraw.k5
# 25 pictures a second, a key picture every two seconds, B-pictures, CABAC
# and deblocking.
heavy bframes.k5 1920x1080 25 48000 -c:v libx264 -preset veryfast -g 50 -bf 3 -b:v 8M -maxrate 8M -bufsize 8M
echo "$stamp" > .complete-heavy
