#ifndef RECORDERHEADERSTREAM_H
#define RECORDERHEADERSTREAM_H

#include <string>

struct mpv_handle;

// libavformat's program-stream demuxer believes a stream map that names
// G.711 sound only behind the file header of one family of recorders
// ("IMKH"); elsewhere it takes that sound for MPEG audio, and nothing is
// heard. Recorders of other makes export the same stream map without that
// header: mpv is given such a file behind a header of that kind.
class RecorderHeaderStream {
public:
    // The AVCodecID of the G.711 sound that the first stream map of the
    // program stream at `path` names, when the file does not start with
    // that header; 0 otherwise. Reads the file's first `LookBytes` at most:
    // recorders put their stream map before the first picture.
    static int missingHeaderAudio(const std::string &path);
    static constexpr int64_t LookBytes = 1 << 20;

    // What mpv is asked to load for `path` once the handle knows the
    // protocol.
    static std::string url(const std::string &path);
    static bool install(mpv_handle *handle);

    static constexpr int HeaderBytes = 40;
};

#endif
