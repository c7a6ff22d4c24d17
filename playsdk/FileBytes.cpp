/*
 * Takes a file's size once, at opening, and holds reads to it, looping over pread until all the
 * bytes have come.
 */
#include "FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileBytes::FileBytes(const std::string &path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    struct stat status;
    // Anything but a regular file keeps size 0, so read() refuses even one byte.
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        bytes = status.st_size;
}

FileBytes::~FileBytes()
{
    if (fd >= 0)
        ::close(fd);
}

bool FileBytes::read(int64_t offset, uint8_t *into, size_t count) const
{
    return offset >= 0 && offset + int64_t(count) <= bytes && readWhole(fd, offset, into, count);
}

bool FileBytes::readWhole(int fd, int64_t offset, uint8_t *into, size_t count)
{
    for (size_t done = 0; done < count;) {
        const ssize_t got = pread(fd, into + done, count - done, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file ends early, as when it shrank since opening; going on would loop
        // forever.
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}
