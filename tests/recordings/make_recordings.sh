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
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Made again whenever this script or the program stream writer changes.
stamp=$(cat "${BASH_SOURCE[0]}" "$here/make_program_stream.cpp" | md5sum)
mkdir -p "$dir"
"$here/make_heavy_recordings.sh" "$dir"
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
# And as a raw stream, whose seeks go through a filter of their own.
ffmpeg -hide_banner -loglevel error -y -i quadrants.k5 -c:v copy -bsf:v h264_mp4toannexb -f h264 rawquadrants.k5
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
mp4 counter.k5 640x360 120 libx264 no yes "$counter" "color=color=0x202020"

# As recorders write them, numbered like counter.k5, a key picture a
# second. None has a creation time: the clock starts at the modification
# time less the length.
# counted CODEC RATE SECONDS FORMAT OUT [ENCODER OPTIONS...]
counted() {
    local codec=$1 rate=$2 seconds=$3 format=$4 out=$5
    shift 5
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=color=0x202020:size=640x360:rate=$rate:duration=$seconds" \
        -vf "$counter" -c:v "$codec" -preset ultrafast -pix_fmt yuv420p "$@" -f "$format" "$out"
}
clock_from() { touch -d "@$((ORIGIN + $2))" "$1"; }
# Raw H.264 whose parameter sets give 30 pictures a second.
counted libx264 30 10 h264 raw264.k5 -g 30
clock_from raw264.k5 10
# Raw H.265 with B-pictures and no timing in its parameter sets: read at
# 25 pictures a second, 300 pictures last 12 seconds.
counted libx265 30 10 hevc raw265.k5 -x265-params keyint=30:vui-timing-info=0:log-level=error
clock_from raw265.k5 12
# Raw H.265 at 30 pictures a second, given in its SPS only, as x265 writes it.
counted libx265 30 3 hevc raw265rate.k5 -x265-params keyint=30:log-level=error
clock_from raw265rate.k5 3
# The same from picture 10 on, as a copy cut at any byte starts: the
# pictures before the next key (picture 30) cannot be decoded, and the
# stream's first picture shown is number 30.
positions=($(ffprobe -v error -show_entries packet=pos -of csv=p=0 raw264.k5 | sed -n '11p'))
tail -c "+$(( positions[0] + 1 ))" raw264.k5 > rawmid.k5
clock_from rawmid.k5 9
# Raw H.264 cut halfway through picture 150 of 200: 151 pictures begin.
counted libx264 25 8 h264 rawcut.full -g 25
positions=($(ffprobe -v error -show_entries packet=pos -of csv=p=0 rawcut.full | sed -n '151,152p'))
head -c "$(( (positions[0] + positions[1]) / 2 ))" rawcut.full > rawcut.k5
rm rawcut.full
clock_from rawcut.k5 6
# Raw H.264 whose groups (2 s, 1.2 MB) are longer than the estimate reads
# at a point and whose keys are as heavy as eight other pictures: noise at
# a constant quantizer, keys six steps finer.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=8,noise=alls=8:allf=t" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -threads 1 -x264-params qp=26:ipratio=6:scenecut=0 \
    -f h264 rawheavykeys.k5
# An MP4 with its index first, cut after the video sample at 3.96 s: the
# index still lists 8 seconds.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=color=0x202020:size=640x360:rate=25:duration=8" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" -vf "$counter" \
    -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -movflags +faststart cutindex.mp4
sample=($(ffprobe -v error -select_streams v -show_entries packet=pos,size -of csv=p=0 cutindex.mp4 | sed -n 100p | tr , ' '))
head -c "$(( sample[0] + sample[1] ))" cutindex.mp4 > cutindex.k5
rm cutindex.mp4
clock_from cutindex.k5 4
# MPEG-TS with a key picture every 5 s, as bandwidth-saving cameras write
# it: mpv takes such a jump between two pictures of a transport stream for
# a break in its clock.
counted libx264 15 30 mpegts keys5.k5 -g 75 -keyint_min 75 -sc_threshold 0
clock_from keys5.k5 30
# Numbered MPEG-TS with AAC, whose sound starts 1024 samples (21 ms)
# before its pictures: after a seek mpv's position is the sound's until the
# second picture.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=color=0x202020:size=640x360:rate=25:duration=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -vf "$counter" \
    -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k -f mpegts soundfirst.k5
clock_from soundfirst.k5 10
# Program streams with a stream map: H.264 with G.711 A-law, H.265 with AAC.
writer=$PWD/.make_program_stream
"${CXX:-c++}" -O2 -o "$writer" "$here/make_program_stream.cpp"
counted libx264 25 8 h264 ps.264 -g 25 -bsf:v h264_metadata=aud=insert
ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=8 -c:a pcm_alaw -f alaw ps.alaw
"$writer" ps264.k5 ps.264 h264 25 ps.alaw alaw
counted libx265 25 8 hevc ps.265 -x265-params keyint=25:bframes=0:log-level=error -bsf:v hevc_metadata=aud=insert
ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=8 -c:a aac -f adts ps.aac
"$writer" ps265.k5 ps.265 h265 25 ps.aac aac
rm ps.264 ps.alaw ps.265 ps.aac "$writer"
clock_from ps264.k5 8
clock_from ps265.k5 8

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
