#ifndef FAKEENGINE_H
#define FAKEENGINE_H

#include "PlaybackEngine.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An engine that plays nothing: it records what the port asks of it, and
// hands the port the events a test makes up, on a thread of its own as the
// real one does.
class FakeEngine : public PlaybackEngine {
public:
    explicit FakeEngine(Listener listener);
    ~FakeEngine() override;

    // Hands the event to the port on the engine's thread; returns at once.
    void send(const Event &event);
    // ...and waits until the port has taken it.
    void deliver(const Event &event);
    // What the port asked, in order, e.g. "load 1", "seek 12.5", "seek 12.5 new decoder", "decoder nonkey thread_type=slice", "remake".
    std::vector<std::string> calls();
    void clearCalls();
    int64_t lastEntry();
    // The options the last load gave the file.
    std::string lastLoadOptions();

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
    void record(const std::string &call);
    void run();

    const Listener listener;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Event> queue;
    uint64_t sent = 0, handled = 0;
    bool quitting = false;
    std::vector<std::string> made;
    int64_t entries = 0;
    std::string loadOptions;
    std::thread events;
};

#endif
