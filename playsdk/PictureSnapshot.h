#ifndef PICTURESNAPSHOT_H
#define PICTURESNAPSHOT_H

#include <functional>
#include <string>

class SharedIndex;

// One picture of a recording, decoded anew from the file and written as a
// JPEG. The picture is found by its time, so the file shows the picture the
// player announced even when the player has shown many others since; the
// player itself copies nothing for it.
class PictureSnapshot {
public:
    // `seconds` is the picture's position as the player counts it: the
    // stream's time less the file's start time. The JPEG is `width` x
    // `height` and is created at `jpegPath`, which must not exist yet.
    // `stillWanted` is asked between pictures: false abandons the work.
    // A raw stream, which has no timestamps, comes with its index.
    static bool write(const std::string &recording, const SharedIndex *raw, double seconds, int width, int height,
                      const std::string &jpegPath, const std::function<bool()> &stillWanted);

    // As write, into a folder of its own beside `destination`: the file
    // is on disk before it takes that name, and only if the name is free,
    // so that after a power cut a name shows the whole picture or does not
    // exist, and a snapshot never replaces a file.
    static bool save(const std::string &recording, const SharedIndex *raw, double seconds, int width, int height,
                     const std::string &destination, const std::function<bool()> &stillWanted);
};

#endif
