#ifndef DHAVFRAMES_H
#define DHAVFRAMES_H

#include <cstdint>
#include <functional>

// The frames of a recorder's frame-dated format (libavformat's "dhav"),
// read where they lie. Each frame carries its recorder's date to the
// second and a 16-bit millisecond count; it ends with "dhav" and its own
// length, which leads back to its header. The demuxer gives the first
// picture of each second that second itself, and the next ones the counts
// that follow it: a picture's time needs the first picture of its second,
// up to a second of pictures before it. Hopping from frame to frame by
// their lengths reads a few bytes a frame, where reading the pictures
// through reads a second of footage (megabytes of heavy 1080p).
class DhavFrames {
public:
    // Reads `size` bytes at `offset` whole; false otherwise.
    using Read = std::function<bool(int64_t offset, uint8_t *bytes, size_t size)>;

    struct Frame {
        int64_t start = -1;
        uint32_t length = 0;
        uint8_t type = 0;
        uint32_t number = 0;
        uint32_t date = 0;
        uint16_t count = 0;
        // The demuxer times every frame but sound (0xf0) and the ones it
        // skips (0xf1) as the video's.
        bool picture() const { return type != 0xf0 && type != 0xf1; }
        int64_t end() const { return start + length; }
    };

    // The pictures' times as the demuxer counts them, one after the other.
    class Clock {
    public:
        // `picturesPerSecond` times pictures whose counts repeat.
        explicit Clock(double picturesPerSecond) : rate(picturesPerSecond) {}
        // The time of the next picture, in milliseconds.
        int64_t next(const Frame &picture);
        // Goes on from `picture`, whose time is known.
        void at(const Frame &picture, int64_t milliseconds);

    private:
        double rate;
        bool started = false;
        int64_t second = 0;
        uint16_t count = 0;
        uint32_t number = 0;
        int64_t time = 0;
    };

    // A frame's header: the bytes it needs, and what it holds.
    static constexpr size_t HeaderBytes = 24;
    static bool header(const uint8_t *bytes, int64_t start, Frame &frame);
    // Seconds since 1970 of a frame's date, read as UTC as the demuxer does.
    static int64_t second(uint32_t date);

    // The frame whose header is at `start`, within a file of `fileSize`.
    static bool frameAt(const Read &read, int64_t start, int64_t fileSize, Frame &frame);
    // The frame that ends where `frame` starts, in its place.
    static bool frameBefore(const Read &read, Frame &frame);
    // The last whole frame of a file whose end may cut one: the end is
    // looked at 64 KB at first, twice as far each time up to `furthest`.
    static bool lastFrame(const Read &read, int64_t fileSize, int64_t furthest, Frame &last);
    // The first whole frame at or after `bytes`, found within `window`
    // bytes: a header no longer than `longest` whose end says "dhav" and
    // its length, which tells it from the same bytes inside a picture.
    static bool frameFrom(const Read &read, int64_t bytes, int64_t fileSize, int64_t window, int64_t longest,
                          Frame &frame);

    // The time in milliseconds the demuxer gives the picture whose frame
    // starts at `start` when it reads the recording from its beginning.
    // False where the frames before it do not lead back to the first
    // picture of its second, or to the recording's first frame.
    static bool pictureTime(const Read &read, int64_t start, double picturesPerSecond, int64_t &milliseconds);

    // The last key picture that starts before every picture of second
    // `second` (seconds since 1970, as `second()` counts them) and after
    // them all: the file is halved by its frames' dates, then the frames
    // are hopped back to a key. False where the dates do not lead there
    // (a clock set back) or no key is within reach.
    static bool keyBefore(const Read &read, int64_t fileSize, int64_t second, Frame &key);

    // The last picture's time, from the last whole frame on.
    static bool lastPictureTime(const Read &read, int64_t fileSize, double picturesPerSecond, int64_t furthest,
                                int64_t &milliseconds);
};

#endif
