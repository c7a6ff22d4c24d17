#ifndef SHAREDINDEX_H
#define SHAREDINDEX_H

#include "IndexCache.h"
#include "RawStreamEstimate.h"
#include "StreamIndex.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The index of one raw stream, shared by every port that opens the same
// file, size and modification time. Opening reads a bounded part of the
// file: the index comes from the disk cache, or, for a short file, from
// reading it; a long one is estimated from samples and counted exactly by
// a thread of its own, which refines the length as it goes, keeps the
// result in the cache, and stops when the last holder lets go.
class SharedIndex {
public:
    // Null when the file is no raw stream of `codec` with a picture.
    static std::shared_ptr<SharedIndex> open(const std::string &path, StreamIndex::Codec codec);
    // The indexes held now, each by at least one port.
    static size_t held();
    ~SharedIndex();
    SharedIndex(const SharedIndex &) = delete;
    SharedIndex &operator=(const SharedIndex &) = delete;

    int64_t rateNumerator() const { return rateNum; }
    int64_t rateDenominator() const { return rateDen; }
    int64_t bytes() const { return fileBytes; }
    // Exact once done; until then the pictures counted and the rest by estimate.
    int64_t pictures() const;
    double seconds() const;
    bool done() const;
    // False when the count stopped before the end (the file shrank or
    // could not be read): the estimate stays.
    bool building() const;
    // How far the exact count has read.
    int64_t indexedBytes() const;

    int64_t pictureAt(double seconds) const;
    double timeOf(int64_t picture) const;

    // Where to decode from to show the picture at `seconds`: the key
    // before it, and the pictures to drop after the key. Exact where the
    // count has passed the picture; otherwise the key nearest the place the
    // estimate gives, whose number is estimated the same way.
    struct Place {
        int64_t keyOffset = 0;
        int64_t keyPicture = 0;
        int64_t skip = 0;
        bool exact = false;
    };
    Place locate(double seconds) const;
    // Whether `locate` is exact at `seconds`.
    bool exactAt(double seconds) const;
    // The key pictures counted so far from `picture` on, at most `most`.
    std::vector<int64_t> keysFrom(int64_t picture, size_t most) const;

private:
    SharedIndex(std::string path, StreamIndex::Codec codec, IndexCache::FileKey key);
    bool prepare();
    void build();

    const std::string path;
    const StreamIndex::Codec codec;
    const IndexCache::FileKey key;
    int64_t fileBytes = 0;
    int64_t rateNum = 25;
    int64_t rateDen = 1;
    RawStreamEstimate estimate;

    mutable std::mutex mutex;
    std::vector<StreamIndex::Key> keys; // those whose number is final
    int64_t finalPictures = 0;          // pictures before this number are located exactly
    int64_t countedPictures = 0;        // counted so far
    int64_t scanned = 0;
    bool finished = false;
    bool ended = false;

    std::atomic<bool> stopping{false};
    std::thread builder;
};

#endif
