#ifndef SEEKCOMMAND_H
#define SEEKCOMMAND_H

#include "DecodePolicy.h"
#include "MediaProbe.h"

#include <cstdint>
#include <string>
#include <vector>

class PlaybackEngine;

// How mpv is given a file and asked for a time in it, so that a seek lands
// on the exact picture whatever the file's kind: with the index of a raw
// stream, which mpv cannot seek by time, and early enough in program and
// transport streams, which seek to pictures that are not keys.
class SeekCommand {
public:
    // What mpv is asked to load for the probed file at `path`.
    static std::string source(const std::string &path, const MediaInfo &info);
    // mpv's per-file options for a load of the probed file; clears what
    // seeks in an earlier file left behind.
    static std::string prepareLoad(PlaybackEngine &engine, const MediaInfo &info);
    // The primaries are the recording's, whose colour filter (see
    // ColourPolicy) stays in front of those of a raw stream's seek.
    // A raw stream's seek before its index reaches the target lands by
    // estimate; `exact` says whether it did not. `pictures` are those the
    // decoder decodes after the seek; with `newDecoder` the seek makes that
    // decoder, with the options set last.
    static bool seek(PlaybackEngine &engine, int64_t milliseconds, const SharedIndex *raw, int colourPrimaries,
                     bool *exact = nullptr, DecodePolicy::Pictures pictures = DecodePolicy::Pictures::Every,
                     bool newDecoder = false);
    // The time of the Nth picture decoded from keys[0] on, key pictures
    // only, as an expression of lavfi's setpts in seconds; past the last
    // key listed the last spacing goes on.
    static std::string keyTimes(const std::vector<int64_t> &keys, double secondsPerPicture);
};

#endif
