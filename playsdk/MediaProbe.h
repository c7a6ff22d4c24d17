#ifndef MEDIAPROBE_H
#define MEDIAPROBE_H

#include "RecordedSpans.h"
#include "SharedIndex.h"

#include <cstdint>
#include <memory>
#include <string>

// What the component needs to know of a recording before it plays it,
// read from the container headers only.
struct MediaInfo {
    // Of footage, gaps left out; of a raw stream, as first estimated:
    // see `raw`.
    int64_t lengthSeconds = 0;
    // Where the footage lies in the stream's time.
    RecordedSpans spans;
    int width = 0;              // display size, sample aspect applied
    int height = 0;
    int64_t clockOrigin = 0;    // on-screen clock at the first picture, seconds since 1970 UTC
    int colourPrimaries = 2;    // AVColorPrimaries; 2 is "unspecified"
    int codec = 0;              // AVCodecID of the video
    int audioCodec = 0;         // AVCodecID of the sound mpv plays; 0 for none
    // A program stream whose G.711 sound libavformat finds only behind a
    // recorder's file header, which mpv is then given (see
    // RecorderHeaderStream).
    bool addRecorderHeader = false;
    double picturesPerSecond = 0; // 0 when the file does not say
    // The first picture's time, as mpv counts it: later than 0 where the
    // sound starts before the pictures, as it often does in transport and
    // program streams.
    double firstPicture = 0;
    // Set for a raw stream, whose pictures the player finds by their place.
    std::shared_ptr<const SharedIndex> raw;
    // How far before its target a seek starts, where the container does
    // not seek to key pictures: looked for when the recording is first
    // played (`seekPrerollPending` until then), since it reads on to the
    // second key, and the playlist opens every file it is given.
    double seekPreroll = 0;
    bool seekPrerollPending = false;
    // With sound: the end of the last picture, in the stream's time as mpv
    // counts it, from which on mpv's position is the sound's. -1 without
    // sound, or where it is not known (see MediaProbe.cpp).
    double picturesEnd = -1;
    // The container allows breaks in its clock (MPEG-TS, program streams,
    // frame-dated recordings):
    // mpv takes two pictures 5 s or more apart for such a break, and shows
    // the later one at once.
    bool clockMayJump = false;
};

class MediaProbe {
public:
    // False for anything that is not a readable media file with a video stream.
    static bool probe(const std::string &path, MediaInfo &info);
    // The seek preroll of a recording the probe left pending; where the
    // file cannot be read, the furthest one.
    static double lookSeekPreroll(const std::string &path);

    // "2016-05-12T14:03:27.000000Z" and the like, as UTC; AVI's
    // "2016-05-12 14:03:27", which names no zone, as local time. False when
    // unparsable.
    static bool parseCreationTime(const char *text, int64_t &secondsSinceEpoch);
};

#endif
