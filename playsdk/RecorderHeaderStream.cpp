/*
 * Detects program streams whose map names G.711 sound but which lack the recorder header, and
 * serves a file to mpv with such a header in front. `missingHeaderAudio` inspects the start of the
 * file; `install` registers the protocol on an mpv handle, which has to come before that handle
 * loads a `url`. From then on mpv opens, reads, seeks and closes through the callbacks here, which
 * share one `OpenFile` per opened stream.
 */
#include "RecorderHeaderStream.h"

#include <mpv/stream_cb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

const char Protocol[] = "k5ps";
const char Prefix[] = "k5ps://";

// Stream types that recorders give G.711 in a stream map.
constexpr uint8_t ALawType = 0x90;
constexpr uint8_t MuLawType = 0x91;

// The demuxer reads the header's first four bytes only; the rest of a
// recorder's header describes its streams, which the stream map also does.
const uint8_t Header[RecorderHeaderStream::HeaderBytes] = {'I', 'M', 'K', 'H'};

struct OpenFile {
    int fd = -1;
    int64_t size = 0;     // of the file, without the header
    int64_t position = 0; // in the file behind the header
};

// Positions count the header: 0 to 39 come from `Header`, and position 40 is byte 0 of the file. A
// read of 100 bytes at position 30 copies 10 header bytes, then reads 90 from the start of the
// file.
int64_t readAt(void *cookie, char *buffer, uint64_t bytes)
{
    auto *file = static_cast<OpenFile *>(cookie);
    uint64_t done = 0;
    if (file->position < RecorderHeaderStream::HeaderBytes) {
        const uint64_t part = std::min<uint64_t>(bytes, uint64_t(RecorderHeaderStream::HeaderBytes - file->position));
        std::memcpy(buffer, Header + file->position, part);
        done = part;
        file->position += int64_t(part);
    }
    while (done < bytes) {
        const ssize_t got = pread(file->fd, buffer + done, bytes - done, file->position - RecorderHeaderStream::HeaderBytes);
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already copied are handed over first; an error is reported only when there are
        // none. A result of 0 means the end of the stream.
        if (got < 0)
            return done > 0 ? int64_t(done) : -1;
        if (got == 0)
            break;
        done += uint64_t(got);
        file->position += got;
    }
    return int64_t(done);
}

int64_t seekTo(void *cookie, int64_t offset)
{
    auto *file = static_cast<OpenFile *>(cookie);
    if (offset < 0)
        return MPV_ERROR_GENERIC;
    file->position = offset;
    return offset;
}

int64_t sizeOf(void *cookie)
{
    return static_cast<OpenFile *>(cookie)->size + RecorderHeaderStream::HeaderBytes;
}

void closeFile(void *cookie)
{
    auto *file = static_cast<OpenFile *>(cookie);
    ::close(file->fd);
    delete file;
}

// On success mpv owns the `OpenFile` through the cookie until it calls `closeFile`, which releases
// both the descriptor and the object. On failure no cookie is set, so the descriptor has to be
// closed here.
int openUrl(void *, char *uri, mpv_stream_cb_info *info)
{
    if (std::strncmp(uri, Prefix, sizeof Prefix - 1) != 0)
        return MPV_ERROR_LOADING_FAILED;
    const int fd = ::open(uri + sizeof Prefix - 1, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        if (fd >= 0)
            ::close(fd);
        return MPV_ERROR_LOADING_FAILED;
    }
    auto *file = new OpenFile;
    file->fd = fd;
    file->size = status.st_size;
    info->cookie = file;
    info->read_fn = readAt;
    info->seek_fn = seekTo;
    info->size_fn = sizeOf;
    info->close_fn = closeFile;
    return 0;
}

// The sound's stream type in the stream map starting at `map` (its start
// code), of which `available` bytes are read; 0 when it names none.
uint8_t audioType(const uint8_t *map, size_t available)
{
    if (available < 12)
        return 0;
    // The length counts the bytes after itself, so the map ends at 6 + length. With a length of
    // 18, no descriptors and 8 bytes of entries, the map ends at 24, the entries' length stands at
    // 10 and the entries lie at 12 and 16; the last four bytes are the checksum.
    const size_t length = size_t(map[4]) << 8 | map[5];
    const size_t end = std::min(available, 6 + length);
    size_t at = 10 + (size_t(map[8]) << 8 | map[9]);
    if (at + 2 > end)
        return 0;
    const size_t entriesEnd = std::min(end, at + 2 + (size_t(map[at]) << 8 | map[at + 1]));
    // An entry is a type, a stream id and the length of its descriptors, which are skipped.
    // Lengths come from the file, so both loop bounds are held within the bytes read.
    for (at += 2; at + 4 <= entriesEnd; at += 4 + (size_t(map[at + 2]) << 8 | map[at + 3])) {
        const uint8_t type = map[at];
        const uint8_t id = map[at + 1];
        // Ids 0xc0 to 0xdf are those of audio streams; the type alone does not decide.
        if (id >= 0xc0 && id <= 0xdf && (type == ALawType || type == MuLawType))
            return type;
    }
    return 0;
}

} // namespace

int RecorderHeaderStream::missingHeaderAudio(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<uint8_t> start(static_cast<size_t>(LookBytes));
    size_t have = 0;
    // `pread` may return less than asked, so it is repeated until the buffer is full or the file
    // ends. After an error, what was read so far is still searched.
    for (ssize_t got; have < start.size() && (got = pread(fd, start.data() + have, start.size() - have, off_t(have))) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        have += size_t(got);
    }
    ::close(fd);
    if (have >= 4 && std::memcmp(start.data(), Header, 4) == 0)
        return 0;
    for (size_t at = 0; at + 4 <= have; ++at) {
        // 00 00 01 bc is the start code of a program stream map. The first one found decides, even
        // when it names no G.711 sound.
        if (start[at] != 0 || start[at + 1] != 0 || start[at + 2] != 1 || start[at + 3] != 0xbc)
            continue;
        const uint8_t type = audioType(start.data() + at, have - at);
        return type == ALawType ? AV_CODEC_ID_PCM_ALAW : type == MuLawType ? AV_CODEC_ID_PCM_MULAW : 0;
    }
    return 0;
}

std::string RecorderHeaderStream::url(const std::string &path)
{
    // The path is appended unescaped, since `openUrl` passes everything behind the prefix to
    // `open` as it stands.
    return Prefix + path;
}

bool RecorderHeaderStream::install(mpv_handle *handle)
{
    return mpv_stream_cb_add_ro(handle, Protocol, nullptr, openUrl) >= 0;
}
