#include "MpvEngine.h"
#include "RecorderHeaderStream.h"
#include "RendererProbe.h"

#include <mpv/client.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Observed : uint64_t { TimePos = 1, EofReached = 2, Pause = 3, WindowWidth = 4, WindowHeight = 5 };

const char *environmentOr(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Only outputs that draw inside the given window. OpenGL drawn on the CPU
// costs more than twice the CPU time of the X11 output.
const char *videoOutput()
{
    if (const char *chosen = std::getenv("K5_PLAYSDK_VO"); chosen && *chosen)
        return chosen;
    return RendererProbe::softwareRenderer() ? "x11" : "gpu,x11";
}

} // namespace

std::vector<MpvEngine::Option> MpvEngine::options(uintptr_t window)
{
    const std::string wid = std::to_string(static_cast<unsigned long long>(window));
    return {
        {"config", "no", true},
        // The scripts built into mpv, which load-scripts leaves on.
        {"load-scripts", "no", false},
        {"osc", "no", false},
        {"load-stats-overlay", "no", false},
        {"load-osd-console", "no", false},
        {"load-auto-profiles", "no", false},
        {"ytdl", "no", false},
        {"input-default-bindings", "no", false},
        {"input-vo-keyboard", "no", false},
        {"input-cursor", "no", false},
        {"cursor-autohide", "no", false},
        {"idle", "yes", true},
        {"keep-open", "yes", true},
        {"hr-seek", "yes", false},
        {"hwdec", "no", false},
        // mpv reads which pictures to decode only when it makes a decoder,
        // and makes a new one when hwdec changes. The engine flips hwdec
        // between two values that both decode on the CPU, since this list
        // names no codec that a recording holds.
        {"hwdec-codecs", "none", true},
        {"audio-display", "no", false},
        {"audio-fallback-to-null", "yes", false},
        {"ao", environmentOr("K5_PLAYSDK_AO", "pipewire,pulse,alsa,null"), false},
        // The default tempo filter, scaletempo2, mutes outside 1/4..4
        // times, and with its limits lifted it writes past its buffers at 8
        // and 16 times. The classic one keeps the pitch at every step.
        {"af", "scaletempo", false},
        {"mute", "yes", false},
        {"wid", window ? wid : std::string(), true},
        {"force-window", window ? "yes" : "no", true},
        {"vo", window ? videoOutput() : "null", true},
        // The X11 output converts and scales every picture on the CPU, with
        // zimg at two thirds of libswscale's CPU time (see ColourPolicy for
        // its colours). Both scale bilinearly, as cheap as either gets;
        // libswscale takes the formats zimg does not.
        {"sws-allow-zimg", "yes", false},
        {"zimg-scaler", "bilinear", false},
        {"sws-scaler", "fast-bilinear", false},
        {"gpu-context", "x11egl", false},
        {"terminal", std::getenv("K5_PLAYSDK_DEBUG") ? "yes" : "no", true},
        {"msg-level", environmentOr("K5_PLAYSDK_DEBUG", ""), true},
    };
}

std::unique_ptr<PlaybackEngine> MpvEngine::create(uintptr_t window, Listener listener)
{
    // mpv refuses to start under a locale that writes numbers with commas.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        return nullptr;
    for (const Option &option : options(window)) {
        if (option.value.empty())
            continue;
        if (mpv_set_option_string(handle, option.name, option.value.c_str()) < 0)
            std::fprintf(stderr, "K5_PlaySDK: option %s=%s refused\n", option.name, option.value.c_str());
    }
    if (mpv_initialize(handle) < 0 || !RecorderHeaderStream::install(handle)) {
        mpv_terminate_destroy(handle);
        return nullptr;
    }
    mpv_observe_property(handle, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(handle, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(handle, WindowWidth, "osd-width", MPV_FORMAT_INT64);
    mpv_observe_property(handle, WindowHeight, "osd-height", MPV_FORMAT_INT64);
    return std::unique_ptr<PlaybackEngine>(new MpvEngine(handle, std::move(listener)));
}

MpvEngine::MpvEngine(mpv_handle *handle, Listener listener)
    : handle(handle), listener(std::move(listener)), events(&MpvEngine::eventLoop, this)
{
}

MpvEngine::~MpvEngine()
{
    quitting = true;
    mpv_wakeup(handle);
    if (events.joinable())
        events.join();
    mpv_terminate_destroy(handle);
}

bool MpvEngine::onEventThread() const { return std::this_thread::get_id() == events.get_id(); }

void MpvEngine::wakeup() { mpv_wakeup(handle); }

void MpvEngine::setPolling(bool on)
{
    if (polling.exchange(on) != on)
        mpv_wakeup(handle);
}

void MpvEngine::eventLoop()
{
    while (!quitting) {
        mpv_event *event = mpv_wait_event(handle, polling ? 0.1 : -1);
        if (quitting || event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        Event told;
        if (event->event_id == MPV_EVENT_START_FILE) {
            told.kind = Event::Kind::Started;
            told.entry = static_cast<mpv_event_start_file *>(event->data)->playlist_entry_id;
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            told.kind = Event::Kind::FileLoaded;
        } else if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
            told.kind = Event::Kind::PlaybackRestarted;
        } else if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (event->reply_userdata == TimePos && property->format == MPV_FORMAT_DOUBLE) {
                told.kind = Event::Kind::Position;
                told.seconds = *static_cast<double *>(property->data);
            } else if ((event->reply_userdata == WindowWidth || event->reply_userdata == WindowHeight)
                       && property->format == MPV_FORMAT_INT64) {
                told.kind = event->reply_userdata == WindowWidth ? Event::Kind::DrawnWidth : Event::Kind::DrawnHeight;
                told.size = *static_cast<int64_t *>(property->data);
            } else if ((event->reply_userdata == EofReached || event->reply_userdata == Pause)
                       && property->format == MPV_FORMAT_FLAG) {
                told.kind = event->reply_userdata == EofReached ? Event::Kind::EndReached : Event::Kind::Paused;
                told.flag = *static_cast<int *>(property->data) != 0;
            }
        }
        listener(told);
    }
}

bool MpvEngine::load(const std::string &path, const std::string &fileOptions, int64_t &entry)
{
    // Events belong to this load once mpv starts the playlist entry that
    // the command returns: a load replaced before it started never starts.
    const char *command[] = {"loadfile", path.c_str(), "replace", fileOptions.c_str(), nullptr};
    mpv_node reponse;
    if (mpv_command_ret(handle, command, &reponse) < 0)
        return false;
    entry = -1;
    if (reponse.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < reponse.u.list->num; ++i) {
            if (std::string(reponse.u.list->keys[i]) == "playlist_entry_id"
                && reponse.u.list->values[i].format == MPV_FORMAT_INT64)
                entry = reponse.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&reponse);
    return true;
}

void MpvEngine::stop()
{
    const char *command[] = {"stop", nullptr};
    mpv_command(handle, command);
}

void MpvEngine::setPaused(bool paused) { setFlag("pause", paused); }

void MpvEngine::setSpeed(double speed) { setDouble("speed", speed); }

void MpvEngine::setMute(bool mute) { setFlag("mute", mute); }

void MpvEngine::setVolume(double percent) { setDouble("volume", percent); }

void MpvEngine::setZoom(double scaleX, double scaleY, double panX, double panY)
{
    setDouble("video-scale-x", scaleX);
    setDouble("video-scale-y", scaleY);
    setDouble("video-pan-x", panX);
    setDouble("video-pan-y", panY);
}

void MpvEngine::drawnSize(int64_t &width, int64_t &height)
{
    width = height = 0;
    if (mpv_get_property(handle, "osd-width", MPV_FORMAT_INT64, &width) < 0)
        width = 0;
    if (mpv_get_property(handle, "osd-height", MPV_FORMAT_INT64, &height) < 0)
        height = 0;
}

void MpvEngine::setDecoder(const char *skipFrame, const char *options)
{
    mpv_set_property_string(handle, "vd-lavc-skipframe", skipFrame);
    mpv_set_property_string(handle, "vd-lavc-o", options);
    // Before a seek's target mpv has the decoder skip the pictures no other
    // refers to, in place of those chosen here: a decoder of key pictures
    // then decoded every reference picture of the seek's preroll, 1.1 s for
    // 13 s of 1080p H.264 on slice threads.
    mpv_set_property_string(handle, "hr-seek-framedrop", std::strcmp(skipFrame, "default") == 0 ? "yes" : "no");
}

const char *MpvEngine::flipDecoder()
{
    // A change of hwdec makes a new decoder; none is used either way.
    decoderFlipped = !decoderFlipped;
    return decoderFlipped ? "auto-copy" : "no";
}

void MpvEngine::remakeDecoder()
{
    // The new decoder starts at the picture shown, which stays on screen
    // meanwhile.
    mpv_set_property_string(handle, "hwdec", flipDecoder());
}

bool MpvEngine::setVideoFilters(const std::string &chain)
{
    return mpv_set_property_string(handle, "vf", chain.c_str()) >= 0;
}

bool MpvEngine::seek(double target, const char *flags, bool newDecoder)
{
    char command[160];
    // One list of commands runs whole before mpv's play loop goes on: the
    // seek by time that mpv queues for the new decoder is replaced before
    // it runs, which in a raw stream would fail and end playback.
    if (newDecoder)
        std::snprintf(command, sizeof command, "set hwdec %s; seek %.17g %s", flipDecoder(), target, flags);
    else
        std::snprintf(command, sizeof command, "seek %.17g %s", target, flags);
    return mpv_command_string(handle, command) >= 0;
}

bool MpvEngine::seekExactly(double seconds, bool newDecoder) { return seek(seconds, "absolute+exact", newDecoder); }

bool MpvEngine::seekToBytes(double percent, bool newDecoder) { return seek(percent, "absolute-percent", newDecoder); }

void MpvEngine::setDouble(const char *name, double value)
{
    mpv_set_property(handle, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvEngine::setFlag(const char *name, bool value)
{
    int flag = value ? 1 : 0;
    mpv_set_property(handle, name, MPV_FORMAT_FLAG, &flag);
}
