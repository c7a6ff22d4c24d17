#ifndef PLAYERPORT_H
#define PLAYERPORT_H

#include "DecodeMeter.h"
#include "DecodePolicy.h"
#include "KeyLocator.h"
#include "MediaProbe.h"
#include "PlaybackEngine.h"
#include "../playback/K5_PlaySDK.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// One playback channel: the probed file, the requested playback state, and
// the engine that renders it once the port is played into a window.
//
// Calls come from the caller's thread; the engine's events come on its
// thread, which also calls the display callback. Every field below the
// mutex is guarded by it.
class PlayerPort {
public:
    // How the port reads a file's headers and makes its engine; the real
    // ones unless a test gives its own.
    struct Backend {
        std::function<bool(const std::string &path, MediaInfo &info)> probe;
        PlaybackEngine::Factory makeEngine;
        // Pictures a second that a full decode of the recording reaches
        // (DecodeTrial); 0 when unknown.
        std::function<double(const std::string &path, const std::function<bool()> &stillWanted)> tryDecode;
        // The first key picture after a time (KeyLocator); negative for none.
        std::function<double(const std::string &path, const MediaInfo &info, double seconds)> keyAfter;
        // How far before a target a seek starts (MediaProbe::lookSeekPreroll).
        std::function<double(const std::string &path)> seekPreroll;
        // The last two key pictures' times (KeyLocator).
        std::function<KeyLocator::LastKeys(const std::string &path, const MediaInfo &info)> lastKeys;
    };
    static Backend realBackend();

    explicit PlayerPort(int32_t number, Backend backend = realBackend());
    ~PlayerPort();
    PlayerPort(const PlayerPort &) = delete;
    PlayerPort &operator=(const PlayerPort &) = delete;

    bool open(const std::string &path);
    bool close();
    bool play(uintptr_t window);
    bool pause(bool paused);
    bool stepSpeed(int delta);
    bool setSound(bool on);
    bool setVolume(int32_t volume);
    int32_t fileTime();
    int32_t playedTime();
    bool seek(int32_t milliseconds);
    int32_t osdTime();
    bool pictureSize(int32_t *width, int32_t *height);
    bool zoom(bool enable, int32_t left, int32_t top, int32_t width, int32_t height);
    bool setDisplayCallback(K5_DisplayCallBack callback);
    // The values are those the display callback received for a picture.
    bool writeJpeg(const int32_t values[7], const char *path);

    // Stops the engine and the port's threads; used at process exit.
    void shutdown();

private:
    bool createPlayer(uintptr_t window);
    void destroyPlayer();
    void onEvent(const PlaybackEngine::Event &event);
    void stopLocked();
    void forgetPictureLocked();
    // What the callback hears of the picture at `seconds`, now on screen.
    void notePictureLocked(double seconds);
    void showPictureLocked(double seconds);
    void landLocked();
    // An exact seek to `from` is under way; -1: none.
    void awaitLandingLocked(double from);
    // The picture an exact seek to `seconds` shows first.
    double pictureFromLocked(double seconds) const;
    void waitForCallbackLocked(std::unique_lock<std::mutex> &lock);
    bool onEventThread() const;
    void applySpeedLocked();
    // `keepClock`: the clock already runs from where it should.
    void applyDecodeLocked(bool keepClock = false);
    void remakeDecoderLocked();
    // The clock the port plays to: from `position`, now, at the speed.
    void setClockLocked(double position);
    double clockLocked() const;
    void cancelKeySwitchLocked();
    // Asks where the next key after `seconds` lies.
    void askNextKeyLocked(double seconds);
    // Turns to key pictures at the key asked for once the clock is there.
    void keySwitchLocked();
    // Holds the engine still for key steps (see keySteps), or lets it play
    // again.
    void startKeyStepsLocked();
    // True when steps were under way: the caller lets the engine play.
    bool endKeyStepsLocked();
    void updatePollingLocked();
    // At the end of a decode of keys, the clock still has the footage after
    // the last key to go.
    void holdEndLocked();
    // At the end and not held there, nor seeking away from it.
    bool atEndLocked() const;
    bool endHeldLocked() const;
    // Where the recording is shown, in the stream's time.
    double shownSecondsLocked() const;
    // Read by the engine when it makes a decoder.
    void setDecoderOptionsLocked();
    // True when the seek that follows is to make a decoder of every picture.
    bool decodeExactlyLocked(int64_t milliseconds);
    void applyZoomLocked();
    void applySoundLocked();
    int32_t playedTimeLocked() const;
    void startTrialLocked();
    void stopTrial();
    // Folds a finished trial into what is known of the full decode; true
    // when that is new.
    bool takeTrialLocked();
    int64_t lengthSecondsLocked() const;
    RecordedSpans spansLocked() const;

    const int32_t number;
    const Backend backend;
    std::atomic<bool> announceCurrentPicture{false};
    // A trial decode of the file played, on a thread of its own that never
    // takes the mutex: it hands its rate over through trialRate.
    std::thread trial;
    std::atomic<bool> trialWanted{false};
    std::atomic<double> trialRate{-1};

    std::mutex mutex;
    std::condition_variable callbackDone;
    std::unique_ptr<PlaybackEngine> engine;
    uintptr_t window = 0;
    bool isOpen = false;
    uint64_t openings = 0; // files opened, so that a reading done without the lock knows its file
    bool loaded = false;           // the open file was handed to the engine
    bool fileLoaded = false;       // ...and the engine has opened it
    std::string path;
    MediaInfo info;
    bool paused = false;
    int speedStep = 0;
    // Which pictures are decoded, and what is known of the full decode of
    // recordings like the open one: measures carry over to the next file of
    // the same codec, size and rate.
    DecodePolicy::Pictures pictures = DecodePolicy::Pictures::Every;
    DecodePolicy::Rates decodeRates;
    DecodeMeter decodeMeter;
    struct { int codec = -1, width = 0, height = 0; double perSecond = 0; } measuredKind;
    bool kindTried = false;        // a trial decode was made of this kind
    bool trialPending = false;     // ...whose rate the port has not taken yet
    DecodePolicy::Pictures decoderPictures = DecodePolicy::Pictures::Every; // what the decoder was made with
    // A seek shows the very picture asked for, which a decoder of key
    // pictures cannot: every picture is decoded until the seek has landed
    // and playback has gone on from there.
    bool exactUntilPlaying = false;
    bool seekLanded = false;
    double seekTarget = 0;         // seconds
    // Until a seek lands the positions heard may be from before it: the
    // played time and the clock are the seek's target meanwhile.
    bool seekUnlanded = false;
    // The target of an exact seek under way, the caller's or a new
    // decoder's of every picture; -1 when none. mpv's position is that
    // target until the seek lands, and with sound until the second picture
    // after it: the first is placed by the pictures' rate once both the
    // target (landingAwaited) and a landing (landingRestarted) are heard,
    // and is landingShown until mpv's own position for it comes.
    double landingFrom = -1;
    bool landingAwaited = false;
    bool landingRestarted = false;
    bool landingShown = false;
    uint32_t seekGeneration = 0;   // counts the seeks asked for
    // Key pictures only are wanted: the port asks where the next key lies
    // (from keySwitchFrom, on the engine's thread without the lock) and
    // turns to them there, at keySwitchAt; pictures stays Every until then.
    bool keySwitchWanted = false;
    double keySwitchFrom = -1;
    double keySwitchAt = -1;
    uint32_t keySwitchToken = 0;
    // The key the turn to key pictures sought, which may be on its way to
    // the screen before its position is heard; -1 when none.
    double keySought = -1;
    // Key pictures only, in a file whose clock may jump: mpv would show a
    // key 5 s or more after the one on screen at once, so the engine stays
    // paused and the port seeks to each key as its clock reaches it.
    bool keySteps = false;
    double keyStep = -1;           // the key the last step sought, until shown
    bool stopAtLanding = false;    // the first step's seek stops the engine once landed
    bool resumeAfterSeek = false;  // a seek ended key steps: the engine plays once it is asked
    // With key pictures only, the position follows the sound once the last
    // key is decoded, while the key before it is still on screen. Where a
    // recording has sound, the port asks where those two keys lie
    // (lastKeysWanted, on the engine's thread without the lock).
    bool lastKeysWanted = false;
    bool lastKeysAsked = false;    // of the open file
    KeyLocator::LastKeys lastKeys;
    double clockPosition = 0;      // stream time the clock ran from...
    double clockWall = 0;          // ...at this wall time
    // A held end (see holdEndLocked): it runs from endFrom, in the stream's
    // time, at wall time endWall; -1 when none is held.
    double endWall = -1;
    double endFrom = 0;
    bool seekByEstimate = false;   // the last seek of a raw stream landed where its index was not yet
    bool estimateShown = false;    // ...and has shown a picture there
    double clockFloor = 0;         // the time an estimated seek was made exact at, which the clock stays past
    int32_t zoomRect[4] = {0, 0, 1000, 1000};
    bool soundOn = false;
    double volumePercent = 100.0;
    int64_t pendingSeekMs = -1;
    K5_DisplayCallBack callback = nullptr;
    bool callbackRunning = false;

    // Written on the engine's thread.
    int64_t expectedEntry = -1;    // the engine's name for the last load
    int64_t startedEntry = -1;     // the load the engine started last
    int64_t windowWidth = 0;       // of the picture area the engine draws
    int64_t windowHeight = 0;
    double timePos = 0;
    bool pictureShown = false;     // the load has shown its first picture
    bool eofReached = false;
    bool pausedAtEnd = false;
    uint32_t pictureToken = 0;     // changes with every picture and every load
    int32_t pictureValues[7] = {}; // what the callback hears of the current picture
    double pictureSeconds = 0;     // ...and where it lies in the recording
    uint32_t loadToken = 0;        // changes with every load
    // The last pictures announced in this load: a snapshot asked for on one
    // of them is of that picture, even when others have been shown since.
    struct Announced {
        int32_t values[7] = {};
        double seconds = 0;
    };
    std::array<Announced, 16> announced;
    size_t announcedCount = 0;
};

#endif
