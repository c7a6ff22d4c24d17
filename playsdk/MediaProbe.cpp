#include "MediaProbe.h"

#include "ClockFromName.h"
#include "DhavFrames.h"
#include "FileInput.h"
#include "GapFinder.h"
#include "RecorderHeaderStream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

namespace {

// What opening a recording may read, whatever its size: the playlist
// opens every file it is given, and recordings come from USB disks.
constexpr int64_t OpenBytes = 16 << 20;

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

// How far the end of a "dhav" recording is read back, at most, for its
// last whole frame: a second of pictures at 64 Mb/s, well over any
// recorder's.
constexpr int64_t DhavTailBytes = 8 << 20;

// Opens the file and finds its streams. Of the containers whose length
// libavformat reads from the file's end, by the last timestamps there, and
// which recorders write into files made full-size beforehand, what lies
// after the last frame is left out first; `zerosLook` is what that read.
bool openStreams(FileInput &file, const std::string &path, int64_t &zerosLook)
{
    if (!file.open(path))
        return false;
    const char *format = file.context()->iformat->name;
    for (const char *padded : {"mpegts", "mpeg", "dhav"}) {
        if (std::strcmp(format, padded) == 0)
            zerosLook = file.endBeforeTrailingZeros();
    }
    // A frame-dated file longer than an open may read is read where its
    // frames lie from here on (its last picture, its gaps), and read-ahead
    // started by the probe would run on through those reads.
    if (std::strcmp(format, "dhav") == 0 && file.size() > OpenBytes)
        file.scattered();
    return avformat_find_stream_info(file.context(), nullptr) >= 0;
}

// The end of the last picture of a recording with sound, in the time mpv
// counts from the file's start; -1 otherwise. At the end mpv's position is
// the sound's, which ends with the last picture's end or later: a time at
// which no picture starts. An MP4's index gives the end exactly; transport
// and program streams only estimate it from their last timestamps, so it
// is given there only where the sound goes on for a second or more. Never
// where the video's length is estimated from the bit rate: that could hide
// pictures that are there.
double picturesEnd(const AVFormatContext *input, const AVStream *video, const char *format)
{
    const bool indexed = std::strncmp(format, "mov,", 4) == 0;
    const bool timed = indexed || std::strcmp(format, "mpegts") == 0 || std::strcmp(format, "mpeg") == 0;
    if (!timed || input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE
        || video->start_time == AV_NOPTS_VALUE || video->duration == AV_NOPTS_VALUE || video->duration <= 0
        || input->duration == AV_NOPTS_VALUE || input->duration <= 0)
        return -1;
    const double start = input->start_time == AV_NOPTS_VALUE ? 0 : double(input->start_time) / AV_TIME_BASE;
    const double end = double(video->start_time + video->duration) * av_q2d(video->time_base) - start;
    return indexed || end < double(input->duration) / AV_TIME_BASE - 1 ? end : -1;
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

double MediaProbe::lookSeekPreroll(const std::string &path)
{
    // A seek that starts after the key before its target lands late; one
    // that starts too early only decodes more.
    const double furthest = StreamIndex::LongestLook * 1.5;
    FileInput file;
    int64_t zerosLook = 0;
    if (!openStreams(file, path, zerosLook))
        return furthest;
    const int index = av_find_best_stream(file.context(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return index < 0 ? furthest : StreamIndex::seekPreroll(file.context(), index);
}

bool MediaProbe::probe(const std::string &path, MediaInfo &info)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;

    FileInput file;
    int64_t zerosLook = 0;
    if (!openStreams(file, path, zerosLook))
        return false;
    AVFormatContext *const input = file.context();
    const int64_t fileSize = file.size();

    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    AVStream *video = input->streams[index];
    if (video->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return false;
    int width = video->codecpar->width;
    int height = video->codecpar->height;
    if (width <= 0 || height <= 0)
        return false;
    applySampleAspect(av_guess_sample_aspect_ratio(input, video, nullptr), width, height);

    double seconds = 0;
    StreamIndex::Codec codec;
    const char *format = input->iformat->name;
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
                                           ? StreamIndex::completeMp4Seconds(input, index, fileSize)
                                           : -1;
               complete >= 0) {
        seconds = complete;
    } else if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        seconds = double(input->duration) / AV_TIME_BASE;
    else if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        seconds = video->duration * av_q2d(video->time_base);

    // libavformat's "dhav" takes a recording's length from the whole
    // seconds of its first and last frames' dates: up to a second short,
    // which a seek capped at that length cannot reach. The length runs to
    // the last picture's own time, plus a picture.
    const bool dhav = std::strcmp(format, "dhav") == 0;
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    const DhavFrames::Read readAt = [&file](int64_t offset, uint8_t *bytes, size_t count) {
        return file.readAt(offset, bytes, count);
    };
    int64_t lastPicture = 0;
    if (dhav && video->start_time != AV_NOPTS_VALUE && rate.num > 0 && rate.den > 0
        && DhavFrames::lastPictureTime(readAt, fileSize, av_q2d(rate), DhavTailBytes, lastPicture)) {
        const double first = video->start_time * av_q2d(video->time_base);
        seconds = std::max(seconds, lastPicture / 1000.0 - first + 1 / av_q2d(rate));
    }

    info.seekPrerollPending = StreamIndex::seeksToAnyPicture(input, index);
    if (info.raw) {
        info.spans = RecordedSpans(seconds);
    } else {
        // The search takes what the open has left of its bytes, and never
        // less than a quarter of them: too few samples lose gaps. A file
        // that fits in that is read through, which costs less than its
        // samples and finds every jump.
        GapFinder::Limits limits;
        const int64_t headerLook = std::strcmp(format, "mpeg") == 0 ? RecorderHeaderStream::LookBytes : 0;
        limits.budget = std::max(OpenBytes / 4, OpenBytes - input->pb->bytes_read - file.bytesReadAt() - zerosLook
                                                    - headerLook - limits.readThrough);
        if (fileSize <= limits.budget)
            limits.readThrough = fileSize;
        else
            file.scattered();
        info.spans = GapFinder::find(input, index, fileSize, seconds, limits, dhav ? readAt : DhavFrames::Read());
    }
    info.width = width;
    info.height = height;
    info.colourPrimaries = video->codecpar->color_primaries;
    info.codec = video->codecpar->codec_id;
    info.clockMayJump = !info.raw && (input->iformat->flags & AVFMT_TS_DISCONT);
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, index, nullptr, 0);
    info.audioCodec = audio >= 0 ? input->streams[audio]->codecpar->codec_id : 0;
    info.picturesEnd = audio >= 0 ? picturesEnd(input, video, format) : -1;
    if (std::strcmp(format, "mpeg") == 0) {
        if (const int g711 = RecorderHeaderStream::missingHeaderAudio(path)) {
            info.audioCodec = g711;
            info.addRecorderHeader = true;
        }
    }
    if (!info.raw) {
        info.picturesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        if (video->start_time != AV_NOPTS_VALUE && input->start_time != AV_NOPTS_VALUE)
            info.firstPicture = std::max(0.0, video->start_time * av_q2d(video->time_base)
                                                  - double(input->start_time) / AV_TIME_BASE);
    }
    info.lengthSeconds = std::llround(info.spans.footageLength());

    // The file was last written when its last picture was, gaps included.
    info.clockOrigin = clockOrigin(input, video, path, int64_t(st.st_mtime), std::llround(seconds));
    return true;
}
