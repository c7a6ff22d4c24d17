#include "StreamIndex.h"
#include "ParameterSetTiming.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Large enough that the system calls cost nothing beside the search,
// small enough that a stop is seen within a few milliseconds of reading
// from a slow disk.
constexpr size_t ChunkBytes = 256 << 10;
// Of a NAL unit, the header and the first byte of a slice header are
// all the count needs.
constexpr size_t HeaderBytes = 3;
// A parameter set, with scaling lists, fits many times over.
constexpr size_t ParameterSetBytes = 1024;
// The count reads only what the kernel's read-ahead has brought: a read of
// what has not come waits for all the read-ahead asked before it, on a
// USB disk tens of milliseconds, and a stop would wait as long. It looks
// this often whether what it waits for has come, and after this many
// looks in a row without a byte reads as usual. Where the file system
// cannot tell, or after reads that time out twice in a row (a kernel
// whose reads that do not wait start no read-ahead), it reads as usual
// from then on.
constexpr auto PollEvery = std::chrono::milliseconds(2);
constexpr int LongestPolls = 100;
constexpr int TimeoutsBeforeGivingUp = 2;

// Exp-Golomb code read from the top of `window`, which holds `count` bits.
int firstUe(uint32_t window, int count)
{
    int zeros = 0;
    while (zeros < count && !(window & (1u << (count - 1 - zeros))))
        ++zeros;
    if (2 * zeros + 1 > count)
        return -1;
    const uint32_t rest = (window >> (count - 2 * zeros - 1)) & ((1u << (zeros + 1)) - 1);
    return int(rest) - 1;
}

ssize_t preadFully(int fd, uint8_t *data, size_t size, int64_t at)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, at + int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

// The same, reading only what the disk has brought into memory, and
// asking `goOn` while it waits for the rest: -1 on an error, -2 once
// `goOn` says to stop. `timeouts` counts the reads in a row that waited
// too long; at its limit, or where the file system cannot tell, it reads
// as usual.
ssize_t preadWhenThere(int fd, uint8_t *data, size_t size, int64_t at, const std::function<bool()> &goOn,
                       int &timeouts)
{
    if (timeouts >= TimeoutsBeforeGivingUp)
        return preadFully(fd, data, size, at);
    size_t done = 0;
    int polls = 0;
    while (done < size) {
        iovec part{data + done, size - done};
        const ssize_t got = ::preadv2(fd, &part, 1, at + int64_t(done), RWF_NOWAIT);
        if (got > 0) {
            done += size_t(got);
            polls = 0;
            continue;
        }
        if (got == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || ++polls > LongestPolls) {
            timeouts = errno == EAGAIN ? timeouts + 1 : TimeoutsBeforeGivingUp;
            const ssize_t rest = preadFully(fd, data + done, size - done, at + int64_t(done));
            return rest < 0 ? -1 : ssize_t(done) + rest;
        }
        if (!goOn())
            return -2;
        std::this_thread::sleep_for(PollEvery);
    }
    timeouts = 0;
    return ssize_t(done);
}

} // namespace

bool StreamIndex::rawCodec(const char *formatName, Codec &codec)
{
    if (!formatName)
        return false;
    if (std::strcmp(formatName, "h264") == 0)
        codec = Codec::H264;
    else if (std::strcmp(formatName, "hevc") == 0)
        codec = Codec::H265;
    else
        return false;
    return true;
}

bool StreamIndex::scan(const std::string &path, Codec codec, const Progress &progress)
{
    *this = StreamIndex();
    streamCodec = codec;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const bool read = scanRange(fd, 0, -1, progress, true);
    ::close(fd);
    openKey = -1;
    return read && pictureCount > 0 && !keyList.empty();
}

bool StreamIndex::sample(int fd, Codec codec, int64_t begin, int64_t end, std::vector<PictureStart> &starts,
                         StreamIndex &rate)
{
    return sampleUntilKeys(fd, codec, begin, end, 0, starts, rate) >= 0;
}

int64_t StreamIndex::sampleUntilKeys(int fd, Codec codec, int64_t begin, int64_t end, int keys,
                                     std::vector<PictureStart> &starts, StreamIndex &rate)
{
    StreamIndex window;
    window.streamCodec = codec;
    window.sampled = &starts;
    int64_t reached = -1;
    Progress stop;
    if (keys > 0) {
        stop = [&](const StreamIndex &, int64_t scanned) {
            if (std::count_if(starts.begin(), starts.end(), [](const PictureStart &start) { return start.key; }) < keys)
                return true;
            reached = scanned;
            return false;
        };
    }
    const bool read = window.scanRange(fd, begin, end, stop, false);
    if (window.rateRead && !rate.rateRead) {
        rate.rateNum = window.rateNum;
        rate.rateDen = window.rateDen;
        rate.rateRead = true;
    }
    if (reached >= 0)
        return reached;
    return read ? std::max(begin, window.fileBytes) : -1;
}

void StreamIndex::restore(Codec codec, int64_t pictures, int64_t rateNumerator, int64_t rateDenominator,
                          bool rateFromStream, int64_t bytes, std::vector<Key> keys)
{
    *this = StreamIndex();
    streamCodec = codec;
    pictureCount = pictures;
    rateNum = rateNumerator;
    rateDen = rateDenominator;
    rateRead = rateFromStream;
    fileBytes = bytes;
    keyList = std::move(keys);
}

// `end` negative reads to the end of the file.
bool StreamIndex::scanRange(int fd, int64_t begin, int64_t end, const Progress &progress, bool whenThere)
{
    int timeouts = 0;
    // Start codes are found by their 01 byte; the bytes before a chunk's
    // end that a start code or header could still need are carried over.
    std::vector<uint8_t> buffer(ChunkBytes);
    size_t have = 0;
    int64_t base = begin;
    bool atEnd = false;
    while (!atEnd) {
        size_t room = buffer.size() - have;
        if (end >= 0)
            room = size_t(std::clamp<int64_t>(end - (base + int64_t(have)), 0, int64_t(room)));
        const auto goOn = [&] { return !progress || progress(*this, base); };
        const ssize_t got = room == 0    ? 0
                            : whenThere ? preadWhenThere(fd, buffer.data() + have, room, base + int64_t(have), goOn,
                                                         timeouts)
                                        : preadFully(fd, buffer.data() + have, room, base + int64_t(have));
        if (got < 0)
            return false;
        atEnd = size_t(got) < buffer.size() - have;
        have += size_t(got);
        const size_t limit = atEnd ? have : (have > HeaderBytes ? have - HeaderBytes : 0);
        size_t at = base == begin ? 2 : 3;
        while (at < limit) {
            const void *found = std::memchr(buffer.data() + at, 1, limit - at);
            if (!found)
                break;
            at = size_t(static_cast<const uint8_t *>(found) - buffer.data());
            if (buffer[at - 1] == 0 && buffer[at - 2] == 0) {
                const size_t first = at >= 3 && buffer[at - 3] == 0 ? at - 3 : at - 2;
                countNal(base + int64_t(first), base + int64_t(at) + 1, buffer.data() + at + 1,
                         std::min(HeaderBytes, have - at - 1), fd);
            }
            at += 1;
        }
        if (atEnd) {
            fileBytes = base + int64_t(have);
            break;
        }
        const size_t keep = std::max<size_t>(limit, 3) - 3;
        std::memmove(buffer.data(), buffer.data() + keep, have - keep);
        base += int64_t(keep);
        have -= keep;
        if (progress && !progress(*this, base))
            return false;
    }
    return true;
}

void StreamIndex::countNal(int64_t offset, int64_t headerOffset, const uint8_t *header, size_t available, int fd)
{
    const bool h264 = streamCodec == Codec::H264;
    if (available < (h264 ? 2u : 3u))
        return; // cut inside the header: nothing of the unit is usable
    const int type = h264 ? header[0] & 0x1f : (header[0] >> 1) & 0x3f;
    const bool picture = h264 ? (type == 1 || type == 2 || type == 5) : type < 32;

    if (!picture) {
        const bool startsUnit = h264 ? (type >= 6 && type <= 9) || (type >= 14 && type <= 18)
                                     : (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44)
                                           || (type >= 48 && type <= 55);
        if (startsUnit && previousWasPicture) {
            accessUnitStart = offset;
            previousWasPicture = false;
        } else if (startsUnit && accessUnitStart < 0) {
            accessUnitStart = offset;
        }
        if (h264 && type == 6 && header[1] == 6)
            recoveryPoint = true;
        // The first set of each kind; they repeat before every key picture.
        const bool timingSet = h264 ? type == 7 : type == 32 || type == 33;
        if (!rateRead && timingSet && !(setsTried & (uint64_t(1) << type))) {
            setsTried |= uint64_t(1) << type;
            uint8_t set[ParameterSetBytes];
            const ssize_t got = pread(fd, set, sizeof set, headerOffset);
            int64_t num = 0, den = 0;
            const size_t size = got > 0 ? size_t(got) : 0;
            const bool found = size > 0
                               && (h264          ? ParameterSetTiming::fromH264Sps(set, size, num, den)
                                   : type == 32 ? ParameterSetTiming::fromH265Vps(set, size, num, den)
                                                : ParameterSetTiming::fromH265Sps(set, size, num, den));
            if (found) {
                rateNum = num;
                rateDen = den;
                rateRead = true;
            }
        }
        return;
    }

    const bool firstSlice = (h264 ? header[1] : header[2]) & 0x80;
    if (!firstSlice) {
        previousWasPicture = true;
        return;
    }
    const int64_t unitStart = !previousWasPicture && accessUnitStart >= 0 ? accessUnitStart : offset;
    previousWasPicture = true;
    accessUnitStart = -1;

    bool key = false;
    if (sampled) {
        const int sliceType = h264 && available >= 3 ? firstUe(((header[1] & 0x7f) << 8) | header[2], 15) : -1;
        key = h264 ? type == 5 || (recoveryPoint && (sliceType == 2 || sliceType == 7)) : type >= 16 && type <= 23;
        recoveryPoint = false;
        sampled->push_back(PictureStart{unitStart, key});
        return;
    }
    if (h264) {
        // After first_mb_in_slice (a single 1 bit): slice_type, 2 or 7 for I.
        const int sliceType = available >= 3 ? firstUe(((header[1] & 0x7f) << 8) | header[2], 15) : -1;
        key = type == 5 || (recoveryPoint && (sliceType == 2 || sliceType == 7));
        recoveryPoint = false;
    } else {
        key = type >= 16 && type <= 23;
        const bool skippedLeading = type == 8 || type == 9;
        const bool leading = type >= 6 && type <= 9;
        // Leading pictures that decoding from the key skips come first in
        // display order: the first picture shown moves past them. Those of
        // the first key are never shown.
        if (openKey == 0 && skippedLeading)
            return;
        if (openKey > 0 && skippedLeading)
            ++keyList[size_t(openKey)].picture;
        else if (!leading)
            openKey = -1;
    }
    // A stream cut in the middle of a group starts with pictures that
    // cannot be decoded: decoders show none before the first key.
    if (!key && keyList.empty())
        return;
    if (key) {
        keyList.push_back(Key{pictureCount, unitStart});
        openKey = h264 ? -1 : int64_t(keyList.size()) - 1;
    }
    ++pictureCount;
}

double StreamIndex::seconds() const
{
    return double(pictureCount) * double(rateDen) / double(rateNum);
}

double StreamIndex::timeOf(int64_t picture) const
{
    return double(picture) * double(rateDen) / double(rateNum);
}

int64_t StreamIndex::pictureAt(double seconds) const
{
    // A picture's own start time, after a round trip through a double or
    // the text of a filter, still names that picture.
    const double picture = std::floor(seconds * double(rateNum) / double(rateDen) + 1e-3);
    return std::clamp<int64_t>(int64_t(picture), 0, std::max<int64_t>(pictureCount - 1, 0));
}

const StreamIndex::Key &StreamIndex::keyFor(int64_t picture) const
{
    auto after = std::upper_bound(keyList.begin(), keyList.end(), picture,
                                  [](int64_t wanted, const Key &key) { return wanted < key.picture; });
    return after == keyList.begin() ? keyList.front() : *(after - 1);
}

double StreamIndex::completeMp4Seconds(AVFormatContext *input, int videoStream, int64_t fileSize)
{
    AVStream *stream = input->streams[videoStream];
    const int count = avformat_index_get_entries_count(stream);
    bool cut = false;
    int64_t last = AV_NOPTS_VALUE;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
        if (entry->pos + entry->size > fileSize)
            cut = true;
        else if (last == AV_NOPTS_VALUE || entry->timestamp > last)
            last = entry->timestamp;
    }
    if (!cut)
        return -1;
    if (last == AV_NOPTS_VALUE)
        return 0;
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return std::max(0.0, double(last - start) * av_q2d(stream->time_base));
}

bool StreamIndex::seeksToAnyPicture(AVFormatContext *input, int videoStream)
{
    const char *format = input->iformat->name;
    const AVStream *stream = input->streams[videoStream];
    // An AVI cut by a power loss has lost the index at its end: libavformat
    // seeks it by the keys it meets reading on from the target.
    const bool aviWithoutIndex = std::strcmp(format, "avi") == 0
                                 && avformat_index_get_entries_count(stream)
                                        < std::max<int64_t>(stream->nb_frames, stream->duration);
    return std::strcmp(format, "mpeg") == 0 || std::strcmp(format, "mpegts") == 0 || aviWithoutIndex;
}

double StreamIndex::seekPreroll(AVFormatContext *input, int videoStream)
{
    if (!seeksToAnyPicture(input, videoStream))
        return 0;
    const AVStream *stream = input->streams[videoStream];
    // Recorders keep the distance between keys; the first two tell it. A
    // stream whose keys lie further apart than `LongestLook` is sought from
    // as far back as the look went.
    const AVRational timeBase = stream->time_base;
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return LongestLook;
    int64_t firstKey = AV_NOPTS_VALUE;
    double span = LongestLook;
    for (int read = 0; read < 20000 && av_read_frame(input, packet) >= 0; ++read) {
        const bool video = packet->stream_index == videoStream;
        const bool key = video && (packet->flags & AV_PKT_FLAG_KEY);
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        av_packet_unref(packet);
        if (!video || time == AV_NOPTS_VALUE || (firstKey == AV_NOPTS_VALUE && !key))
            continue;
        if (firstKey == AV_NOPTS_VALUE) {
            firstKey = time;
            continue;
        }
        const double seconds = double(time - firstKey) * av_q2d(timeBase);
        if (seconds <= 0)
            continue;
        span = std::min(LongestLook, seconds);
        if (key)
            break;
    }
    av_packet_free(&packet);
    // Later distances may be a little longer than the first.
    return span * 1.5;
}
