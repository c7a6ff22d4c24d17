#ifndef GAPFINDER_H
#define GAPFINDER_H

#include "DhavFrames.h"
#include "RecordedSpans.h"

#include <cstdint>

struct AVFormatContext;

// Finds where a recording's timestamps jump, reading a bounded number of
// bytes whatever the file's size: a file opens on the interface's thread,
// and the playlist opens every file it is given.
//
// The timestamps of packets at sampled byte places tell how the time goes
// with the bytes; where an interval holds far more time than its bytes
// explain, it is halved until it is short enough to be read through, and
// the jumps found there are exact to the picture.
class GapFinder {
public:
    struct Limits {
        int64_t readThrough = 1 << 20;  // an interval this short is read whole
        // Bytes read, checked before each reading, which may run on by up
        // to `readThrough` and the picture it ends in.
        int64_t budget = 16 << 20;
        // Evenly placed, taken coarse to fine on no more than three
        // quarters of the budget, before any halving.
        int samples = 64;
    };

    // Jumps of more than this many seconds are gaps.
    static constexpr double LongestStep = 10;

    // `input` is open, its streams found; it is left at no particular place.
    // `streamLength` is the recording's length, gaps included. `readAt`
    // reads a frame-dated (`dhav`) file's bytes where they lie, for the
    // times of its pictures; without it they are read through.
    static RecordedSpans find(AVFormatContext *input, int videoStream, int64_t fileSize, double streamLength,
                              Limits limits, const DhavFrames::Read &readAt = {});
    static RecordedSpans find(AVFormatContext *input, int videoStream, int64_t fileSize, double streamLength)
    {
        return find(input, videoStream, fileSize, streamLength, Limits{});
    }
};

#endif
