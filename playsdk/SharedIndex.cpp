/*
 * Lets holders of the same raw stream file share one index, found through a registry of weak
 * pointers. Opening either fills the index before handing it out, or takes an estimate and starts
 * a thread that counts. That thread publishes its progress under the object's mutex, and queries
 * answer from the part already counted or fall back on the estimate. The rate and the estimate are
 * set before the thread starts and stay as they are, so they are read without the lock.
 */
#include "SharedIndex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// Only indexes some port holds are listed: one nobody holds has stopped
// its count, and what it finished is in the disk cache.
std::mutex registryMutex;
std::map<IndexCache::FileKey, std::weak_ptr<SharedIndex>> &registry()
{
    static std::map<IndexCache::FileKey, std::weak_ptr<SharedIndex>> indexes;
    return indexes;
}

} // namespace

// The registry stays locked through prepare(), so two ports opening one file at once do not both
// read it: the second waits and gets the first one's index. An entry of another codec is replaced
// in the map, while its holders keep theirs.
std::shared_ptr<SharedIndex> SharedIndex::open(const std::string &path, StreamIndex::Codec codec)
{
    IndexCache::FileKey key;
    if (!IndexCache::keyOf(path, key))
        return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    auto &indexes = registry();
    for (auto it = indexes.begin(); it != indexes.end();)
        it = it->second.expired() ? indexes.erase(it) : std::next(it);
    const auto found = indexes.find(key);
    if (found != indexes.end()) {
        // The last holder may have let go since the sweep above, so lock() can still give null; a
        // new index is made then.
        std::shared_ptr<SharedIndex> index = found->second.lock();
        if (index && index->codec == codec)
            return index;
    }
    std::shared_ptr<SharedIndex> index(new SharedIndex(path, codec, key));
    if (!index->prepare())
        return nullptr;
    indexes[key] = index;
    return index;
}

size_t SharedIndex::held()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    const auto &indexes = registry();
    return size_t(std::count_if(indexes.begin(), indexes.end(), [](const auto &entry) { return !entry.second.expired(); }));
}

// fileBytes reads this->key because the parameter has been moved from by then; key must stay
// declared before fileBytes, as members are initialised in that order.
SharedIndex::SharedIndex(std::string path, StreamIndex::Codec codec, IndexCache::FileKey key)
    : path(std::move(path)), codec(codec), key(std::move(key)), fileBytes(this->key.size)
{
}

// The thread uses this object's members, so it must be joined before they go. The scan sees the
// flag at its next progress call, which returns false.
SharedIndex::~SharedIndex()
{
    stopping = true;
    if (builder.joinable())
        builder.join();
}

bool SharedIndex::prepare()
{
    // A short file is read at once; a long one read before is in the cache.
    StreamIndex whole;
    const bool small = fileBytes <= RawStreamEstimate::WholeFileBytes;
    const bool cached = !small && IndexCache(IndexCache::defaultFolder()).load(key, whole) && whole.codec() == codec;
    if (small || cached) {
        if (small && !whole.scan(path, codec))
            return false;
        rateNum = whole.rateNumerator();
        rateDen = whole.rateDenominator();
        keys = whole.keys();
        finalPictures = countedPictures = whole.pictures();
        scanned = fileBytes;
        finished = ended = true;
        return true;
    }
    if (!estimate.measure(path, codec))
        return false;
    rateNum = estimate.rateNumerator();
    rateDen = estimate.rateDenominator();
    builder = std::thread([this] { build(); });
    return true;
}

void SharedIndex::build()
{
    StreamIndex index;
    // For tests and troubleshooting: the count reads no faster than a disk
    // of that many bytes a second would give them.
    const char *held = std::getenv("K5_PLAYSDK_INDEX_RATE");
    const double heldRate = held && *held ? std::atof(held) : 0;
    const auto started = std::chrono::steady_clock::now();
    const auto progress = [this, heldRate, started](const StreamIndex &partial, int64_t read) {
        {
            const std::vector<StreamIndex::Key> &found = partial.keys();
            std::lock_guard<std::mutex> lock(mutex);
            // The last key's number may still move past leading pictures.
            if (found.size() > 1)
                keys.insert(keys.end(), found.begin() + std::ptrdiff_t(keys.size()), found.end() - 1);
            // With keys found at 0, 50 and 100, the list holds 0 and 50 and this is 100: picture
            // 99 is exact, picture 100 still goes by estimate.
            finalPictures = found.empty() ? 0 : found.back().picture;
            countedPictures = partial.pictures();
            scanned = read;
        }
        if (heldRate > 0) {
            const auto due = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(double(read) / heldRate));
            while (!stopping && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !stopping;
    };
    // A file whose size changed since its key was taken no longer matches that key, so its count
    // is neither adopted nor cached.
    const bool complete = index.scan(path, codec, progress) && index.bytes() == fileBytes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        if (complete) {
            keys = index.keys();
            finalPictures = countedPictures = index.pictures();
            scanned = fileBytes;
            finished = true;
        }
    }
    if (complete)
        IndexCache(IndexCache::defaultFolder()).store(key, index);
}

bool SharedIndex::done() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
}

bool SharedIndex::building() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return !ended;
}

int64_t SharedIndex::indexedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return scanned;
}

int64_t SharedIndex::pictures() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (finished)
        return countedPictures;
    // The part not yet counted, at the samples' measure of it.
    const double share = double(fileBytes - std::max(scanned, estimate.firstPictureOffset()))
                         / double(std::max<int64_t>(1, fileBytes - estimate.firstPictureOffset()));
    // With the first picture at byte 0, 250 of 1000 bytes scanned and 400 pictures estimated, the
    // share is 0.75 and 300 pictures are added to those counted.
    const int64_t rest = std::llround(double(estimate.pictures()) * std::max(0.0, share));
    return std::max<int64_t>(1, countedPictures + rest);
}

double SharedIndex::seconds() const { return timeOf(pictures()); }

double SharedIndex::timeOf(int64_t picture) const { return double(picture) * double(rateDen) / double(rateNum); }

int64_t SharedIndex::pictureAt(double seconds) const
{
    // A picture's own start time, after a round trip through a double or
    // the text of a filter, still names that picture.
    const double picture = std::floor(seconds * double(rateNum) / double(rateDen) + 1e-3);
    // pictures() takes the mutex, which one thread cannot lock twice, so callers must not hold it;
    // exactAt and locate call this before they lock.
    return std::clamp<int64_t>(int64_t(picture), 0, std::max<int64_t>(pictures() - 1, 0));
}

bool SharedIndex::exactAt(double seconds) const
{
    const int64_t picture = pictureAt(seconds);
    std::lock_guard<std::mutex> lock(mutex);
    return !keys.empty() && (finished || picture < finalPictures);
}

// Starts at the first key at or after the picture: with keys 0, 50 and 100, asking from 60 gives
// 100. A caller that needs the picture itself to be a key must compare the front.
std::vector<int64_t> SharedIndex::keysFrom(int64_t picture, size_t most) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int64_t> found;
    const auto first = std::lower_bound(keys.begin(), keys.end(), picture,
                                        [](const StreamIndex::Key &k, int64_t wanted) { return k.picture < wanted; });
    for (auto key = first; key != keys.end() && found.size() < most; ++key)
        found.push_back(key->picture);
    return found;
}

SharedIndex::Place SharedIndex::locate(double seconds) const
{
    const int64_t picture = pictureAt(seconds);
    StreamIndex::Key base{0, estimate.firstPictureOffset()};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!keys.empty() && (finished || picture < finalPictures)) {
            // For picture 70 among keys 0, 50 and 100, the search gives 100, the key before it is
            // 50, and 20 pictures are dropped.
            const auto after = std::upper_bound(keys.begin(), keys.end(), picture,
                                                [](int64_t wanted, const StreamIndex::Key &k) { return wanted < k.picture; });
            const StreamIndex::Key &key = after == keys.begin() ? keys.front() : *(after - 1);
            return Place{key.offset, key.picture, std::max<int64_t>(0, picture - key.picture), true};
        }
        if (!keys.empty())
            base = keys.back();
    }
    const double perPicture = estimate.bytesPerPicture();
    const int64_t guess = std::min(fileBytes - 1, base.offset + int64_t(double(picture - base.picture) * perPicture));
    Place place;
    if (!RawStreamEstimate::nearestKey(path, codec, guess, place.keyOffset))
        place.keyOffset = guess;
    // The key's number follows from its distance to the base. With the base at picture 1000, byte
    // 5000000, and 5000 bytes a picture, target 1200 guesses byte 6000000; a key found at 5990000
    // is numbered 1198, and 2 pictures are dropped. A key numbered past the target drops none.
    place.keyPicture = std::clamp<int64_t>(base.picture + std::llround(double(place.keyOffset - base.offset) / perPicture),
                                           base.picture, std::max<int64_t>(pictures() - 1, 0));
    place.skip = std::max<int64_t>(0, picture - place.keyPicture);
    return place;
}
