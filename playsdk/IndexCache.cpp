/*
 * Keeps stream indexes on disk, one file per recording, named by a hash of the recording's
 * identity: device, inode, size, modification time and path. A file holds the magic, that
 * identity, the index's figures and keys, and last a checksum over all before it. Storing writes a
 * temporary file, renames it into place and then prunes the folder; loading checks the checksum,
 * the identity and the ranges before it fills the index, then marks the file as used. Both refuse
 * to work unless the folder belongs to this user alone. Writing and reading must agree on the
 * order and width of every field.
 */
#include "IndexCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Changes whenever what the file holds or how the index is counted changes.
constexpr char Magic[8] = {'K', '5', 'I', 'D', 'X', 0, 0, 2};
constexpr const char *Suffix = ".index";
// Beyond any real index: a hundred hours at 50 pictures a second, a key each.
constexpr uint64_t MostKeys = 100ull * 3600 * 50;

// 64-bit FNV-1a, used both for the file names and for the checksum, so a change here makes every
// stored file unfindable.
uint64_t fnv1a(const void *data, size_t size, uint64_t hash = 1469598103934665603ull)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

class Writer {
public:
    // Copies the value's bytes as they lie in memory, so the argument's type sets the width in the
    // file and the byte order is the machine's.
    template <typename T> void put(const T &value) { bytes(&value, sizeof value); }
    void bytes(const void *data, size_t size)
    {
        const auto *p = static_cast<const uint8_t *>(data);
        out.insert(out.end(), p, p + size);
    }
    std::vector<uint8_t> out;
};

// Keeps a reference only: the vector must outlive the reader.
class Reader {
public:
    Reader(const std::vector<uint8_t> &in) : in(in) {}
    template <typename T> bool get(T &value) { return bytes(&value, sizeof value); }
    bool bytes(void *data, size_t size)
    {
        // The position never passes the size, so this difference cannot wrap, as a sum of position
        // and size could.
        if (in.size() - at < size)
            return false;
        std::memcpy(data, in.data() + at, size);
        at += size;
        return true;
    }
    size_t left() const { return in.size() - at; }

private:
    const std::vector<uint8_t> &in;
    size_t at = 0;
};

// The same bytes are hashed for the file's name and compared as its header on loading. The path's
// length goes ahead of the path, so that its end is known.
void putKey(Writer &writer, const IndexCache::FileKey &key)
{
    writer.put(key.device);
    writer.put(key.inode);
    writer.put(key.size);
    writer.put(key.modifiedSeconds);
    writer.put(key.modifiedNanoseconds);
    writer.put(uint64_t(key.path.size()));
    writer.bytes(key.path.data(), key.path.size());
}

// A write may take fewer bytes than offered; the loop goes on from where it stopped.
bool writeAll(int fd, const std::vector<uint8_t> &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

bool readAll(const std::string &path, std::vector<uint8_t> &data)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat status;
    // Asked of the open descriptor, so the answers are about the very file that is then read.
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid()
              && status.st_size < (int64_t(1) << 31);
    if (ok) {
        data.resize(size_t(status.st_size));
        size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            // A file that became shorter since its size was taken gives 0 here, and the read fails
            // as a whole.
            ok = got > 0;
            done += ok ? size_t(got) : 0;
        }
    }
    ::close(fd);
    return ok;
}

// Each missing level of `path`, made for this user only.
bool makeFolders(const std::string &path)
{
    // The search starts past the leading slash: "/a/b" makes "/a", then "/a/b" when no further
    // slash is found.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace

bool IndexCache::FileKey::operator==(const FileKey &other) const
{
    return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds, path)
           == std::tie(other.device, other.inode, other.size, other.modifiedSeconds, other.modifiedNanoseconds,
                       other.path);
}

bool IndexCache::FileKey::operator<(const FileKey &other) const
{
    return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds, path)
           < std::tie(other.device, other.inode, other.size, other.modifiedSeconds, other.modifiedNanoseconds,
                      other.path);
}

// Follows symbolic links, so the inode is the target's while the path stays as given: one file
// reached by two paths has two keys.
bool IndexCache::keyOf(const std::string &path, FileKey &key)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    key.device = status.st_dev;
    key.inode = status.st_ino;
    key.size = status.st_size;
    key.modifiedSeconds = status.st_mtim.tv_sec;
    key.modifiedNanoseconds = status.st_mtim.tv_nsec;
    key.path = path;
    return true;
}

IndexCache::IndexCache(std::string folder) : folder(std::move(folder)) {}

// A relative path in either variable is ignored. The empty result, when neither serves, makes
// loading and storing fail without touching the disk.
std::string IndexCache::defaultFolder()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/TarnelPlayer/stream-index";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return std::string();
    return std::string(home) + "/.cache/TarnelPlayer/stream-index";
}

// Two keys with the same hash share a name; loading compares the whole key, so the other's file is
// a miss, not a wrong index.
std::string IndexCache::fileFor(const FileKey &key) const
{
    Writer writer;
    putKey(writer, key);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(writer.out.data(), writer.out.size())));
    return folder + "/" + name + Suffix;
}

// A folder that already exists keeps its mode, hence the check after making it: 0700 passes, 0750
// leaves 050 under the mask and is refused. A symbolic link in the folder's place is refused too.
bool IndexCache::privateFolder() const
{
    if (folder.empty() || folder[0] != '/' || !makeFolders(folder))
        return false;
    struct stat status;
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid()
           && (status.st_mode & 077) == 0;
}

// The index is touched only once every check has passed; on false it is as the caller left it.
bool IndexCache::load(const FileKey &key, StreamIndex &index) const
{
    if (!privateFolder())
        return false;
    const std::string file = fileFor(key);
    std::vector<uint8_t> data;
    if (!readAll(file, data) || data.size() < sizeof Magic + sizeof(uint64_t))
        return false;
    uint64_t sum = 0;
    std::memcpy(&sum, data.data() + data.size() - sizeof sum, sizeof sum);
    if (sum != fnv1a(data.data(), data.size() - sizeof sum))
        return false;
    data.resize(data.size() - sizeof sum);

    Writer expected;
    expected.bytes(Magic, sizeof Magic);
    putKey(expected, key);
    // Covers the magic too, so files of another format are misses.
    if (data.size() < expected.out.size() || !std::equal(expected.out.begin(), expected.out.end(), data.begin()))
        return false;
    const std::vector<uint8_t> rest(data.begin() + std::ptrdiff_t(expected.out.size()), data.end());
    Reader reader(rest);
    uint32_t codec = 0, rateRead = 0;
    int64_t pictures = 0, rateNum = 0, rateDen = 0, bytes = 0;
    uint64_t count = 0;
    // The count is capped before it is multiplied: at most 18,000,000 keys of 16 bytes,
    // 288,000,000 bytes, which cannot overflow. The rest must match that size exactly, so the
    // reads in the loop below cannot run short.
    if (!reader.get(codec) || !reader.get(rateRead) || !reader.get(pictures) || !reader.get(rateNum)
        || !reader.get(rateDen) || !reader.get(bytes) || !reader.get(count) || codec > 1 || pictures <= 0
        || rateNum <= 0 || rateDen <= 0 || bytes != key.size || count == 0 || count > MostKeys
        || reader.left() != count * 2 * sizeof(int64_t))
        return false;
    std::vector<StreamIndex::Key> keys(count);
    for (StreamIndex::Key &k : keys) {
        reader.get(k.picture);
        reader.get(k.offset);
        if (k.picture < 0 || k.picture >= pictures || k.offset < 0 || k.offset >= bytes)
            return false;
    }
    index.restore(codec ? StreamIndex::Codec::H265 : StreamIndex::Codec::H264, pictures, rateNum, rateDen,
                  rateRead != 0, bytes, std::move(keys));
    // Used files count as recent.
    utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
    return true;
}

bool IndexCache::store(const FileKey &key, const StreamIndex &index) const
{
    if (!privateFolder())
        return false;
    Writer writer;
    writer.bytes(Magic, sizeof Magic);
    putKey(writer, key);
    writer.put(uint32_t(index.codec() == StreamIndex::Codec::H265 ? 1 : 0));
    writer.put(uint32_t(index.rateFromStream() ? 1 : 0));
    writer.put(index.pictures());
    writer.put(index.rateNumerator());
    writer.put(index.rateDenominator());
    writer.put(index.bytes());
    writer.put(uint64_t(index.keys().size()));
    for (const StreamIndex::Key &k : index.keys()) {
        writer.put(k.picture);
        writer.put(k.offset);
    }
    // The sum is computed before it is appended, so it covers everything but itself.
    writer.put(fnv1a(writer.out.data(), writer.out.size()));

    // Made in the same folder because a rename replaces a file in one step only within a file
    // system; a player loading meanwhile finds the old file or the new one, whole.
    std::string temporary = folder + "/.writing-XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = fchmod(fd, 0600) == 0 && writeAll(fd, writer.out);
    // Closed even when the writing failed, and its result counts, since some file systems report a
    // write error only here.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), fileFor(key).c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    prune(fileFor(key).substr(folder.size() + 1));
    return true;
}

// Removes the least recently used files beyond the limit. It counts every regular file in the
// folder, whatever its suffix.
void IndexCache::prune(const std::string &kept) const
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    struct Entry {
        timespec used;
        std::string name;
    };
    std::vector<Entry> entries;
    const int64_t now = time(nullptr);
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat status;
        if (fstatat(dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        // What a player stopped while writing left behind.
        if (name.rfind(".writing-", 0) == 0) {
            // A younger one may belong to another player still writing it.
            if (now - status.st_mtime > 3600)
                unlinkat(dirfd(dir), name.c_str(), 0);
            continue;
        }
        // Loading sets a file's modification time to the present, so this is the time of its last
        // use.
        entries.push_back(Entry{status.st_mtim, name});
    }
    if (entries.size() > KeptFiles) {
        // Files written in the same tick of the file system's clock tie, so
        // the one just written is kept by name, not by its time.
        std::sort(entries.begin(), entries.end(), [&kept](const Entry &a, const Entry &b) {
            if ((a.name == kept) != (b.name == kept))
                return a.name == kept;
            if (a.used.tv_sec != b.used.tv_sec)
                return a.used.tv_sec > b.used.tv_sec;
            return a.used.tv_nsec > b.used.tv_nsec;
        });
        // Sorted with the kept file first and then the newest, so what lies from this place on is
        // the oldest.
        for (size_t i = KeptFiles; i < entries.size(); ++i)
            unlinkat(dirfd(dir), entries[i].name.c_str(), 0);
    }
    closedir(dir);
}
