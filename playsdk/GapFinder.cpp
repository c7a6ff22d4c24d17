#include "GapFinder.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// A picture's packet: where it lies in the file and in the stream's time.
struct Place {
    int64_t bytes = 0;
    double time = 0;
};

// An interval that holds this much more time than its bytes explain at
// the recording's usual rate may hide a gap. Recorders' rates vary with
// what they film, hence the margin.
constexpr double RateMargin = 1.5;

class PacketReader {
public:
    PacketReader(AVFormatContext *input, int video, int64_t fileSize, const GapFinder::Limits &limits,
                 const DhavFrames::Read &readAt)
        : input(input), video(video), fileSize(fileSize), limits(limits), packet(av_packet_alloc()),
          readBefore(input->pb->bytes_read), readAt(readAt),
          frameReader([this](int64_t offset, uint8_t *into, size_t count) { return counted(offset, into, count); })
    {
        const AVStream *stream = input->streams[video];
        timeBase = av_q2d(stream->time_base);
        // mpv counts its position from the container's start.
        origin = input->start_time != AV_NOPTS_VALUE ? double(input->start_time) / AV_TIME_BASE
                 : stream->start_time != AV_NOPTS_VALUE ? stream->start_time * timeBase
                                                        : 0;
        // The footage before a jump ends a picture after its last: at the
        // stream's rate, since "dhav" gives every packet a millisecond.
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        pictureSeconds = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
        picturesPerSecond = 1 / pictureSeconds;
    }
    ~PacketReader() { av_packet_free(&packet); }
    PacketReader(const PacketReader &) = delete;
    PacketReader &operator=(const PacketReader &) = delete;

    // Bytes read from the file, the container's own buffering included,
    // and a page at least for each read of frames where they lie.
    int64_t used() const { return input->pb->bytes_read - readBefore + readAtBytes; }
    bool spent() const { return used() >= limits.budget; }
    // "dhav" times the first packets after a byte seek only to the whole
    // second; the other containers carry each picture's own time.
    bool wholeSecondsAfterSeek() const { return std::strcmp(input->iformat->name, "dhav") == 0; }

    // The first picture at or after byte `bytes`.
    bool sample(int64_t bytes, Place &found)
    {
        if (byFrames()) {
            DhavFrames::Frame frame;
            if (spent() || !frameFrom(bytes, frame))
                return false;
            found = {frame.start, DhavFrames::second(frame.date) * 1000 * timeBase - origin};
            return true;
        }
        if (!seek(bytes))
            return false;
        bool got = false;
        while (!got && next(found, got)) {
            if (avio_tell(input->pb) - bytes > limits.readThrough)
                break;
        }
        return got;
    }

    // Every picture from byte `from` to the first at or after byte `to`.
    // False when the reading found no picture. `exact`: each picture
    // had the time it has when the recording is read from its start.
    bool readThrough(int64_t from, int64_t to, std::vector<RecordedSpans::Jump> &jumps, double &firstTime,
                     double &beforeFirstJump, bool &exact)
    {
        Jumps found(jumps, pictureSeconds);
        exact = byFrames() && readFrames(from, to, found);
        if (!exact) {
            if (!seek(from))
                return false;
            Place place;
            bool got = false;
            while (next(place, got)) {
                if (got && !found.add(place, to, spent()))
                    break;
            }
        }
        firstTime = found.firstTime;
        beforeFirstJump = found.beforeFirst;
        return found.any;
    }

private:
    // The pictures read one after the other, and where their times jump.
    struct Jumps {
        Jumps(std::vector<RecordedSpans::Jump> &jumps, double pictureSeconds)
            : jumps(jumps), pictureSeconds(pictureSeconds)
        {
        }
        // False once the reading is to stop.
        bool add(const Place &place, int64_t to, bool spent)
        {
            if (!any) {
                firstTime = latest = place.time;
                any = true;
            } else if (place.time > latest + GapFinder::LongestStep) {
                if (jumps.empty() && beforeFirst < 0)
                    beforeFirst = latest;
                jumps.push_back({latest + pictureSeconds, place.time});
                latest = place.time;
            } else {
                latest = std::max(latest, place.time);
            }
            return place.bytes < to && !spent;
        }
        std::vector<RecordedSpans::Jump> &jumps;
        const double pictureSeconds;
        bool any = false;
        double firstTime = 0, latest = 0, beforeFirst = -1;
    };

    // A frame-dated file is read by its frames' headers where the bytes
    // can be read directly: a frame's time needs its header only, and the
    // first picture of a reading is timed from the frames before it.
    bool byFrames() const { return readAt && wholeSecondsAfterSeek(); }
    bool counted(int64_t offset, uint8_t *into, size_t count)
    {
        readAtBytes += std::max<int64_t>(int64_t(count), 4096);
        return readAt(offset, into, count);
    }
    // The first picture of the first whole frame at or after `bytes`.
    bool frameFrom(int64_t bytes, DhavFrames::Frame &frame)
    {
        if (!DhavFrames::frameFrom(frameReader, bytes, fileSize, std::min<int64_t>(limits.readThrough, 256 << 10),
                                   limits.readThrough, frame))
            return false;
        for (int sound = 0; !frame.picture(); ++sound) {
            if (sound > 64 || !DhavFrames::frameAt(frameReader, frame.end(), fileSize, frame))
                return false;
        }
        return true;
    }
    // False where the first picture cannot be timed: nothing was added.
    bool readFrames(int64_t from, int64_t to, Jumps &found)
    {
        DhavFrames::Frame frame;
        int64_t milliseconds = 0;
        if (spent() || !frameFrom(from, frame)
            || !DhavFrames::pictureTime(frameReader, frame.start, picturesPerSecond, milliseconds))
            return false;
        DhavFrames::Clock clock(picturesPerSecond);
        clock.at(frame, milliseconds);
        for (;;) {
            if (frame.picture() && !found.add({frame.start, milliseconds * timeBase - origin}, to, spent()))
                return true;
            // Past bytes that are no frame the demuxer too looks for the next.
            const int64_t after = frame.end();
            if (!DhavFrames::frameAt(frameReader, after, fileSize, frame)
                && !DhavFrames::frameFrom(frameReader, after, fileSize, limits.readThrough, limits.readThrough, frame))
                return true;
            if (frame.picture())
                milliseconds = clock.next(frame);
        }
    }

    bool seek(int64_t bytes)
    {
        if (spent())
            return false;
        if (wholeSecondsAfterSeek())
            return seekDhav(bytes);
        return av_seek_frame(input, -1, bytes, AVSEEK_FLAG_BYTE) >= 0;
    }

    // libavformat's "dhav" does not seek by bytes, and finds its next frame
    // only where recorders start their blocks: the reading goes on from the
    // first whole frame at or after `bytes`. Its times stay right, since a
    // frame of a new second starts that second's count again. The bytes are
    // read in pieces smaller than the container's buffer, and a frame's end
    // is looked at where it lies, so that a sample costs about the frame
    // the demuxer then reads, not a window of 256 KB.
    bool seekDhav(int64_t bytes)
    {
        const size_t window = size_t(std::min<int64_t>(limits.readThrough, 256 << 10));
        // The demuxer counts a second's times on from the last frame it
        // read: a frame read next from earlier in the same second would look
        // like a count that wrapped, 65.5 s on. Going back, its own seek, to
        // a frame it has indexed (the first picture, if none yet), starts
        // the count again; going on, the count stays right.
        if (bytes < avio_tell(input->pb)) {
            AVStream *stream = input->streams[video];
            if (avformat_index_get_entries_count(stream) == 0 && stream->start_time != AV_NOPTS_VALUE)
                av_add_index_entry(stream, 0, stream->start_time, 0, 0, AVINDEX_KEYFRAME);
            if (avformat_index_get_entries_count(stream) > 0)
                av_seek_frame(input, video, avformat_index_get_entry(stream, 0)->timestamp, AVSEEK_FLAG_BACKWARD);
        }
        if (avio_seek(input->pb, bytes, SEEK_SET) < 0)
            return false;
        std::vector<uint8_t> read;
        read.reserve(window);
        const auto readOn = [this, &read, window]() {
            constexpr size_t Piece = 4096;
            const size_t had = read.size();
            if (had >= window)
                return false;
            read.resize(std::min(window, had + Piece));
            const int got = avio_read(input->pb, &read[had], int(read.size() - had));
            read.resize(had + size_t(std::max(got, 0)));
            return got > 0;
        };
        // Each frame ends with "dhav", which tells a header from the same
        // bytes inside a picture.
        const auto endsFrame = [this, &read, bytes](size_t end) {
            if (end <= read.size())
                return std::memcmp(&read[end - 8], "dhav", 4) == 0;
            uint8_t mark[4];
            const bool ends = avio_seek(input->pb, bytes + int64_t(end) - 8, SEEK_SET) >= 0
                              && avio_read(input->pb, mark, 4) == 4 && std::memcmp(mark, "dhav", 4) == 0;
            if (!ends)
                avio_seek(input->pb, bytes + int64_t(read.size()), SEEK_SET);
            return ends;
        };
        for (size_t at = 0;; ++at) {
            while (at + 24 > read.size()) {
                if (!readOn())
                    return false;
            }
            if (std::memcmp(&read[at], "DHAV", 4) != 0)
                continue;
            const uint32_t length = littleEndian(&read[at + 12]);
            if (length < 32 || length > uint32_t(limits.readThrough) || !endsFrame(at + length))
                continue;
            avformat_flush(input);
            return avio_seek(input->pb, bytes + int64_t(at), SEEK_SET) >= 0;
        }
    }

    static uint32_t littleEndian(const uint8_t *bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    // The next packet; `got` tells whether it is a picture with a time.
    bool next(Place &place, bool &got)
    {
        got = false;
        av_packet_unref(packet);
        if (av_read_frame(input, packet) < 0)
            return false;
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index != video || stamp == AV_NOPTS_VALUE)
            return true;
        place.bytes = packet->pos >= 0 ? packet->pos : avio_tell(input->pb);
        place.time = stamp * timeBase - origin;
        got = true;
        return true;
    }

    AVFormatContext *input;
    const int video;
    const int64_t fileSize;
    const GapFinder::Limits limits;
    AVPacket *packet;
    double timeBase = 0;
    double origin = 0;
    double pictureSeconds = 0;
    double picturesPerSecond = 25;
    const int64_t readBefore;
    const DhavFrames::Read readAt;
    const DhavFrames::Read frameReader;
    int64_t readAtBytes = 0;
};

struct Interval {
    Place start, end;
    double excess = 0; // seconds its bytes do not explain
    bool operator<(const Interval &other) const { return excess < other.excess; }
};

// Reads through an interval; the jumps must be exact to the picture. Where
// the first packets after a byte seek are timed to the whole second only,
// and the frames before cannot time the first picture, the reading starts
// further back until a second lies between its first picture and the
// first jump: by what is missing of that second and half a second more at
// `bytesPerSecond`, or, not knowing it, as far again as was read. Where that reading fails or ends early (the budget spent, no
// frame found within reach), the jumps found nearer are kept as read: the
// footage before them then ends up to a second early, which beats losing
// the gap.
void readInterval(PacketReader &reader, int64_t from, int64_t to, double bytesPerSecond,
                  std::vector<RecordedSpans::Jump> &jumps)
{
    std::vector<RecordedSpans::Jump> rough;
    for (int64_t start = from;;) {
        std::vector<RecordedSpans::Jump> found;
        double first = 0, before = -1;
        bool exact = false;
        const bool jumped = reader.readThrough(start, to, found, first, before, exact) && !found.empty();
        for (const RecordedSpans::Jump &jump : rough) {
            if (std::none_of(found.begin(), found.end(),
                             [&jump](const RecordedSpans::Jump &other) { return other.to == jump.to; }))
                found.push_back(jump);
        }
        if (!jumped || start == 0 || exact || !reader.wholeSecondsAfterSeek() || before - first >= 1 || reader.spent()) {
            jumps.insert(jumps.end(), found.begin(), found.end());
            return;
        }
        rough = found;
        const int64_t back = bytesPerSecond > 0 ? int64_t((1.5 - (before - first)) * bytesPerSecond) : to - start;
        start = std::max<int64_t>(0, start - std::max<int64_t>(back, 4096));
    }
}

// 0 to count − 1, each pass halving the spacing of the one before.
std::vector<int> coarseToFine(int count)
{
    std::vector<int> order;
    std::vector<bool> taken(size_t(std::max(count, 0)), false);
    int step = 1;
    while (step < count)
        step *= 2;
    for (; step >= 1; step /= 2) {
        for (int i = 0; i < count; i += step) {
            if (!taken[size_t(i)]) {
                taken[size_t(i)] = true;
                order.push_back(i);
            }
        }
    }
    return order;
}

} // namespace

RecordedSpans GapFinder::find(AVFormatContext *input, int videoStream, int64_t fileSize, double streamLength,
                              Limits limits, const DhavFrames::Read &readAt)
{
    if (!input->pb || fileSize <= 0 || streamLength <= LongestStep)
        return RecordedSpans(streamLength);
    PacketReader reader(input, videoStream, fileSize, limits, readAt);
    std::vector<RecordedSpans::Jump> jumps;
    if (fileSize <= limits.readThrough) {
        readInterval(reader, 0, fileSize, 0, jumps);
    } else {
        // Coarse to fine, and on no more than three quarters of the budget:
        // where pictures are heavy the samples are fewer but still spread
        // over the whole file, and the rest is left to narrow down the gaps.
        std::vector<Place> sampled;
        for (const int i : coarseToFine(limits.samples)) {
            if (reader.used() >= limits.budget / 4 * 3)
                break;
            Place place;
            if (reader.sample(fileSize / limits.samples * i, place))
                sampled.push_back(place);
        }
        std::sort(sampled.begin(), sampled.end(), [](const Place &a, const Place &b) { return a.bytes < b.bytes; });
        std::vector<Place> places;
        for (const Place &place : sampled) {
            if (places.empty() || (place.bytes > places.back().bytes && place.time > places.back().time))
                places.push_back(place);
        }
        if (places.empty() || reader.spent())
            return RecordedSpans(streamLength);
        places.push_back({fileSize, streamLength});
        // The usual rate, in bytes a second: the median interval's, which a
        // few gaps do not move.
        std::vector<double> rates;
        for (size_t i = 1; i < places.size(); ++i) {
            if (places[i].time > places[i - 1].time)
                rates.push_back((places[i].bytes - places[i - 1].bytes) / (places[i].time - places[i - 1].time));
        }
        if (rates.empty())
            return RecordedSpans(streamLength);
        std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
        const double rate = rates[rates.size() / 2];
        std::priority_queue<Interval> open;
        const auto consider = [&open, rate](const Place &start, const Place &end) {
            const double excess = (end.time - start.time) - RateMargin * (end.bytes - start.bytes) / rate;
            if (excess > LongestStep)
                open.push({start, end, excess});
        };
        for (size_t i = 1; i < places.size(); ++i)
            consider(places[i - 1], places[i]);
        while (!open.empty() && !reader.spent()) {
            const Interval interval = open.top();
            open.pop();
            if (interval.end.bytes - interval.start.bytes <= limits.readThrough) {
                readInterval(reader, interval.start.bytes, interval.end.bytes, rate, jumps);
                continue;
            }
            Place middle;
            if (!reader.sample(interval.start.bytes + (interval.end.bytes - interval.start.bytes) / 2, middle)
                || middle.bytes <= interval.start.bytes || middle.bytes >= interval.end.bytes) {
                readInterval(reader, interval.start.bytes, interval.end.bytes, rate, jumps);
                continue;
            }
            consider(interval.start, middle);
            consider(middle, interval.end);
        }
    }
    std::sort(jumps.begin(), jumps.end(), [](const RecordedSpans::Jump &a, const RecordedSpans::Jump &b) {
        return a.to < b.to;
    });
    jumps.erase(std::unique(jumps.begin(), jumps.end(),
                            [](const RecordedSpans::Jump &a, const RecordedSpans::Jump &b) { return a.to == b.to; }),
                jumps.end());
    return RecordedSpans(streamLength, jumps);
}
