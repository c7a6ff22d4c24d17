#ifndef KEYLOCATOR_H
#define KEYLOCATOR_H

#include "MediaProbe.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the next key picture of a recording lies. A new decoder of key
// pictures only shows the first key it meets at once and mpv's clock goes
// on from there, so a port turns to key pictures only as its clock reaches
// a key.
class KeyLocator {
public:
    // The time of the first key picture after `seconds`, as mpv counts
    // time; negative when none follows within a minute of recording, or
    // the file cannot say.
    double keyAfter(const std::string &path, const MediaInfo &info, double seconds);
    // The times of the recording's last two key pictures, as mpv counts
    // time; negative where the file cannot say, or has one key only. Not
    // for raw streams.
    struct LastKeys {
        double beforeLast = -1;
        double last = -1;
    };
    LastKeys lastKeys(const std::string &path, const MediaInfo &info);

    // Past this, in seconds of recording, a key is too far to wait for.
    static constexpr double Farthest = 60;

private:
    // Reads the keys of a file whose index lists them, as an MP4's or an
    // AVI's does, into indexedKeys; false for other files.
    bool readIndex(const std::string &path);

    // The keys of the last file asked about, where its index lists them:
    // read once, not at every turn, and again when a file of that name is
    // another size or was written since.
    bool indexedHas = false;
    std::string indexedPath;
    int64_t indexedSize = -1;
    int64_t indexedModified = -1;
    std::vector<double> indexedKeys;
};

#endif
