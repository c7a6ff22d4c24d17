#ifndef MPVENGINE_H
#define MPVENGINE_H

#include "PlaybackEngine.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct mpv_handle;

// The engine on libmpv: owns one mpv instance, made from the options
// below, and its event thread, which turns mpv's events and the properties
// it observes into the engine's events.
class MpvEngine : public PlaybackEngine {
public:
    struct Option {
        const char *name;
        std::string value;  // empty: not set
        bool session;       // of the embedding (window, logging, idling), not of decoding, drawing or sound
    };
    // Every option the component gives mpv, for a window (0: none).
    static std::vector<Option> options(uintptr_t window);

    static std::unique_ptr<PlaybackEngine> create(uintptr_t window, Listener listener);
    ~MpvEngine() override;
    MpvEngine(const MpvEngine &) = delete;
    MpvEngine &operator=(const MpvEngine &) = delete;

    bool onEventThread() const override;
    void wakeup() override;
    void setPolling(bool on) override;
    bool load(const std::string &path, const std::string &fileOptions, int64_t &entry) override;
    void stop() override;
    void setPaused(bool paused) override;
    void setSpeed(double speed) override;
    void setMute(bool mute) override;
    void setVolume(double percent) override;
    void setZoom(double scaleX, double scaleY, double panX, double panY) override;
    void drawnSize(int64_t &width, int64_t &height) override;
    void setDecoder(const char *skipFrame, const char *options) override;
    void remakeDecoder() override;
    bool setVideoFilters(const std::string &chain) override;
    bool seekExactly(double seconds, bool newDecoder) override;
    bool seekToBytes(double percent, bool newDecoder) override;

private:
    // The value of hwdec that makes a new decoder.
    const char *flipDecoder();
    bool seek(double target, const char *flags, bool newDecoder);
    MpvEngine(mpv_handle *handle, Listener listener);
    void eventLoop();
    void setDouble(const char *name, double value);
    void setFlag(const char *name, bool value);

    mpv_handle *const handle;
    const Listener listener;
    std::atomic<bool> quitting{false};
    std::atomic<bool> polling{false};
    // mpv makes a new decoder when hwdec changes: flipped between two values
    // that both decode on the CPU.
    bool decoderFlipped = false;
    std::thread events;
};

#endif
