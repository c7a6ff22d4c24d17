/*
 * Implements the playback component's C functions over one shared state that tests script and
 * inspect. Nearly all of them go through record(), which writes the call down as text and looks up
 * its scripted result; the queries then answer from values set beforehand. Opening a file ties its
 * path to a port, and the reported length depends on that path. Callbacks and the conversion
 * action are run with the mutex released, so that other threads can use the double meanwhile.
 */
#include "PlaySdkDouble.h"

#include <map>
#include <mutex>
#include <sstream>

namespace {

// All that the double remembers between calls. The initial values matter, because reset() restores
// them by assigning a new State.
struct State {
    std::vector<std::string> calls;
    // Keyed by the bare name given to record(), such as "OpenFile", without the K5_MP4Play_
    // prefix.
    std::map<std::string, int32_t> results;
    std::map<std::string, int32_t> fileTimes;
    std::map<int32_t, std::string> openPaths;
    std::map<int32_t, K5_DisplayCallBack> callbacks;
    std::deque<int32_t> convertResults;
    std::vector<std::string> convertedPaths;
    std::function<void()> whileConverting;
    int32_t defaultFileTime = 0;
    int32_t playedTime = 0;
    int32_t osdTime = 0;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    int32_t nextPort = 0;
};

// The display callback runs on another thread in the real component, and
// tests may do the same.
std::recursive_mutex mutex;

// The reference is unprotected: callers hold the mutex for as long as they use it.
State &state()
{
    static State s;
    return s;
}

// Ends the recursion below, and serves calls without arguments, which come out as "StopSound()".
void formatArgs(std::ostringstream &) {}

template <typename First, typename... Rest>
void formatArgs(std::ostringstream &out, const First &first, const Rest &...rest)
{
    out << first;
    // A separator goes only between arguments: port 1 and pause 0 give "Pause(1, 0)".
    if (sizeof...(rest) > 0)
        out << ", ";
    formatArgs(out, rest...);
}

template <typename... Args>
int32_t record(const char *name, const Args &...args)
{
    std::ostringstream out;
    out << name << '(';
    formatArgs(out, args...);
    out << ')';
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().calls.push_back(out.str());
    // The call is recorded whatever its result; a name without a scripted result answers 1.
    const auto scripted = state().results.find(name);
    return scripted == state().results.end() ? 1 : scripted->second;
}

} // namespace

namespace PlaySdkDouble {

void reset()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state() = State();
}

std::vector<std::string> calls()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return state().calls;
}

void clearCalls()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().calls.clear();
}

std::vector<std::string> callsNamed(const std::vector<std::string> &names)
{
    std::vector<std::string> kept;
    for (const std::string &call : calls()) {
        for (const std::string &name : names) {
            // The bracket is part of the comparison, so that "Play" keeps "Play(0, window)" but
            // not "PlaySound(0)".
            if (call.compare(0, name.size() + 1, name + "(") == 0)
                kept.push_back(call);
        }
    }
    return kept;
}

void setResult(const std::string &function, int32_t result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().results[function] = result;
}

void setFileTime(const std::string &path, int32_t seconds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().fileTimes[path] = seconds;
}

void setDefaultFileTime(int32_t seconds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().defaultFileTime = seconds;
}

void setPlayedTime(int32_t seconds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().playedTime = seconds;
}

void setOsdTime(int32_t secondsSince1970)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().osdTime = secondsSince1970;
}

void setConvertResults(std::deque<int32_t> results)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().convertResults = std::move(results);
}

void setWhileConverting(std::function<void()> action)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    state().whileConverting = std::move(action);
}

std::vector<std::string> convertedPaths()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return state().convertedPaths;
}

K5_DisplayCallBack displayCallback(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const auto found = state().callbacks.find(port);
    return found == state().callbacks.end() ? nullptr : found->second;
}

void displayPicture(int32_t port, int32_t picture)
{
    // displayCallback() has released the mutex by the time the callback runs. A port with no
    // callback, or a null one, is skipped. The numbers are fixed so that a test can recognise each
    // argument.
    if (K5_DisplayCallBack callback = displayCallback(port))
        callback(port, 11, picture, 13, 14, 15, 16, 17);
}

} // namespace PlaySdkDouble


extern "C" {

int32_t K5_MP4Play_GetFreePort(void)
{
    record("GetFreePort");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Ports count up from 0 and are not reused after a close. The answer is always the counter, so
    // a result scripted for "GetFreePort" has no effect.
    return state().nextPort++;
}

int32_t K5_MP4Play_OpenFile(int32_t port, const char *path)
{
    // A std::string cannot be built from a null pointer, so a null path is recorded as an empty
    // one.
    const std::string copy = path ? path : "";
    const int32_t result = record("OpenFile", port, copy);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The path is kept even when the scripted result reports a failure, so GetFileTime still finds
    // it.
    state().openPaths[port] = copy;
    return result;
}

int32_t K5_MP4Play_CloseFile(int32_t port)
{
    const int32_t result = record("CloseFile", port);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // From here on GetFileTime answers 0 for this port, until a file is opened on it again.
    state().openPaths.erase(port);
    return result;
}

int32_t K5_MP4Play_Play(int32_t port, uintptr_t window)
{
    // A window handle differs from run to run: only whether there is one is recorded.
    return record("Play", port, window ? "window" : "0");
}

int32_t K5_MP4Play_Pause(int32_t port, int32_t pause) { return record("Pause", port, pause); }
int32_t K5_MP4Play_Fast(int32_t port) { return record("Fast", port); }
int32_t K5_MP4Play_Slow(int32_t port) { return record("Slow", port); }
int32_t K5_MP4Play_PlaySound(int32_t port) { return record("PlaySound", port); }
int32_t K5_MP4Play_StopSound(void) { return record("StopSound"); }
int32_t K5_MP4Play_SetVolume(int32_t port, int32_t volume) { return record("SetVolume", port, volume); }

int32_t K5_MP4Play_GetFileTime(int32_t port)
{
    record("GetFileTime", port);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const auto open = state().openPaths.find(port);
    if (open == state().openPaths.end())
        return 0;
    // With 90 set for /tmp/a.k5 and a default of 60, a port open on that path answers 90, one open
    // on another path 60, and one with no file 0.
    const auto scripted = state().fileTimes.find(open->second);
    return scripted == state().fileTimes.end() ? state().defaultFileTime : scripted->second;
}

int32_t K5_MP4Play_GetPlayedTime(int32_t port)
{
    record("GetPlayedTime", port);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // One value serves all ports.
    return state().playedTime;
}

int32_t K5_MP4Play_SetPlayedTimeEx(int32_t port, int32_t milliseconds)
{
    return record("SetPlayedTimeEx", port, milliseconds);
}

int32_t K5_MP4Play_GetPlayedOSDTime(int32_t port)
{
    record("GetPlayedOSDTime", port);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return state().osdTime;
}

int32_t K5_MP4Play_GetPictureSize(int32_t port, int32_t *width, int32_t *height)
{
    const int32_t result = record("GetPictureSize", port);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Either pointer may be null. The sizes are written whatever the scripted result is.
    if (width)
        *width = state().pictureWidth;
    if (height)
        *height = state().pictureHeight;
    return result;
}

int32_t K5_MP4Play_LocalZoom(int32_t port, int32_t enable, int32_t left, int32_t top,
                             int32_t width, int32_t height)
{
    return record("LocalZoom", port, enable, left, top, width, height);
}

int32_t K5_MP4Play_SetDisplayCallBack(int32_t port, K5_DisplayCallBack callback)
{
    const int32_t result = record("SetDisplayCallBack", port, callback ? "callback" : "null");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A null callback replaces the earlier one, after which displayPicture() does nothing on this
    // port.
    state().callbacks[port] = callback;
    return result;
}

int32_t K5_MP4Play_ConvertToJpgFileEx(int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                      int32_t a6, int32_t a7, int32_t a8, const char *path)
{
    const std::string copy = path ? path : "";
    record("ConvertToJpgFileEx", a2, a3, a4, a5, a6, a7, a8, copy);
    std::function<void()> whileConverting;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Copied under the lock and run without it: the action may call reset() or replace itself,
        // and the copy stays valid while it runs.
        whileConverting = state().whileConverting;
    }
    if (whileConverting)
        whileConverting();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Added after the action, which therefore sees this call in calls() but not yet its path in
    // convertedPaths().
    state().convertedPaths.push_back(copy);
    if (state().convertResults.empty())
        return 1;
    // Results are used up from the front: {0, 5} makes three conversions answer 0, 5 and 1. What
    // setResult() gives for this function is not used.
    const int32_t result = state().convertResults.front();
    state().convertResults.pop_front();
    return result;
}

}
