#include "DhavFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// A frame ends with "dhav" and its length.
constexpr size_t TrailerBytes = 8;
// No more frames than this come before a picture in its second: sixty
// pictures and their sound, many times over.
constexpr int MostFramesBack = 1024;
// A recording starts with its first frame, or with a file header of 1 KB
// ("DAHUA") before it; no frame ends before either.
constexpr int64_t FileHeaderBytes = 1024;
// A search for a frame reads this much at a time.
constexpr size_t Piece = 4096;

// Halving looks for a frame within this much of each place, and takes
// frames as long as a 4K recorder's keys.
constexpr int64_t LookBytes = 256 << 10;
constexpr int64_t LongestFrame = 4 << 20;
// A key is looked for this many frames back at most: 25-s groups with
// their sound, and more.
constexpr int MostFramesToKey = 4096;

uint32_t littleEndian(const uint8_t *bytes, int count = 4)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

int64_t DhavFrames::Clock::next(const Frame &picture)
{
    // As the demuxer counts: a new second starts at that second, and the
    // pictures of the same second go on by their counts, which wrap at
    // 65535; a count that repeats goes by the frames' numbers.
    const int64_t pictureSecond = DhavFrames::second(picture.date);
    if (started && pictureSecond == second) {
        int64_t step = int64_t(picture.count) - count;
        if (step < 0)
            step += 65535;
        if (step == 0 && rate > 0)
            step = std::llround(double(int64_t(picture.number) - int64_t(number)) * 1000 / rate);
        time += step;
    } else {
        time = pictureSecond * 1000;
    }
    started = true;
    second = pictureSecond;
    count = picture.count;
    number = picture.number;
    return time;
}

void DhavFrames::Clock::at(const Frame &picture, int64_t milliseconds)
{
    started = true;
    second = DhavFrames::second(picture.date);
    count = picture.count;
    number = picture.number;
    time = milliseconds;
}

bool DhavFrames::header(const uint8_t *bytes, int64_t start, Frame &frame)
{
    if (std::memcmp(bytes, "DHAV", 4) != 0)
        return false;
    frame.start = start;
    frame.type = bytes[4];
    frame.number = littleEndian(bytes + 8);
    frame.length = littleEndian(bytes + 12);
    frame.date = littleEndian(bytes + 16);
    frame.count = uint16_t(littleEndian(bytes + 20, 2));
    return frame.length >= HeaderBytes + TrailerBytes;
}

int64_t DhavFrames::second(uint32_t date)
{
    std::tm wall{};
    wall.tm_sec = int(date & 0x3f);
    wall.tm_min = int((date >> 6) & 0x3f);
    wall.tm_hour = int((date >> 12) & 0x1f);
    wall.tm_mday = int((date >> 17) & 0x1f);
    wall.tm_mon = int((date >> 22) & 0x0f) - 1;
    wall.tm_year = int((date >> 26) & 0x3f) + 100;
    return int64_t(timegm(&wall));
}

bool DhavFrames::frameAt(const Read &read, int64_t start, int64_t fileSize, Frame &frame)
{
    uint8_t bytes[HeaderBytes];
    return start >= 0 && start + int64_t(HeaderBytes) <= fileSize && read(start, bytes, HeaderBytes)
           && header(bytes, start, frame);
}

bool DhavFrames::frameBefore(const Read &read, Frame &frame)
{
    uint8_t end[TrailerBytes];
    if (frame.start < int64_t(TrailerBytes) || !read(frame.start - int64_t(TrailerBytes), end, TrailerBytes)
        || std::memcmp(end, "dhav", 4) != 0)
        return false;
    const uint32_t length = littleEndian(end + 4);
    uint8_t bytes[HeaderBytes];
    Frame before;
    if (length < HeaderBytes + TrailerBytes || int64_t(length) > frame.start
        || !read(frame.start - length, bytes, HeaderBytes)
        || !header(bytes, frame.start - length, before) || before.length != length)
        return false;
    frame = before;
    return true;
}

bool DhavFrames::frameFrom(const Read &read, int64_t bytes, int64_t fileSize, int64_t window, int64_t longest,
                           Frame &frame)
{
    std::vector<uint8_t> seen;
    const auto readOn = [&]() {
        const int64_t from = bytes + int64_t(seen.size());
        const int64_t more = std::min<int64_t>({int64_t(Piece), fileSize - from, window - int64_t(seen.size())});
        if (more <= 0)
            return false;
        seen.resize(seen.size() + size_t(more));
        return read(from, &seen[seen.size() - size_t(more)], size_t(more));
    };
    for (size_t at = 0;; ++at) {
        while (at + HeaderBytes > seen.size()) {
            if (!readOn())
                return false;
        }
        if (!header(&seen[at], bytes + int64_t(at), frame) || frame.length > longest || frame.end() > fileSize)
            continue;
        uint8_t end[TrailerBytes];
        const int64_t trailer = frame.end() - int64_t(TrailerBytes);
        const int64_t inSeen = trailer - bytes;
        const uint8_t *mark = end;
        if (inSeen >= 0 && inSeen + int64_t(TrailerBytes) <= int64_t(seen.size()))
            mark = &seen[size_t(inSeen)];
        else if (!read(trailer, end, TrailerBytes))
            continue;
        if (std::memcmp(mark, "dhav", 4) == 0 && littleEndian(mark + 4) == frame.length)
            return true;
    }
}

bool DhavFrames::pictureTime(const Read &read, int64_t start, double picturesPerSecond, int64_t &milliseconds)
{
    // The pictures of the second, the latest first. Each read takes the
    // end of the frame before with the header, so that a frame costs one.
    std::vector<Frame> second;
    int64_t at = start;
    for (int frames = 0;; ++frames) {
        if (frames > MostFramesBack || at < 0)
            return false;
        const size_t before = at >= int64_t(TrailerBytes) ? TrailerBytes : 0;
        uint8_t bytes[TrailerBytes + HeaderBytes];
        Frame frame;
        if (!read(at - int64_t(before), bytes, before + HeaderBytes) || !header(bytes + before, at, frame))
            return false;
        if (frame.picture()) {
            if (!second.empty() && DhavFrames::second(frame.date) != DhavFrames::second(second.back().date))
                break;
            second.push_back(frame);
        } else if (second.empty()) {
            return false;
        }
        const uint32_t length = before ? littleEndian(bytes + 4) : 0;
        if (!before || std::memcmp(bytes, "dhav", 4) != 0 || length < HeaderBytes + TrailerBytes
            || int64_t(length) > at) {
            // Nothing ends here: the recording's first frame, else a break
            // in the frames after which the demuxer's count goes on from
            // frames this cannot find.
            if (at <= FileHeaderBytes)
                break;
            return false;
        }
        at -= length;
    }
    Clock clock(picturesPerSecond);
    for (auto picture = second.rbegin(); picture != second.rend(); ++picture)
        milliseconds = clock.next(*picture);
    return true;
}

bool DhavFrames::keyBefore(const Read &read, int64_t fileSize, int64_t wanted, Frame &key)
{
    Frame before;
    if (!frameFrom(read, 0, fileSize, LookBytes, LongestFrame, before))
        return false;
    // `before` is dated before the wanted second, or is the first frame;
    // no frame found at or after `after` is.
    int64_t after = fileSize;
    while (after - before.end() > LookBytes) {
        const int64_t middle = before.end() + (after - before.end()) / 2;
        Frame frame;
        if (frameFrom(read, middle, fileSize, LookBytes, LongestFrame, frame) && frame.start < after
            && second(frame.date) < wanted)
            before = frame;
        else
            after = middle;
    }
    for (Frame next; frameAt(read, before.end(), fileSize, next) && next.start < after && second(next.date) < wanted;)
        before = next;
    if (second(before.date) >= wanted && before.start > FileHeaderBytes)
        return false;
    for (int frames = 0; frames <= MostFramesToKey; ++frames) {
        if (before.type == 0xfd) {
            key = before;
            return true;
        }
        if (!frameBefore(read, before))
            break;
    }
    // Before the recording's first key (sound may come first): that key.
    if (before.start > FileHeaderBytes)
        return false;
    for (int frames = 0; frames <= MostFramesToKey; ++frames) {
        if (before.type == 0xfd) {
            key = before;
            return true;
        }
        if (!frameAt(read, before.end(), fileSize, before))
            return false;
    }
    return false;
}

bool DhavFrames::lastFrame(const Read &read, int64_t fileSize, int64_t furthest, Frame &last)
{
    std::vector<uint8_t> tail;
    int64_t tailStart = fileSize;
    for (int64_t back = 64 << 10;; back *= 2) {
        const int64_t from = std::max<int64_t>(0, fileSize - std::min(back, furthest));
        tail.insert(tail.begin(), size_t(tailStart - from), 0);
        if (!read(from, tail.data(), size_t(tailStart - from)))
            return false;
        tailStart = from;
        // The last frame whose end and header the tail holds; a frame the
        // end of the file cuts has no end.
        for (size_t end = tail.size(); end >= TrailerBytes; --end) {
            if (std::memcmp(&tail[end - TrailerBytes], "dhav", 4) != 0)
                continue;
            const uint32_t length = littleEndian(&tail[end - 4]);
            if (length >= HeaderBytes + TrailerBytes && length <= end
                && header(&tail[end - length], tailStart + int64_t(end - length), last) && last.length == length)
                return true;
        }
        if (from == 0 || back >= furthest)
            return false;
    }
}

bool DhavFrames::lastPictureTime(const Read &read, int64_t fileSize, double picturesPerSecond, int64_t furthest,
                                 int64_t &milliseconds)
{
    Frame last;
    if (!lastFrame(read, fileSize, furthest, last))
        return false;
    // Sound frames may follow the last picture.
    for (int frames = 0; frames <= MostFramesBack; ++frames) {
        if (last.picture())
            return pictureTime(read, last.start, picturesPerSecond, milliseconds);
        if (!frameBefore(read, last))
            return false;
    }
    return false;
}
