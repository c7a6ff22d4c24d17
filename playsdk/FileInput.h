#ifndef FILEINPUT_H
#define FILEINPUT_H

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;

// A recording opened by libavformat through a descriptor of its own, so
// that the kernel's read-ahead can be turned off once the reading jumps
// about the file: sampling a file of gigabytes reads a few hundred KB at
// each of dozens of places, and a disk whose read-ahead is megabytes
// would otherwise read tens of times that.
class FileInput {
public:
    FileInput() = default;
    ~FileInput();
    FileInput(const FileInput &) = delete;
    FileInput &operator=(const FileInput &) = delete;

    // Opens the file and its container; false if either fails.
    bool open(const std::string &path);
    AVFormatContext *context() const { return format; }
    // From now on, each read takes from the disk what it asks for only.
    void scattered();
    // Recorders that make their files full-size beforehand leave zeros
    // after the last frame when the power goes, up to gigabytes of them.
    // From now on the file ends with the last 16 KB that hold a byte other
    // than zero, for libavformat too, which reads a recording's length
    // from its end. Returns the bytes read to find it.
    int64_t endBeforeTrailingZeros();
    // The file's size, as far as it is read.
    int64_t size() const { return end; }
    // Reads `count` bytes at `offset` past libavformat's buffer, which
    // would read 32 KB for a few; false unless all of them came.
    bool readAt(int64_t offset, uint8_t *bytes, size_t count);
    // What those reads took from the disk: whole pages.
    int64_t bytesReadAt() const { return pagesReadAt; }

private:
    static int read(void *opaque, uint8_t *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    int fd = -1;
    int64_t end = 0;
    int64_t position = 0;
    int64_t pagesReadAt = 0;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
};

#endif
