#ifndef PLAYBACKENGINE_H
#define PLAYBACKENGINE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What a port asks of the player that decodes and draws its recording, in
// the port's own terms. MpvEngine is the real one; the port's tests drive
// the port through a fake.
//
// An engine reads its player's events on a thread of its own and hands
// each one to its listener there, in order.
class PlaybackEngine {
public:
    struct Event {
        enum class Kind {
            Started,           // a load started: `entry`
            FileLoaded,        // the file is open, and can be sought in
            PlaybackRestarted, // playback goes on after a load or a seek
            Position,          // the picture shown is at `seconds`
            EndReached,        // `flag`: at the end, or left it
            Paused,            // `flag`: the player stands still, also at the end
            DrawnWidth,        // `size`: of the picture area drawn in the window
            DrawnHeight,
            Other,             // anything else, a wakeup among them
        };
        Kind kind = Kind::Other;
        int64_t entry = -1;
        double seconds = 0;
        bool flag = false;
        int64_t size = 0;
    };
    using Listener = std::function<void(const Event &)>;
    // Makes an engine drawing into the window (none: 0), or null.
    using Factory = std::function<std::unique_ptr<PlaybackEngine>(uintptr_t window, Listener listener)>;

    virtual ~PlaybackEngine() = default;

    virtual bool onEventThread() const = 0;
    // Hands the listener an Other event soon.
    virtual void wakeup() = 0;
    // While on, an Other event every tenth of a second as well.
    virtual void setPolling(bool on) = 0;

    // Replaces what is playing; `entry` names the load in later Started
    // events (-1 when the player gave none).
    virtual bool load(const std::string &path, const std::string &fileOptions, int64_t &entry) = 0;
    virtual void stop() = 0;

    virtual void setPaused(bool paused) = 0;
    virtual void setSpeed(double speed) = 0;
    virtual void setMute(bool mute) = 0;
    virtual void setVolume(double percent) = 0;
    // Scales and pans the picture as mpv's video-scale and video-pan do.
    virtual void setZoom(double scaleX, double scaleY, double panX, double panY) = 0;
    // The picture area drawn now; 0 where it is not known yet.
    virtual void drawnSize(int64_t &width, int64_t &height) = 0;

    // Which pictures the next decoder decodes (mpv's vd-lavc-skipframe) and
    // its own options (vd-lavc-o); read when a decoder is made.
    virtual void setDecoder(const char *skipFrame, const char *options) = 0;
    // A new decoder, from the picture shown on, with the options set last.
    virtual void remakeDecoder() = 0;

    virtual bool setVideoFilters(const std::string &chain) = 0;
    // A seek with `newDecoder` makes a new decoder in the same step: mpv
    // follows a new decoder with a seek of its own to the last picture it
    // decoded, by time, which the seek asked for replaces before it runs.
    virtual bool seekExactly(double seconds, bool newDecoder = false) = 0;
    // To a place given as a share of the file's bytes, in percent.
    virtual bool seekToBytes(double percent, bool newDecoder = false) = 0;
};

#endif
