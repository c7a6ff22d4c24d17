#ifndef INDEXCACHE_H
#define INDEXCACHE_H

#include "StreamIndex.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The indexes of raw streams, kept on disk so that a long stream opened
// again is not read again while it is unchanged. The folder is the user's
// own (mode 0700, refused when another user owns it or may enter it), a
// file is written whole beside its name and renamed into place, and one
// that does not read back whole, from this version, for this very file,
// is ignored. The most recently used files are kept.
class IndexCache {
public:
    // What identifies one state of a file: a file replaced, grown or
    // written to, or the same name on another disk, has another key.
    struct FileKey {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        std::string path;
        bool operator==(const FileKey &other) const;
        bool operator<(const FileKey &other) const;
    };
    static bool keyOf(const std::string &path, FileKey &key);

    static constexpr size_t KeptFiles = 64;

    // `folder` is made if missing.
    explicit IndexCache(std::string folder);
    // $XDG_CACHE_HOME, else ~/.cache, then the player's folder in it.
    static std::string defaultFolder();

    bool load(const FileKey &key, StreamIndex &index) const;
    bool store(const FileKey &key, const StreamIndex &index) const;
    // Where the index of `key` is kept.
    std::string fileFor(const FileKey &key) const;

private:
    bool privateFolder() const;
    void prune(const std::string &kept) const;

    std::string folder;
};

#endif
