/*
 * Stands in for a playback engine by writing requests down as text and passing made-up events to
 * the listener on a thread of its own. The thread empties a queue in order. One mutex guards the
 * queue, the counters and the recorded calls, and one condition variable wakes both the thread and
 * a test that waits for delivery.
 */
#include "FakeEngine.h"

#include <sstream>

// The thread starts here, so events must stay the last member declared: the mutex, queue and
// counters it uses are then already built.
FakeEngine::FakeEngine(Listener listener) : listener(std::move(listener)), events(&FakeEngine::run, this) {}

// Events still queued are dropped, because run() looks at quitting before it takes the next one.
FakeEngine::~FakeEngine()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        quitting = true;
    }
    changed.notify_all();
    events.join();
}

void FakeEngine::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return quitting || !queue.empty(); });
        if (quitting)
            return;
        const Event event = queue.front();
        queue.pop_front();
        // The listener runs unlocked because it may call back into the engine, where record()
        // takes this same non-recursive mutex.
        lock.unlock();
        listener(event);
        lock.lock();
        // Counted only once the listener has returned, since deliver() promises that the event was
        // handled.
        ++handled;
        changed.notify_all();
    }
}

void FakeEngine::send(const Event &event)
{
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(event);
    ++sent;
    changed.notify_all();
}

void FakeEngine::deliver(const Event &event)
{
    std::unique_lock<std::mutex> lock(mutex);
    queue.push_back(event);
    // After 3 earlier events mine is 4, and the wait ends when handled reaches 4. The listener
    // must not call this: its thread would wait for itself.
    const uint64_t mine = ++sent;
    changed.notify_all();
    changed.wait(lock, [this, mine] { return handled >= mine; });
}

std::vector<std::string> FakeEngine::calls()
{
    std::lock_guard<std::mutex> lock(mutex);
    return made;
}

void FakeEngine::clearCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    made.clear();
}

int64_t FakeEngine::lastEntry()
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

void FakeEngine::record(const std::string &call)
{
    std::lock_guard<std::mutex> lock(mutex);
    made.push_back(call);
}

bool FakeEngine::onEventThread() const { return std::this_thread::get_id() == events.get_id(); }

void FakeEngine::wakeup() { send(Event{}); }

void FakeEngine::setPolling(bool on)
{
    if (on)
        record("polling");
}

bool FakeEngine::load(const std::string &path, const std::string &fileOptions, int64_t &entry)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Entries count from 1. The lock ends with this block because record() locks again.
        entry = ++entries;
        loadOptions = fileOptions;
    }
    record("load " + path);
    return true;
}

std::string FakeEngine::lastLoadOptions()
{
    std::lock_guard<std::mutex> lock(mutex);
    return loadOptions;
}

void FakeEngine::stop() { record("stop"); }

void FakeEngine::setPaused(bool paused) { record(paused ? "pause" : "play"); }

void FakeEngine::setSpeed(double speed)
{
    std::ostringstream text;
    text << "speed " << speed;
    record(text.str());
}

void FakeEngine::setMute(bool) {}

void FakeEngine::setVolume(double) {}

void FakeEngine::setZoom(double, double, double, double) {}

void FakeEngine::drawnSize(int64_t &width, int64_t &height) { width = height = 0; }

void FakeEngine::setDecoder(const char *skipFrame, const char *options)
{
    record(std::string("decoder ") + skipFrame + (*options ? " " : "") + options);
}

void FakeEngine::remakeDecoder() { record("remake"); }

bool FakeEngine::setVideoFilters(const std::string &) { return true; }

bool FakeEngine::seekExactly(double seconds, bool newDecoder)
{
    std::ostringstream text;
    text << "seek " << seconds << (newDecoder ? " new decoder" : "");
    record(text.str());
    return true;
}

bool FakeEngine::seekToBytes(double percent, bool newDecoder)
{
    std::ostringstream text;
    text << "seek to bytes " << percent << (newDecoder ? " new decoder" : "");
    record(text.str());
    return true;
}
