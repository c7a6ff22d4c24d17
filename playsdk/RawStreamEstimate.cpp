#include "RawStreamEstimate.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The shortest group that sets the number of points, and the most points:
// more of them follow changes of the scene better, fewer cost fewer seeks
// on a disk.
constexpr int64_t WindowBytes = 512 << 10;
constexpr int MostSamples = 16;
// Where groups of pictures are long, fewer points, each over a group.
constexpr int FewestSamples = 4;
// Read on either side of a point, a step at a time, for where the
// pictures its edges cut start and end; at most a quarter of the point's
// bytes on each side, and at most this much.
constexpr int64_t EdgeBytes = 64 << 10;
constexpr int64_t MostEdgeBytes = 2 << 20;
// A start code and the header bytes after it that tell a picture's start.
constexpr int64_t StartCodeBytes = 8;
// Far enough for a key picture of a recorder's longest groups at the
// rates they record at.
constexpr int64_t KeySearchBytes = 4 << 20;

struct File {
    int fd = -1;
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Pictures per byte at one point of the file.
struct Sample {
    int64_t from = 0;
    int64_t to = 0;
    double pictures = 0;
    double density() const { return pictures / double(to - from); }
};

// Where the picture holding `offset` starts: the last start at or before
// it, read back a step at a time, no further than `limit` nor than
// `most` bytes; -1 when none is there. The steps overlap by a start
// code's bytes.
int64_t startBefore(int fd, StreamIndex::Codec codec, int64_t offset, int64_t limit, int64_t most, int64_t &read,
                    StreamIndex &rate)
{
    std::vector<StreamIndex::PictureStart> starts;
    int64_t to = offset + 1;
    const int64_t furthest = std::max(limit, offset + 1 - most);
    while (to > furthest) {
        const int64_t from = std::max(furthest, to - EdgeBytes);
        const int64_t end = std::min(offset + 1, to + StartCodeBytes);
        starts.clear();
        if (!StreamIndex::sample(fd, codec, from, end, starts, rate))
            return -1;
        read += end - from;
        if (!starts.empty())
            return starts.back().offset;
        to = from;
    }
    return -1;
}

// Where the picture after `offset` starts: the first start after it, read
// on a step at a time, no further than `most` bytes; the file's end when
// none is there before it, -1 when none is found as far as that.
int64_t startAfter(int fd, StreamIndex::Codec codec, int64_t offset, int64_t fileBytes, int64_t most, int64_t &read,
                   StreamIndex &rate)
{
    std::vector<StreamIndex::PictureStart> starts;
    int64_t from = offset + 1;
    const int64_t furthest = std::min(fileBytes, offset + 1 + most);
    while (from < furthest) {
        const int64_t begin = std::max(offset + 1, from - StartCodeBytes);
        const int64_t to = std::min(furthest, from + EdgeBytes);
        starts.clear();
        if (!StreamIndex::sample(fd, codec, begin, to, starts, rate))
            return -1;
        read += to - begin;
        if (!starts.empty())
            return starts.front().offset;
        from = to;
    }
    return furthest == fileBytes ? fileBytes : -1;
}

// The pictures in [from, to), each counted for the part of its bytes that
// lies there: the pictures cut by the edges count as much as they lie in
// it, so that a key cut in two counts half and a point holds, on average,
// as many keys as the file wherever it falls. `before` and `after` are
// where the pictures cut by the edges start and end; where one was not
// found (a picture larger than the search reads, which is rare), the
// point counts the pictures starting in it.
double picturesWithin(const std::vector<StreamIndex::PictureStart> &starts, int64_t from, int64_t to,
                      int64_t before, int64_t after)
{
    std::vector<int64_t> edges;
    if (before >= 0 && after >= 0)
        edges.push_back(before);
    for (const StreamIndex::PictureStart &start : starts) {
        if (start.offset >= from && start.offset < to)
            edges.push_back(start.offset);
    }
    if (before < 0 || after < 0)
        return double(edges.size());
    edges.push_back(after);
    double pictures = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const int64_t overlap = std::min(edges[i + 1], to) - std::max(edges[i], from);
        if (overlap > 0)
            pictures += double(overlap) / double(edges[i + 1] - edges[i]);
    }
    return pictures;
}

} // namespace

bool RawStreamEstimate::measure(const std::string &path, StreamIndex::Codec codec)
{
    *this = RawStreamEstimate();
    File file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (file.fd < 0 || fstat(file.fd, &status) != 0)
        return false;
    fileBytes = status.st_size;
    posix_fadvise(file.fd, 0, 0, POSIX_FADV_RANDOM);

    // The head, read on to its second key within its share: the length of
    // its groups in bytes says how many points the rest affords.
    std::vector<StreamIndex::PictureStart> starts;
    const int64_t headEnd = std::min(fileBytes, SampledBytes / FewestSamples);
    const int64_t headRead = StreamIndex::sampleUntilKeys(file.fd, codec, 0, headEnd, 2, starts, rate);
    if (headRead < 0 || starts.empty())
        return false;
    firstOffset = starts.front().offset;
    std::vector<Sample> samples{{firstOffset, std::max(firstOffset + 1, headRead), double(starts.size())}};
    std::vector<int64_t> keys;
    for (const StreamIndex::PictureStart &start : starts) {
        if (start.key)
            keys.push_back(start.offset);
    }

    // The other points evenly spread to the end, each read over as many
    // whole groups' bytes as its share of what is left holds. Then each
    // holds as many keys as any other, and the count of the pictures
    // starting in it is right on average, since where it ends does not
    // depend on what it holds. Counting from the first picture read to
    // the last instead would leave out the pictures cut by the edges, most
    // often the large ones, the keys: where a group is longer than the
    // bytes read, that counted several per cent too many. Where the head
    // held no whole group, groups are long or keys rare: few points, each
    // as long as its share.
    int64_t group = 0;
    int points = FewestSamples;
    if (keys.size() >= 2) {
        group = (keys.back() - keys.front()) / int64_t(keys.size() - 1);
        points = 1 + int(std::clamp<int64_t>((SampledBytes - headRead) / std::max(WindowBytes, group),
                                             FewestSamples - 1, MostSamples - 1));
    }
    int64_t left = SampledBytes - headRead;
    for (int i = 1; i < points; ++i) {
        // What the cut pictures' edges took is taken from the points after:
        // the last still reaches the end.
        int64_t share = std::max(EdgeBytes, left / (points - i));
        if (group > 0 && share > group)
            share -= share % group;
        const int64_t at = headRead + std::max<int64_t>(0, fileBytes - share - headRead) * i / (points - 1);
        const int64_t end = std::min(fileBytes, at + share);
        if (at >= end)
            continue;
        starts.clear();
        if (!StreamIndex::sample(file.fd, codec, at, end, starts, rate))
            return false;
        int64_t read = end - at;
        const int64_t most = std::min(MostEdgeBytes, (end - at) / 4);
        const int64_t before = startBefore(file.fd, codec, at, headRead, most, read, rate);
        const int64_t after = startAfter(file.fd, codec, end - 1, fileBytes, most, read, rate);
        left -= read;
        samples.push_back(Sample{at, end, picturesWithin(starts, at, end, before, after)});
    }

    // The pictures read are counted; the bytes between two points take
    // each point's pictures per byte for the half nearer to it, so a
    // scene that changes halfway weighs as much as it lasts. Not the
    // head's, which often starts unlike the rest while the encoder's rate
    // settles: the bytes after it take the next point's.
    int64_t spanBytes = 0;
    double spanPictures = 0;
    double count = double(samples.front().from - firstOffset) * samples.front().density();
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample &sample = samples[i];
        count += sample.pictures;
        spanBytes += sample.to - sample.from;
        spanPictures += sample.pictures;
        if (i + 1 == samples.size()) {
            count += double(std::max<int64_t>(0, fileBytes - sample.to)) * sample.density();
            break;
        }
        const Sample &next = samples[i + 1];
        const double gap = double(std::max<int64_t>(0, next.from - sample.to));
        count += i == 0 ? gap * next.density() : gap / 2 * (sample.density() + next.density());
    }
    if (spanPictures < 2)
        return false;
    perPicture = double(spanBytes) / spanPictures;
    pictureCount = std::max<int64_t>(1, std::llround(count));
    return true;
}

bool RawStreamEstimate::nearestKey(const std::string &path, StreamIndex::Codec codec, int64_t offset,
                                   int64_t &keyOffset)
{
    File file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return false;
    std::vector<StreamIndex::PictureStart> starts;
    StreamIndex rate;
    const int64_t from = std::max<int64_t>(0, offset - KeySearchBytes / 2);
    if (!StreamIndex::sample(file.fd, codec, from, std::max(from, offset) + KeySearchBytes / 2, starts, rate))
        return false;
    const StreamIndex::PictureStart *best = nullptr;
    for (const StreamIndex::PictureStart &start : starts) {
        if (!start.key)
            continue;
        if (start.offset <= offset || !best)
            best = &start;
        if (start.offset > offset)
            break;
    }
    if (!best)
        return false;
    keyOffset = best->offset;
    return true;
}
