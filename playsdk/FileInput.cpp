#include "FileInput.h"
#include "FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// libavformat's own buffer for files.
constexpr int BufferBytes = 32768;
// What the kernel reads at the least.
constexpr int64_t Page = 4096;
} // namespace

FileInput::~FileInput()
{
    avformat_close_input(&format);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (fd >= 0)
        ::close(fd);
}

bool FileInput::open(const std::string &path)
{
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    end = status.st_size;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferBytes));
    if (!buffer)
        return false;
    io = avio_alloc_context(buffer, BufferBytes, 0, this, &FileInput::read, nullptr, &FileInput::seek);
    if (!io) {
        av_free(buffer);
        return false;
    }
    format = avformat_alloc_context();
    if (!format)
        return false;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name still guides the container's guess, as for a file opened by
    // libavformat itself; on failure the context is freed and nulled. The
    // guess reads what it asks only: read-ahead started here leaves marks in
    // the page cache that start more of it wherever a later read meets them,
    // even once the file is read scattered.
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    const bool opened = avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0;
    posix_fadvise(fd, 0, 0, POSIX_FADV_NORMAL);
    return opened;
}

void FileInput::scattered()
{
    if (fd >= 0)
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

namespace {
// The zeros are looked for a block at a time: no frame of these containers
// holds a block of zeros.
constexpr int64_t ZeroBlock = 16 << 10;
} // namespace

int64_t FileInput::endBeforeTrailingZeros()
{
    std::vector<uint8_t> bytes(size_t(ZeroBlock), 0);
    int64_t looked = 0;
    // 1 when block `index` holds a byte other than zero, 0 when it does not,
    // -1 when it cannot be read.
    const auto holdsData = [this, &bytes, &looked](int64_t index) {
        const int64_t from = index * ZeroBlock;
        ssize_t got;
        do
            got = pread(fd, bytes.data(), size_t(std::min(ZeroBlock, end - from)), off_t(from));
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return -1;
        looked += got;
        return std::any_of(bytes.begin(), bytes.begin() + got, [](uint8_t byte) { return byte != 0; }) ? 1 : 0;
    };
    const int64_t blocks = (end + ZeroBlock - 1) / ZeroBlock;
    if (blocks < 2 || holdsData(blocks - 1) != 0 || holdsData(0) != 1)
        return looked;
    // Each look reads a block only, not the disk's read-ahead; libavformat
    // then reads from the start as usual.
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    struct Usual {
        int fd;
        ~Usual() { posix_fadvise(fd, 0, 0, POSIX_FADV_NORMAL); }
    } usual{fd};
    // Halving finds where data gives way to zeros; zeros in the middle of
    // the footage (pages the disk never wrote) can be such a place too. So
    // places past it are looked at, twice as far each time and spread
    // over the rest, and where one holds data the halving goes on from it:
    // a hole is passed wherever the footage after it is as long as it is.
    constexpr int Spread = 8;
    int64_t data = 0, zeros = blocks - 1;
    for (;;) {
        while (zeros - data > 1) {
            const int64_t middle = data + (zeros - data) / 2;
            const int holds = holdsData(middle);
            if (holds < 0)
                return looked;
            (holds ? data : zeros) = middle;
        }
        std::vector<int64_t> places;
        for (int64_t step = 1; zeros + step < blocks - 1; step *= 2)
            places.push_back(zeros + step);
        for (int i = 1; i <= Spread; ++i)
            places.push_back(zeros + (blocks - 1 - zeros) * i / (Spread + 1));
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        int64_t later = -1;
        for (auto place = places.rbegin(); place != places.rend() && later < 0; ++place) {
            if (*place <= zeros)
                continue;
            const int holds = holdsData(*place);
            if (holds < 0)
                return looked;
            if (holds)
                later = *place;
        }
        if (later < 0)
            break;
        data = later;
        zeros = blocks - 1;
    }
    end = std::min(end, zeros * ZeroBlock);
    return looked;
}

bool FileInput::readAt(int64_t offset, uint8_t *bytes, size_t count)
{
    if (fd < 0 || offset < 0 || offset + int64_t(count) > end)
        return false;
    if (count > 0)
        pagesReadAt += ((offset + int64_t(count) - 1) / Page - offset / Page + 1) * Page;
    return FileBytes::readWhole(fd, offset, bytes, count);
}

int FileInput::read(void *opaque, uint8_t *buffer, int size)
{
    auto *input = static_cast<FileInput *>(opaque);
    if (input->position >= input->end)
        return AVERROR_EOF;
    const size_t wanted = size_t(std::min<int64_t>(size, input->end - input->position));
    ssize_t got;
    do
        got = pread(input->fd, buffer, wanted, off_t(input->position));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    input->position += got;
    return int(got);
}

int64_t FileInput::seek(void *opaque, int64_t offset, int whence)
{
    auto *input = static_cast<FileInput *>(opaque);
    if (whence & AVSEEK_SIZE)
        return input->end;
    int64_t at = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        at += input->position;
        break;
    case SEEK_END:
        at += input->end;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (at < 0)
        return AVERROR(EINVAL);
    input->position = at;
    return at;
}
