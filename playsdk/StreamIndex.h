#ifndef STREAMINDEX_H
#define STREAMINDEX_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVFormatContext;

// What a recording's container does not say and the player needs: for a
// raw H.264 or H.265 stream, which has neither index nor timestamps, the
// number of pictures, their rate and where decoding can start; for an MP4
// whose index lists samples past the end of a cut file, how much of it
// the file really holds.
class StreamIndex {
public:
    enum class Codec { H264, H265 };

    // A picture decoding can start from.
    struct Key {
        int64_t picture = 0; // the first picture shown when decoding starts here, in display order
        int64_t offset = 0;  // of the access unit's first start code
    };

    // Called after each chunk with the index so far and the bytes read;
    // false stops the scan.
    using Progress = std::function<bool(const StreamIndex &partial, int64_t scanned)>;

    // Reads the whole stream once. False when it holds no picture, or
    // when `progress` stopped it.
    bool scan(const std::string &path, Codec codec, const Progress &progress = {});

    // Where a picture's access unit starts, and whether decoding can start there.
    struct PictureStart {
        int64_t offset = 0;
        bool key = false;
    };
    // Every picture whose access unit starts in [begin, end) of an open
    // file, whether a key came before it or not, and the rate, when a
    // parameter set lies there. For sampling a stream too long to read.
    static bool sample(int fd, Codec codec, int64_t begin, int64_t end, std::vector<PictureStart> &starts,
                       StreamIndex &rate);
    // The same, read until `keys` key pictures have started and to the end
    // of that chunk, at most to `end` (with no `keys`, to `end`). Where the reading stopped (the
    // pictures listed are those starting before it), or -1 when the file
    // could not be read.
    static int64_t sampleUntilKeys(int fd, Codec codec, int64_t begin, int64_t end, int keys,
                                   std::vector<PictureStart> &starts, StreamIndex &rate);

    // An index read back from where it was kept.
    void restore(Codec codec, int64_t pictures, int64_t rateNumerator, int64_t rateDenominator, bool rateFromStream,
                 int64_t bytes, std::vector<Key> keys);
    Codec codec() const { return streamCodec; }

    int64_t pictures() const { return pictureCount; }
    // Pictures per second: rateNumerator / rateDenominator.
    int64_t rateNumerator() const { return rateNum; }
    int64_t rateDenominator() const { return rateDen; }
    bool rateFromStream() const { return rateRead; }
    double seconds() const;
    int64_t bytes() const { return fileBytes; }
    const std::vector<Key> &keys() const { return keyList; }

    // The picture shown at `seconds`, within the stream.
    int64_t pictureAt(double seconds) const;
    // The time at which `picture` starts.
    double timeOf(int64_t picture) const;
    // The last key at or before `picture`.
    const Key &keyFor(int64_t picture) const;

    // "h264" or "hevc", the names libavformat gives raw streams; false
    // for any other format.
    static bool rawCodec(const char *formatName, Codec &codec);

    // Seconds from the start to the last video sample whose data lies
    // wholly inside the file, when the MP4's index lists samples beyond its
    // end; a negative value when the file holds all of them.
    static double completeMp4Seconds(AVFormatContext *input, int videoStream, int64_t fileSize);

    // For containers whose seeks land on any picture, key or not (MPEG
    // program and transport streams), or on the next key (an AVI without
    // its index): how far before a target a seek must go to meet a key
    // picture, judged from the first keys of the stream. Zero for other
    // containers.
    static double seekPreroll(AVFormatContext *input, int videoStream);
    // The furthest `seekPreroll` looks, in seconds of the recording.
    static constexpr double LongestLook = 30;
    // Whether `seekPreroll` has anything to look for in this container.
    static bool seeksToAnyPicture(AVFormatContext *input, int videoStream);

private:
    bool scanRange(int fd, int64_t begin, int64_t end, const Progress &progress, bool whenThere);
    // `offset` is that of the unit's start code, `headerOffset` that of the
    // header, of which `available` bytes are at `header`.
    void countNal(int64_t offset, int64_t headerOffset, const uint8_t *header, size_t available, int fd);

    Codec streamCodec = Codec::H264;
    int64_t pictureCount = 0;
    int64_t rateNum = 25;
    int64_t rateDen = 1;
    bool rateRead = false;
    uint64_t setsTried = 0;        // NAL unit types of the parameter sets read for the rate
    int64_t fileBytes = 0;
    std::vector<Key> keyList;

    // Scanning state.
    int64_t accessUnitStart = -1;  // offset of the first start code of the unit being read
    bool previousWasPicture = false;
    bool recoveryPoint = false;    // the unit announces that decoding may start at it
    int64_t openKey = -1;          // index in keyList of the last key, while its leading pictures are counted
    std::vector<PictureStart> *sampled = nullptr;
};

#endif
