#include "PictureSnapshot.h"
#include "DhavFrames.h"
#include "FileBytes.h"
#include "SharedIndex.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Times of one picture computed by the player and here differ by rounding
// only; pictures are tens of milliseconds apart.
constexpr double Tolerance = 0.001;

struct Input {
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    ~Input()
    {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

struct Frame {
    AVFrame *frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

struct Packet {
    AVPacket *packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

struct Encoder {
    AVCodecContext *context = nullptr;
    SwsContext *scaler = nullptr;
    ~Encoder()
    {
        sws_freeContext(scaler);
        avcodec_free_context(&context);
    }
};

enum class Search { Found, TooLate, Failed };

// Gives a packet of the stream its time; false when it cannot.
using Retime = std::function<bool(AVPacket *)>;

// Hands the decoder the next packet of the stream, or tells it that the
// file has ended; false when the decoder refuses a packet for good.
bool readAndSend(Input &input, int stream, Packet &packet, bool &draining, const Retime &retime)
{
    if (draining)
        return true;
    if (av_read_frame(input.format, packet.packet) < 0) {
        draining = true;
        avcodec_send_packet(input.decoder, nullptr);
        return true;
    }
    const bool ours = packet.packet->stream_index == stream;
    if (ours && retime && !retime(packet.packet)) {
        av_packet_unref(packet.packet);
        return false;
    }
    const int sent = ours ? avcodec_send_packet(input.decoder, packet.packet) : 0;
    av_packet_unref(packet.packet);
    return sent >= 0 || sent == AVERROR(EAGAIN) || sent == AVERROR_INVALIDDATA;
}

// Decodes from where the file was sought to until the picture after
// `seconds`, keeping in `found` the last picture that starts by then.
// Pictures before the first key picture lack their references, unless
// the file itself starts without one: they count only from the start.
Search decodeUntil(Input &input, int stream, double start, double seconds, AVFrame *found, bool fromTheStart,
                   const std::function<bool()> &stillWanted, const Retime &retime = {})
{
    bool keySeen = fromTheStart;
    const AVRational timeBase = input.format->streams[stream]->time_base;
    Packet packet;
    Frame frame;
    bool draining = false;
    while (stillWanted()) {
        if (!readAndSend(input, stream, packet, draining, retime))
            return Search::Failed;
        for (;;) {
            const int received = avcodec_receive_frame(input.decoder, frame.frame);
            // A seek that landed after the last key picture (program
            // streams land on any picture) decodes nothing: from further
            // back, then.
            if (received == AVERROR_EOF)
                return found->data[0] ? Search::Found : Search::TooLate;
            if (received == AVERROR(EAGAIN))
                break;
            if (received < 0)
                return Search::Failed;
            const int64_t stamp = frame.frame->best_effort_timestamp;
            keySeen = keySeen || frame.frame->key_frame;
            if (stamp == AV_NOPTS_VALUE || !keySeen) {
                av_frame_unref(frame.frame);
                continue;
            }
            if (stamp * av_q2d(timeBase) - start > seconds + Tolerance) {
                av_frame_unref(frame.frame);
                return found->data[0] ? Search::Found : Search::TooLate;
            }
            av_frame_unref(found);
            av_frame_move_ref(found, frame.frame);
        }
    }
    return Search::Failed;
}

int openInput(Input &input, const std::string &recording)
{
    if (avformat_open_input(&input.format, recording.c_str(), nullptr, nullptr) < 0
        || avformat_find_stream_info(input.format, nullptr) < 0)
        return -1;
    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return -1;
    input.decoder = avcodec_alloc_context3(codec);
    if (!input.decoder
        || avcodec_parameters_to_context(input.decoder, input.format->streams[stream]->codecpar) < 0)
        return -1;
    input.decoder->thread_count = 0;
    if (avcodec_open2(input.decoder, codec, nullptr) < 0)
        return -1;
    return stream;
}

// A raw stream's pictures have no time: the one wanted is counted from
// the key picture before it, read from where the index places that key.
// Before the index reaches it, the picture is found as a seek finds it,
// by the same estimate, so that the snapshot shows what is on screen.
bool findRawPicture(const std::string &recording, const SharedIndex &raw, double seconds, AVFrame *found,
                    const std::function<bool()> &stillWanted)
{
    Input input;
    const int stream = openInput(input, recording);
    if (stream < 0)
        return false;
    const SharedIndex::Place place = raw.locate(seconds);
    const int64_t wanted = place.keyPicture + place.skip;
    if (av_seek_frame(input.format, -1, place.keyOffset, AVSEEK_FLAG_BYTE) < 0)
        return false;
    avcodec_flush_buffers(input.decoder);
    Packet packet;
    int64_t next = place.keyPicture;
    bool draining = false;
    while (stillWanted()) {
        if (!readAndSend(input, stream, packet, draining, {}))
            return false;
        for (;;) {
            av_frame_unref(found);
            const int received = avcodec_receive_frame(input.decoder, found);
            if (received == AVERROR(EAGAIN))
                break;
            if (received < 0)
                return false;
            if (next++ == wanted)
                return true;
        }
    }
    return false;
}

// A recorder's frame-dated recording ("dhav"): its demuxer seeks only to
// the frames it has read, and times the pictures after a seek by a count
// that goes on from the last frame it read, 65.5 s late where that frame
// was later in the same second. The decoding starts at the last key
// picture before the wanted second, found by the frames' dates, and each
// picture is given the time the demuxer gives it reading the file from
// its start.
bool findDhavPicture(Input &input, int stream, const std::string &recording, double seconds, AVFrame *found,
                     const std::function<bool()> &stillWanted)
{
    const FileBytes file(recording);
    const DhavFrames::Read read = file.reader();
    const AVStream *video = input.format->streams[stream];
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    const double perSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25;
    const double start =
        input.format->start_time == AV_NOPTS_VALUE ? 0.0 : input.format->start_time / double(AV_TIME_BASE);
    // A second before the wanted one: a picture's count can run past the
    // end of the second its date names.
    DhavFrames::Frame key;
    if (!DhavFrames::keyBefore(read, file.size(), int64_t(std::floor(seconds + start)) - 1, key)
        || avio_seek(input.format->pb, key.start, SEEK_SET) < 0)
        return false;
    avformat_flush(input.format);
    avcodec_flush_buffers(input.decoder);
    av_frame_unref(found);
    DhavFrames::Clock clock(perSecond);
    bool timed = false;
    const Retime retime = [&](AVPacket *packet) {
        DhavFrames::Frame frame;
        int64_t milliseconds = 0;
        if (packet->pos < 0 || !DhavFrames::frameAt(read, packet->pos, file.size(), frame))
            return false;
        if (timed) {
            milliseconds = clock.next(frame);
        } else if (DhavFrames::pictureTime(read, frame.start, perSecond, milliseconds)) {
            clock.at(frame, milliseconds);
            timed = true;
        } else {
            return false;
        }
        packet->pts = av_rescale_q(milliseconds, AVRational{1, 1000}, video->time_base);
        return true;
    };
    return decodeUntil(input, stream, start, seconds, found, false, stillWanted, retime) == Search::Found;
}

bool findPicture(const std::string &recording, double seconds, AVFrame *found,
                 const std::function<bool()> &stillWanted)
{
    Input input;
    const int stream = openInput(input, recording);
    if (stream < 0)
        return false;
    if (std::strcmp(input.format->iformat->name, "dhav") == 0
        && findDhavPicture(input, stream, recording, seconds, found, stillWanted))
        return true;

    const double start =
        input.format->start_time == AV_NOPTS_VALUE ? 0.0 : input.format->start_time / double(AV_TIME_BASE);
    const AVRational timeBase = input.format->streams[stream]->time_base;
    const int64_t streamStart = input.format->streams[stream]->start_time;
    // A seek lands on a key picture at or before the target in most
    // containers; where it lands after, the decoder starts further back,
    // at last from the first picture.
    for (const double back : {0.0, 2.0, 10.0, 60.0, -1.0}) {
        const bool fromTheStart = back < 0;
        const int64_t target = fromTheStart ? (streamStart == AV_NOPTS_VALUE ? 0 : streamStart)
                                            : int64_t((seconds + start - back) / av_q2d(timeBase));
        if (av_seek_frame(input.format, stream, target, AVSEEK_FLAG_BACKWARD) < 0
            && !(fromTheStart && av_seek_frame(input.format, -1, 0, AVSEEK_FLAG_BYTE) >= 0))
            continue;
        avcodec_flush_buffers(input.decoder);
        av_frame_unref(found);
        const Search search = decodeUntil(input, stream, start, seconds, found, fromTheStart, stillWanted);
        if (search == Search::Found)
            return true;
        if (search == Search::Failed)
            return false;
    }
    return false;
}

bool encodeJpeg(const AVFrame *picture, int width, int height, AVPacket *jpeg)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    Encoder encoder;
    encoder.context = avcodec_alloc_context3(codec);
    if (!encoder.context)
        return false;
    encoder.context->width = width;
    encoder.context->height = height;
    encoder.context->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder.context->color_range = AVCOL_RANGE_JPEG;
    encoder.context->time_base = AVRational{1, 25};
    encoder.context->flags |= AV_CODEC_FLAG_QSCALE;
    if (avcodec_open2(encoder.context, codec, nullptr) < 0)
        return false;

    const auto source = static_cast<AVPixelFormat>(picture->format);
    encoder.scaler = sws_getContext(picture->width, picture->height, source, width, height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!encoder.scaler)
        return false;
    const int colourSpace = picture->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : picture->colorspace;
    const int *coefficients = sws_getCoefficients(colourSpace);
    sws_setColorspaceDetails(encoder.scaler, coefficients, picture->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    Frame scaled;
    scaled.frame->width = width;
    scaled.frame->height = height;
    scaled.frame->format = AV_PIX_FMT_YUV420P;
    scaled.frame->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(scaled.frame, 0) < 0)
        return false;
    sws_scale(encoder.scaler, picture->data, picture->linesize, 0, picture->height, scaled.frame->data,
              scaled.frame->linesize);
    // About the quality of mpv's own JPEG screenshots.
    scaled.frame->quality = FF_QP2LAMBDA * 2;
    scaled.frame->pts = 0;
    return avcodec_send_frame(encoder.context, scaled.frame) >= 0
           && avcodec_send_frame(encoder.context, nullptr) >= 0
           && avcodec_receive_packet(encoder.context, jpeg) >= 0;
}

bool writeFile(const std::string &path, const AVPacket *jpeg)
{
    // Created as any program creates a file: the umask decides its mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const uint8_t *data = jpeg->data;
    size_t left = size_t(jpeg->size);
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= size_t(written);
    }
    const bool closed = ::close(fd) == 0;
    if (left == 0 && closed)
        return true;
    unlink(path.c_str());
    return false;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncToDisk(const std::string &path, bool wholeFile)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    const bool ok = fstat(fd, &status) == 0 && (!wholeFile || status.st_size > 0) && fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameWithoutReplacing(const std::string &from, const std::string &to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag still refuse to link over a name.
    if (errno != EINVAL || link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

} // namespace

bool PictureSnapshot::save(const std::string &recording, const SharedIndex *raw, double seconds, int width,
                           int height, const std::string &destination, const std::function<bool()> &stillWanted)
{
    const std::string destinationFolder = folderOf(destination);
    std::string folder = destinationFolder + "/.k5snap-XXXXXX";
    if (!mkdtemp(&folder[0]))
        return false;
    const std::string temporary = folder + "/picture.jpg";
    const bool ok = write(recording, raw, seconds, width, height, temporary, stillWanted)
                    && syncToDisk(temporary, true) && renameWithoutReplacing(temporary, destination);
    if (ok)
        syncToDisk(destinationFolder, false);
    else
        unlink(temporary.c_str());
    rmdir(folder.c_str());
    return ok;
}

bool PictureSnapshot::write(const std::string &recording, const SharedIndex *raw, double seconds, int width,
                            int height, const std::string &jpegPath, const std::function<bool()> &stillWanted)
{
    if (width <= 0 || height <= 0)
        return false;
    Frame picture;
    Packet jpeg;
    const bool found = picture.frame
                       && (raw ? findRawPicture(recording, *raw, seconds, picture.frame, stillWanted)
                               : findPicture(recording, seconds, picture.frame, stillWanted));
    return found && jpeg.packet
           && encodeJpeg(picture.frame, width, height, jpeg.packet) && writeFile(jpegPath, jpeg.packet);
}
