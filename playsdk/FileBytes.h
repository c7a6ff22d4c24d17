#ifndef FILEBYTES_H
#define FILEBYTES_H

#include <cstdint>
#include <functional>
#include <string>

// A file's bytes read where they lie, on a descriptor of its own: a few
// bytes cost the page that holds them, where libavformat's buffer would
// read 32 KB.
class FileBytes {
public:
    explicit FileBytes(const std::string &path);
    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    // 0 where the file cannot be opened.
    int64_t size() const { return bytes; }
    // Reads `count` bytes at `offset` whole; false otherwise.
    bool read(int64_t offset, uint8_t *into, size_t count) const;
    std::function<bool(int64_t, uint8_t *, size_t)> reader() const
    {
        return [this](int64_t offset, uint8_t *into, size_t count) { return read(offset, into, count); };
    }

    // The same on a descriptor open elsewhere.
    static bool readWhole(int fd, int64_t offset, uint8_t *into, size_t count);

private:
    int fd = -1;
    int64_t bytes = 0;
};

#endif
