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

private:
    static int read(void *opaque, uint8_t *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    int fd = -1;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
};

#endif
