#include "MediaProbe.h"

#include "ClockFromName.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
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

// Recorders write their own wall time, into every frame and into the names
// of their files alike. The player shows the clock in this machine's local
// time, so reading that wall time as local time shows what the recorder's
// own screen showed.
bool localTime(std::tm wall, int64_t &secondsSinceEpoch)
{
    wall.tm_isdst = -1;
    const time_t seconds = std::mktime(&wall);
    if (seconds == time_t(-1))
        return false;
    secondsSinceEpoch = seconds;
    return true;
}

// A clock set later than next year is wrong.
int latestYear()
{
    const time_t now = std::time(nullptr);
    std::tm local;
    return localtime_r(&now, &local) ? local.tm_year + 1900 + 1 : 0;
}

// Demuxers of recorder formats whose every frame carries the recorder's
// date and time (libavformat's "dhav") count timestamps from 1970 by that
// wall time, as if it were UTC. A start this late can only be such a date:
// other containers count from their first picture, or wrap after 26.5 hours
// (MPEG program and transport streams).
constexpr time_t FirstStreamDate = 946684800; // 2000-01-01

bool streamDate(const AVFormatContext *input, int lastYear, int64_t &origin)
{
    if (input->start_time == AV_NOPTS_VALUE)
        return false;
    const time_t start = time_t(input->start_time / AV_TIME_BASE);
    std::tm wall;
    if (start < FirstStreamDate || !gmtime_r(&start, &wall) || wall.tm_year + 1900 > lastYear)
        return false;
    return localTime(wall, origin);
}

// MP4's and Matroska's dates are UTC and say so; AVI's names no zone and is
// read as local time, as the recorders' other dates are.
bool containerDate(const AVFormatContext *input, const AVStream *video, int lastYear, int64_t &origin)
{
    const AVDictionaryEntry *tag = av_dict_get(input->metadata, "creation_time", nullptr, 0);
    if (!tag)
        tag = av_dict_get(video->metadata, "creation_time", nullptr, 0);
    int64_t date = 0;
    if (!tag || !MediaProbe::parseCreationTime(tag->value, date))
        return false;
    const time_t seconds = time_t(date);
    std::tm utc;
    if (!gmtime_r(&seconds, &utc))
        return false;
    const int year = utc.tm_year + 1900;
    if (year < ClockFromName::EarliestYear || year > lastYear)
        return false;
    origin = date;
    return true;
}

// The on-screen clock at the first picture, from the best source the file
// has: the dates in its stream, its container's date, a date in its name,
// and last the time it was last written less its length.
int64_t clockOrigin(const AVFormatContext *input, const AVStream *video, const std::string &path,
                    int64_t modified, int64_t lengthSeconds)
{
    const int lastYear = latestYear();
    int64_t origin = 0;
    if (streamDate(input, lastYear, origin) || containerDate(input, video, lastYear, origin))
        return origin;
    std::tm wall;
    if (ClockFromName::find(path, lastYear, wall) && localTime(wall, origin))
        return origin;
    return modified - lengthSeconds;
}

} // namespace

bool MediaProbe::parseCreationTime(const char *text, int64_t &secondsSinceEpoch)
{
    if (!text)
        return false;
    // AVI's date comes as the chunk held it, line end included.
    std::string date(text);
    while (!date.empty() && std::isspace(static_cast<unsigned char>(date.back())))
        date.pop_back();
    int64_t micro = 0;
    if (date.empty() || av_parse_time(&micro, date.c_str(), 0) < 0)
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
        // No container: the length is in the pictures, estimated at once
        // and counted in the background.
        auto raw = SharedIndex::open(path, codec);
        if (!raw)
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

    info.clockOrigin = clockOrigin(input.ctx, video, path, int64_t(st.st_mtime), info.lengthSeconds);
    return true;
}
