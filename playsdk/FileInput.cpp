#include "FileInput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// libavformat's own buffer for files.
constexpr int BufferBytes = 32768;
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
    // libavformat itself; on failure the context is freed and nulled.
    return avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0;
}

void FileInput::scattered()
{
    if (fd >= 0)
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

int FileInput::read(void *opaque, uint8_t *buffer, int size)
{
    auto *input = static_cast<FileInput *>(opaque);
    ssize_t got;
    do
        got = ::read(input->fd, buffer, size_t(size));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    return int(got);
}

int64_t FileInput::seek(void *opaque, int64_t offset, int whence)
{
    auto *input = static_cast<FileInput *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status;
        return fstat(input->fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(input->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}
