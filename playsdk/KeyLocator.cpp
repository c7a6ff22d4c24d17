#include "KeyLocator.h"

#include <algorithm>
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

struct Input {
    AVFormatContext *format = nullptr;
    AVPacket *packet = av_packet_alloc();
    ~Input()
    {
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
};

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
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return -1;
    const int64_t modified = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    if (path == indexedPath && status.st_size == indexedSize && modified == indexedModified)
        return firstAfter(indexedKeys, seconds);

    Input input;
    if (!input.packet || avformat_open_input(&input.format, path.c_str(), nullptr, nullptr) < 0
        || avformat_find_stream_info(input.format, nullptr) < 0)
        return -1;
    const int index = av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return -1;
    AVStream *stream = input.format->streams[index];
    // mpv counts time from the start of the file.
    const double start =
        input.format->start_time == AV_NOPTS_VALUE ? 0.0 : input.format->start_time / double(AV_TIME_BASE);
    const double timeBase = av_q2d(stream->time_base);

    // An index of every picture with its key flags: MP4 and AVI. Its times
    // are decoding times, which are those shown only without B-pictures.
    const int entries = avformat_index_get_entries_count(stream);
    const char *format = input.format->iformat->name;
    if (entries > 1 && stream->codecpar->video_delay == 0
        && (std::string(format).rfind("mov,", 0) == 0 || std::string(format) == "avi")) {
        std::vector<double> keys;
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
            if (entry && (entry->flags & AVINDEX_KEYFRAME))
                keys.push_back(entry->timestamp * timeBase - start);
        }
        std::sort(keys.begin(), keys.end());
        indexedPath = path;
        indexedSize = status.st_size;
        indexedModified = modified;
        indexedKeys = std::move(keys);
        return firstAfter(indexedKeys, seconds);
    }

    // Otherwise the packets are read on from the time asked: those up to the
    // next key, which mpv reads next anyway. Some containers land on the
    // key before the time, others on any picture near it: the keys after it
    // come in order either way.
    const auto target = static_cast<int64_t>((seconds + start) / timeBase);
    if (av_seek_frame(input.format, index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return -1;
    for (int read = 0; read < MostPackets && av_read_frame(input.format, input.packet) >= 0; ++read) {
        const int64_t stamp = input.packet->pts != AV_NOPTS_VALUE ? input.packet->pts : input.packet->dts;
        const bool key = input.packet->flags & AV_PKT_FLAG_KEY;
        const bool ours = input.packet->stream_index == index;
        av_packet_unref(input.packet);
        if (!ours || stamp == AV_NOPTS_VALUE)
            continue;
        const double time = stamp * timeBase - start;
        if (time > seconds + Farthest)
            return -1;
        if (key && time > seconds + Tolerance)
            return time;
    }
    return -1;
}
