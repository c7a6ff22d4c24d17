#include "KeyLocator.h"
#include "DhavFrames.h"
#include "FileBytes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// A key at the very time asked for is not after it.
constexpr double Tolerance = 0.001;
// Read ahead no further than this, whatever the timestamps say.
constexpr int MostPackets = 20000;
// The last keys are read back from the end within this, in packets' bytes.
constexpr int64_t LastKeysBytes = 16 << 20;

struct Input {
    AVFormatContext *format = nullptr;
    AVPacket *packet = av_packet_alloc();
    int index = -1;        // of the video stream
    double start = 0;      // mpv counts time from the start of the file
    double timeBase = 0;
    ~Input()
    {
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
    bool open(const std::string &path)
    {
        if (!packet || avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0
            || avformat_find_stream_info(format, nullptr) < 0)
            return false;
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return false;
        start = format->start_time == AV_NOPTS_VALUE ? 0.0 : format->start_time / double(AV_TIME_BASE);
        timeBase = av_q2d(format->streams[index]->time_base);
        return true;
    }
    // The next packet of the video stream: its time, and whether it is a
    // key. False at the end of the file (then `ended`), on an error, or once
    // the packets or bytes left to read are spent, the other streams'
    // included. A packet without a time (a program stream's last, for one)
    // comes a picture after the latest before it, as mpv times it.
    bool nextPicture(double &time, bool &key)
    {
        const AVRational rate = format->streams[index]->avg_frame_rate;
        while (packetsLeft > 0 && bytesLeft > 0) {
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                ended = read == AVERROR_EOF;
                return false;
            }
            --packetsLeft;
            bytesLeft -= packet->size;
            const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            key = packet->flags & AV_PKT_FLAG_KEY;
            const bool ours = packet->stream_index == index;
            av_packet_unref(packet);
            if (!ours)
                continue;
            if (stamp != AV_NOPTS_VALUE) {
                time = stamp * timeBase - start;
                latest = latest == AV_NOPTS_VALUE ? time : std::max(latest, time);
                return true;
            }
            if (latest != AV_NOPTS_VALUE && rate.num > 0 && rate.den > 0) {
                time = latest += av_q2d(av_inv_q(rate));
                return true;
            }
        }
        return false;
    }
    // To the key before `seconds`, or to a picture near it.
    bool seek(double seconds)
    {
        latest = AV_NOPTS_VALUE;
        ended = false;
        return av_seek_frame(format, index, static_cast<int64_t>((seconds + start) / timeBase), AVSEEK_FLAG_BACKWARD)
               >= 0;
    }
    int packetsLeft = MostPackets;
    int64_t bytesLeft = INT64_MAX;
    bool ended = false;
    double latest = AV_NOPTS_VALUE; // the latest picture's time since the seek
};

// A recorder's frame-dated recording ("dhav"): its demuxer times the
// pictures after a seek by a count that goes on from the last frame it
// read, 65.5 s late where that frame was later in the same second. Its keys
// are read by their frames' headers instead, timed as the demuxer times
// the file read from its start.
class DhavKeys {
public:
    DhavKeys(const std::string &path, const Input &input) : start(input.start), file(path), read(file.reader())
    {
        const AVStream *video = input.format->streams[input.index];
        const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
        perSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25;
    }

    // The first key after `seconds`, reading on from the key before it.
    double keyAfter(double seconds) const
    {
        DhavFrames::Frame frame;
        int64_t milliseconds = 0;
        if (file.size() <= 0 || !DhavFrames::keyBefore(read, file.size(), int64_t(std::floor(seconds + start)) - 1, frame)
            || !DhavFrames::pictureTime(read, frame.start, perSecond, milliseconds))
            return -1;
        DhavFrames::Clock clock(perSecond);
        clock.at(frame, milliseconds);
        for (int frames = 0; frames < MostPackets; ++frames) {
            if (!DhavFrames::frameAt(read, frame.end(), file.size(), frame))
                return -1;
            if (!frame.picture())
                continue;
            const double time = clock.next(frame) / 1000.0 - start;
            if (time > seconds + KeyLocator::Farthest)
                return -1;
            if (frame.type == 0xfd && time > seconds + Tolerance)
                return time;
        }
        return -1;
    }

    // The last two keys, hopping back from the last whole frame.
    KeyLocator::LastKeys lastKeys() const
    {
        KeyLocator::LastKeys found;
        DhavFrames::Frame frame;
        if (file.size() <= 0 || !DhavFrames::lastFrame(read, file.size(), LastKeysBytes, frame))
            return found;
        std::vector<int64_t> keys;
        for (int frames = 0; frames < MostPackets && keys.size() < 2; ++frames) {
            if (frame.type == 0xfd)
                keys.push_back(frame.start);
            if (!DhavFrames::frameBefore(read, frame))
                break;
        }
        int64_t milliseconds = 0;
        if (!keys.empty() && DhavFrames::pictureTime(read, keys[0], perSecond, milliseconds))
            found.last = milliseconds / 1000.0 - start;
        if (keys.size() == 2 && found.last >= 0 && DhavFrames::pictureTime(read, keys[1], perSecond, milliseconds))
            found.beforeLast = milliseconds / 1000.0 - start;
        return found;
    }

private:
    double start = 0;
    double perSecond = 25;
    FileBytes file;
    const DhavFrames::Read read;
};

bool frameDated(const Input &input)
{
    return std::strcmp(input.format->iformat->name, "dhav") == 0;
}

double firstAfter(const std::vector<double> &keys, double seconds)
{
    const auto next = std::upper_bound(keys.begin(), keys.end(), seconds + Tolerance);
    return next == keys.end() || *next > seconds + KeyLocator::Farthest ? -1 : *next;
}

} // namespace

double KeyLocator::keyAfter(const std::string &path, const MediaInfo &info, double seconds)
{
    if (info.raw) {
        // The counted keys only; a key's time is its number's. The spacing
        // after the key must be known as well: it times the pictures of a
        // decoder of keys (see SeekCommand).
        const std::vector<int64_t> keys = info.raw->keysFrom(info.raw->pictureAt(seconds + Tolerance) + 1, 2);
        if (keys.size() < 2)
            return -1;
        const double key = info.raw->timeOf(keys.front());
        return key > seconds + Farthest ? -1 : key;
    }
    if (readIndex(path))
        return firstAfter(indexedKeys, seconds);

    // Otherwise the packets are read on from the time asked: those up to the
    // next key, which mpv reads next anyway. Some containers land on the
    // key before the time, others on any picture near it: the keys after it
    // come in order either way.
    Input input;
    if (!input.open(path))
        return -1;
    if (frameDated(input))
        return DhavKeys(path, input).keyAfter(seconds);
    if (!input.seek(seconds))
        return -1;
    double time = 0;
    bool key = false;
    while (input.nextPicture(time, key)) {
        if (time > seconds + Farthest)
            return -1;
        if (key && time > seconds + Tolerance)
            return time;
    }
    return -1;
}

KeyLocator::LastKeys KeyLocator::lastKeys(const std::string &path, const MediaInfo &info)
{
    LastKeys found;
    const auto take = [&found](double key) {
        if (key > found.last) {
            found.beforeLast = found.last;
            found.last = key;
        } else if (key < found.last && key > found.beforeLast) {
            found.beforeLast = key;
        }
    };
    if (info.raw)
        return found;
    if (readIndex(path)) {
        for (size_t i = indexedKeys.size() > 2 ? indexedKeys.size() - 2 : 0; i < indexedKeys.size(); ++i)
            take(indexedKeys[i]);
        return found;
    }
    // Read from a little before the end, then from further back until two
    // keys turn up, or the whole file was read; nothing where the reading
    // stops short of the end.
    Input input;
    if (!input.open(path))
        return found;
    if (frameDated(input))
        return DhavKeys(path, input).lastKeys();
    if (input.format->duration <= 0)
        return found;
    input.packetsLeft = INT_MAX;
    input.bytesLeft = LastKeysBytes;
    const double length = input.format->duration / double(AV_TIME_BASE);
    for (double back = 12;; back *= 4) {
        const double from = std::max(0.0, length - back);
        if (!input.seek(from))
            return LastKeys{};
        found = LastKeys{};
        double time = 0;
        bool key = false;
        while (input.nextPicture(time, key)) {
            if (key)
                take(time);
        }
        if (!input.ended)
            return LastKeys{};
        if (found.beforeLast >= 0 || from == 0)
            return found;
    }
}

bool KeyLocator::readIndex(const std::string &path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    const int64_t modified = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    if (path == indexedPath && status.st_size == indexedSize && modified == indexedModified)
        return indexedHas;
    indexedPath = path;
    indexedSize = status.st_size;
    indexedModified = modified;
    indexedHas = false;
    indexedKeys.clear();

    // An index of every picture with its key flags: MP4 and AVI. Its times
    // are decoding times, which are those shown only without B-pictures.
    Input input;
    if (!input.open(path))
        return false;
    AVStream *stream = input.format->streams[input.index];
    const int entries = avformat_index_get_entries_count(stream);
    const std::string format = input.format->iformat->name;
    if (entries <= 1 || stream->codecpar->video_delay != 0 || (format.rfind("mov,", 0) != 0 && format != "avi"))
        return false;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
        if (entry && (entry->flags & AVINDEX_KEYFRAME))
            indexedKeys.push_back(entry->timestamp * input.timeBase - input.start);
    }
    std::sort(indexedKeys.begin(), indexedKeys.end());
    indexedHas = true;
    return true;
}
