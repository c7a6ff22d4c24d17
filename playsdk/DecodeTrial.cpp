/*
 * Decodes a recording from its start as fast as the decoder goes and divides the pictures by the
 * seconds they took. Packets of the chosen video stream go in one at a time, and after each the
 * pictures that are ready are taken out and counted until the decoder asks for more. The run ends
 * at the picture or time limit, the end of the file, an error, or when the caller loses interest.
 */
#include "DecodeTrial.h"

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The libav free functions accept null pointers, so a return at any stage of the setup releases
// just what exists by then.
struct Decoding {
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ~Decoding()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

double DecodeTrial::picturesPerSecond(const std::string &recording, double wallSeconds, int pictures,
                                      const std::function<bool()> &stillWanted)
{
    Decoding d;
    if (!d.packet || !d.frame || avformat_open_input(&d.format, recording.c_str(), nullptr, nullptr) < 0
        || avformat_find_stream_info(d.format, nullptr) < 0)
        return 0;
    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec || !(d.decoder = avcodec_alloc_context3(codec))
        || avcodec_parameters_to_context(d.decoder, d.format->streams[stream]->codecpar) < 0)
        return 0;
    // As many threads as the player's decoder takes by default.
    d.decoder->thread_count = 0;
    if (avcodec_open2(d.decoder, codec, nullptr) < 0)
        return 0;

    // Timed from the first picture decoded: opening the decoder and its
    // first picture's references are no part of the steady rate.
    double first = -1, last = -1;
    int decoded = 0;
    bool draining = false;
    while (stillWanted()) {
        if (!draining) {
            if (av_read_frame(d.format, d.packet) < 0) {
                draining = true;
                // A null packet starts the drain: the decoder gives out the pictures it still
                // holds, then reports the end instead of asking for more.
                avcodec_send_packet(d.decoder, nullptr);
            } else {
                const bool ours = d.packet->stream_index == stream;
                const int sent = ours ? avcodec_send_packet(d.decoder, d.packet) : 0;
                av_packet_unref(d.packet);
                // Invalid data in one packet does not end the trial.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    return 0;
            }
        }
        for (;;) {
            const int received = avcodec_receive_frame(d.decoder, d.frame);
            if (received == AVERROR(EAGAIN))
                break;
            if (received < 0) // the end of a short recording, or a broken one
                return decoded > 0 && last > first ? decoded / (last - first) : 0;
            av_frame_unref(d.frame);
            last = now();
            if (first < 0) {
                first = last;
                continue;
            }
            // The first picture only starts the clock, so 31 pictures over half a second count as
            // 30 and give 60 a second.
            ++decoded;
            if (decoded >= pictures || last - first >= wallSeconds)
                return last > first ? decoded / (last - first) : 0;
        }
    }
    return 0;
}
