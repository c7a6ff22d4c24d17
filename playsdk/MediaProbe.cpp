#include "MediaProbe.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

namespace {

struct FormatContext {
    AVFormatContext *ctx = nullptr;
    ~FormatContext() { avformat_close_input(&ctx); }
};

// Same rule as the renderer uses, so that the reported size matches the
// size of a snapshot: the picture is stretched, never shrunk.
void applySampleAspect(AVRational sar, int &width, int &height)
{
    if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den)
        return;
    if (sar.num > sar.den)
        width = static_cast<int>(int64_t(width) * sar.num / sar.den);
    else
        height = static_cast<int>(int64_t(height) * sar.den / sar.num);
}

} // namespace

bool MediaProbe::parseCreationTime(const char *text, int64_t &secondsSinceEpoch)
{
    if (!text || !*text)
        return false;
    int64_t micro = 0;
    if (av_parse_time(&micro, text, 0) < 0)
        return false;
    secondsSinceEpoch = micro / 1000000;
    return true;
}

bool MediaProbe::probe(const std::string &path, MediaInfo &info)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;

    FormatContext input;
    if (avformat_open_input(&input.ctx, path.c_str(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(input.ctx, nullptr) < 0)
        return false;

    const int index = av_find_best_stream(input.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    AVStream *video = input.ctx->streams[index];
    if (video->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return false;
    int width = video->codecpar->width;
    int height = video->codecpar->height;
    if (width <= 0 || height <= 0)
        return false;
    applySampleAspect(av_guess_sample_aspect_ratio(input.ctx, video, nullptr), width, height);

    double seconds = 0;
    StreamIndex::Codec codec;
    const char *format = input.ctx->iformat->name;
    if (StreamIndex::rawCodec(format, codec)) {
        // No container: the length is in the pictures, counted once.
        auto raw = std::make_shared<StreamIndex>();
        if (!raw->scan(path, codec))
            return false;
        seconds = raw->seconds();
        info.picturesPerSecond = double(raw->rateNumerator()) / raw->rateDenominator();
        info.raw = std::move(raw);
    } else if (const double complete = std::strncmp(format, "mov,", 4) == 0
                                           ? StreamIndex::completeMp4Seconds(input.ctx, index, st.st_size)
                                           : -1;
               complete >= 0) {
        seconds = complete;
    } else if (input.ctx->duration != AV_NOPTS_VALUE && input.ctx->duration > 0)
        seconds = double(input.ctx->duration) / AV_TIME_BASE;
    else if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        seconds = video->duration * av_q2d(video->time_base);

    info.seekPreroll = StreamIndex::seekPreroll(input.ctx, index);
    info.width = width;
    info.height = height;
    info.colourPrimaries = video->codecpar->color_primaries;
    info.codec = video->codecpar->codec_id;
    if (!info.raw) {
        const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
        info.picturesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    }
    info.lengthSeconds = std::llround(seconds);

    const AVDictionaryEntry *tag = av_dict_get(input.ctx->metadata, "creation_time", nullptr, 0);
    if (!tag)
        tag = av_dict_get(video->metadata, "creation_time", nullptr, 0);
    int64_t origin = 0;
    if (tag && parseCreationTime(tag->value, origin))
        info.clockOrigin = origin;
    else
        info.clockOrigin = int64_t(st.st_mtime) - info.lengthSeconds;
    return true;
}
