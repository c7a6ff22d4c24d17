#!/usr/bin/env bash
# Makes the recordings that the tests play: test pictures with the on-screen
# clock burned in from the same origin as the container's creation_time.
#   make_recordings.sh DIR            the test set
#   make_recordings.sh --demo FILE    one minute of demo recording
set -euo pipefail

FONT=/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf
ORIGIN=1463061807   # 2016-05-12 14:03:27 UTC

# recording OUT SIZE SECONDS VCODEC AUDIO(yes|no) CREATION(yes|no) [EXTRA VIDEO FILTERS] [SOURCE] [VIDEO BITRATE] [RATE]
recording() {
    local out=$1 size=$2 seconds=$3 vcodec=$4 audio=$5 creation=$6 extra=${7:-} source=${8:-testsrc2} bitrate=${9:-} rate=${10:-25}
    local clock="drawtext=fontfile=$FONT:fontsize=h/16:fontcolor=white:box=1:boxcolor=black@0.6:x=w/40:y=h-th-h/30"
    clock+=":text='%{pts\\:localtime\\:$ORIGIN\\:%Y-%m-%d %H\\\\\\:%M\\\\\\:%S}'"
    local filters="$clock"
    [ -n "$extra" ] && filters="$extra,$clock"
    local input="size=$size:rate=$rate:duration=$seconds"
    if [[ $source == *=* ]]; then input="$source:$input"; else input="$source=$input"; fi
    local args=(-hide_banner -loglevel error -y -f lavfi -i "$input")
    if [ "$audio" = yes ]; then
        args+=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -c:a aac -b:a 96k)
    fi
    args+=(-vf "$filters" -c:v "$vcodec")
    [ -n "$bitrate" ] && args+=(-b:v "$bitrate" -maxrate "$bitrate" -bufsize "$bitrate")
    case $vcodec in
        libx264) args+=(-preset ultrafast -pix_fmt yuv420p) ;;
        mpeg4) args+=(-q:v 4) ;;
    esac
    [ "$creation" = yes ] && args+=(-metadata "creation_time=$(date -u -d "@$ORIGIN" +%Y-%m-%dT%H:%M:%S.000000Z)")
    ffmpeg "${args[@]}" -t "$seconds" "$out"
}

mp4() { local out=$1; shift; recording "$out.tmp.mp4" "$@"; mv "$out.tmp.mp4" "$out"; }
mkv() { local out=$1; shift; recording "$out.tmp.mkv" "$@"; mv "$out.tmp.mkv" "$out"; }
ts()  { local out=$1; shift; recording "$out.tmp.ts" "$@"; mv "$out.tmp.ts" "$out"; }

if [ "${1:-}" = --demo ]; then
    mp4 "$2" 1280x720 60 libx264 yes yes
    exit 0
fi

dir=${1:?usage: make_recordings.sh DIR | --demo FILE}
# Made again whenever this script changes.
stamp=$(md5sum < "${BASH_SOURCE[0]}")
mkdir -p "$dir"
cd "$dir"
[ "$(cat .complete 2> /dev/null)" = "$stamp" ] && exit 0

mp4 hd.k5 1280x720 6 libx264 yes yes
mp4 long.k5 320x240 40 libx264 yes yes
mkv cif.k5 352x288 5 mpeg4 no yes
mp4 anamorphic.k5 720x576 4 libx264 yes yes setsar=16/15
ts noclock.k5 640x360 4 libx264 yes no
touch -d "@$((ORIGIN + 4))" noclock.k5
mp4 quadrants.k5 640x480 4 libx264 no yes \
    "drawbox=x=320:y=0:w=320:h=240:color=0x00ff00:t=fill,drawbox=x=0:y=240:w=320:h=240:color=0x0000ff:t=fill,drawbox=x=320:y=240:w=320:h=240:color=0xffff00:t=fill" \
    "color=color=0xff0000"
# Longer than a day: 25 hours at one small picture a second take a few seconds to make.
mp4 day.k5 160x90 90000 libx264 no yes "" "color=color=0x336699" "" 1
mp4 wide.k5 640x360 4 libx264 no yes \
    "drawbox=x=320:y=0:w=320:h=180:color=0x00ff00:t=fill,drawbox=x=0:y=180:w=320:h=180:color=0x0000ff:t=fill,drawbox=x=320:y=180:w=320:h=180:color=0xffff00:t=fill" \
    "color=color=0xff0000"
# The same quadrants at 640x480, the size for which mpv takes a recording
# that names no primaries for 525-line television: once full range, and once
# naming those primaries.
colours() { # OUT PIXEL_FORMAT [COLOUR OPTIONS]
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=color=0xff0000:size=640x480:rate=25:duration=2 \
        -vf "drawbox=x=320:y=0:w=320:h=240:color=0x00ff00:t=fill,drawbox=x=0:y=240:w=320:h=240:color=0x0000ff:t=fill,drawbox=x=320:y=240:w=320:h=240:color=0xffff00:t=fill" \
        -c:v libx264 -preset ultrafast -pix_fmt "$2" "${@:3}" -f mp4 "$1.tmp"
    mv "$1.tmp" "$1"
}
colours fullrange.k5 yuvj420p
colours ntsc.k5 yuv420p -color_primaries smpte170m -color_trc smpte170m -colorspace smpte170m
# Noise keeps every picture costly to decode: at the top steps the decoder,
# not the file, sets the pace.
mp4 hd1080.k5 1920x1080 12 libx264 yes yes noise=alls=30:allf=t+u testsrc2 8M
mp4 short.k5 1280x720 2 libx264 yes yes
# Each picture shows its own number in ten large blocks across the top half,
# the highest bit on the left, white for 1: a test reads it back from a
# snapshot without OCR.
counter=""
for bit in 0 1 2 3 4 5 6 7 8 9; do
    counter+="${counter:+,}drawbox=x=$((bit * 64)):y=0:w=64:h=180:color=white:t=fill"
    counter+=":enable='mod(floor(n/$((1 << (9 - bit)))),2)'"
done
mp4 counter.k5 640x360 40 libx264 no yes "$counter" "color=color=0x202020"

# Bad inputs.
: > empty.k5
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=4 \
    -c:v libx264 -preset ultrafast -f mp4 truncated.full
head -c "$(( $(stat -c %s truncated.full) / 2 ))" truncated.full > truncated.k5
rm truncated.full
echo "not a recording" > x.k5
mkdir -p d.k5
mkdir -p "Caméra été"
cp cif.k5 "Caméra été/entrée n°1.k5"
echo "$stamp" > .complete
