#include "RawStreamEstimate.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Windows of equal size, evenly spread from the first byte to the last,
// each standing for as much of the file; more of them follow changes of
// the scene better, fewer cost fewer seeks on a disk.
constexpr int Windows = 16;
constexpr int64_t WindowBytes = RawStreamEstimate::SampledBytes / Windows;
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

    // Pictures per byte from the first picture to the last of each
    // window, which stands for the part of the file nearer to it than to
    // the others: a window may hold a key picture or not, as the file
    // does on average, and a scene that changes halfway weighs as much as
    // it lasts.
    struct Window {
        int64_t at = 0;
        double density = 0;
    };
    std::vector<Window> measured;
    int64_t spanBytes = 0, spanPictures = 0;
    std::vector<StreamIndex::PictureStart> starts;
    const int64_t lastStart = std::max<int64_t>(0, fileBytes - WindowBytes);
    for (int i = 0; i < Windows; ++i) {
        const int64_t at = lastStart * i / (Windows - 1);
        starts.clear();
        if (!StreamIndex::sample(file.fd, codec, at, std::min(fileBytes, at + WindowBytes), starts, rate))
            return false;
        if (i == 0 && !starts.empty())
            firstOffset = starts.front().offset;
        if (starts.size() < 2 || starts.back().offset <= starts.front().offset)
            continue;
        const int64_t bytes = starts.back().offset - starts.front().offset;
        const int64_t pictures = int64_t(starts.size()) - 1;
        spanBytes += bytes;
        spanPictures += pictures;
        measured.push_back(Window{at + WindowBytes / 2, double(pictures) / double(bytes)});
    }
    if (measured.empty())
        return false;
    double count = 0;
    for (size_t i = 0; i < measured.size(); ++i) {
        const int64_t from = i == 0 ? firstOffset : (measured[i - 1].at + measured[i].at) / 2;
        const int64_t to = i + 1 == measured.size() ? fileBytes : (measured[i].at + measured[i + 1].at) / 2;
        count += measured[i].density * double(std::max<int64_t>(0, to - from));
    }
    perPicture = double(spanBytes) / double(spanPictures);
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
