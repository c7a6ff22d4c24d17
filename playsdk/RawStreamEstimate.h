#ifndef RAWSTREAMESTIMATE_H
#define RAWSTREAMESTIMATE_H

#include "StreamIndex.h"

#include <cstdint>
#include <string>

// The length of a raw stream too long to read when it is opened, from a
// few samples of it: its beginning, its end and points evenly spread
// between, which give the bytes a picture takes on average.
class RawStreamEstimate {
public:
    // Files up to this size are read whole: sampling them saves nothing.
    static constexpr int64_t WholeFileBytes = 12 << 20;
    // Bytes `measure` shares out among its points; the search for the
    // pictures cut by the last point's edges can take up to half its share
    // more.
    static constexpr int64_t SampledBytes = 10 << 20;

    // False when the samples hold too few pictures to measure.
    // `bytesPerPicture` is their average, which places pictures in the
    // file; `pictures` weighs each sample by the part it stands for.
    bool measure(const std::string &path, StreamIndex::Codec codec);

    int64_t pictures() const { return pictureCount; }
    double bytesPerPicture() const { return perPicture; }
    int64_t bytes() const { return fileBytes; }
    int64_t firstPictureOffset() const { return firstOffset; }
    // The rate found in the first parameter sets, or 25/s.
    int64_t rateNumerator() const { return rate.rateNumerator(); }
    int64_t rateDenominator() const { return rate.rateDenominator(); }
    bool rateFromStream() const { return rate.rateFromStream(); }

    // The last key picture starting at or before `offset`, else the first
    // after it, within a few megabytes, read from the file; false when
    // none is there.
    static bool nearestKey(const std::string &path, StreamIndex::Codec codec, int64_t offset, int64_t &keyOffset);

private:
    int64_t pictureCount = 0;
    double perPicture = 0;
    int64_t fileBytes = 0;
    int64_t firstOffset = 0;
    StreamIndex rate;
};

#endif
