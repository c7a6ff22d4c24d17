#include "PlayerPort.h"
#include "DecodeTrial.h"
#include "KeyLocator.h"
#include "MpvEngine.h"
#include "PictureSnapshot.h"
#include "SeekCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// How long, in wall time, before the clock comes to a key picture the port
// asks for it with a decoder of key pictures: about what the seek and the
// new decoder take to show it.
constexpr double KeySwitchLead = 0.25;
// The same for a key step (see PlayerPort::keySteps): a seek of the engine
// standing still shows a key within a few hundredths of a second, and the
// port looks at its clock every tenth.
constexpr double KeyStepLead = 0.1;
// A position this close to a key's time is the key: half a picture at 25
// a second.
constexpr double KeyTolerance = 0.02;
// mpv's position at the end of the sound, where it ends with the pictures,
// is the last picture's end to the microsecond.
constexpr double PictureEndTolerance = 0.001;
// Two positions this close are of one picture: the first picture after a
// seek, placed by its rate, and mpv's own position for it.
constexpr double SamePicture = 0.001;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

PlayerPort::Backend PlayerPort::realBackend()
{
    // A third of a second, at most, while playback starts: long enough for
    // a steady rate, short enough to leave the start-up its cores.
    const auto tryDecode = [](const std::string &path, const std::function<bool()> &stillWanted) {
        // Given in place of the trial: a machine that decodes every test
        // recording in full at 16 times would otherwise never take the
        // paths of key pictures in tests and benchmarks.
        if (const char *given = std::getenv("K5_PLAYSDK_DECODE_RATE"); given && *given)
            return std::atof(given);
        return DecodeTrial::picturesPerSecond(path, 0.3, 60, stillWanted);
    };
    // Each port keeps the key pictures of its last file's index.
    const auto keys = std::make_shared<KeyLocator>();
    const auto keyAfter = [keys](const std::string &path, const MediaInfo &info, double seconds) {
        return keys->keyAfter(path, info, seconds);
    };
    const auto lastKeys = [keys](const std::string &path, const MediaInfo &info) {
        return keys->lastKeys(path, info);
    };
    return {&MediaProbe::probe, &MpvEngine::create, tryDecode, keyAfter, &MediaProbe::lookSeekPreroll, lastKeys};
}

PlayerPort::PlayerPort(int32_t number, Backend backend) : number(number), backend(std::move(backend)) {}

PlayerPort::~PlayerPort() { shutdown(); }

bool PlayerPort::open(const std::string &newPath)
{
    MediaInfo probed;
    const bool ok = backend.probe(newPath, probed);
    std::lock_guard<std::mutex> lock(mutex);
    stopLocked();
    if (!ok)
        return false;
    isOpen = true;
    ++openings;
    path = newPath;
    info = probed;
    paused = false;
    pendingSeekMs = -1;
    if (measuredKind.codec != info.codec || measuredKind.width != info.width || measuredKind.height != info.height
        || measuredKind.perSecond != info.picturesPerSecond) {
        measuredKind = {info.codec, info.width, info.height, info.picturesPerSecond};
        kindTried = false;
        decodeRates = DecodePolicy::Rates{};
        decodeRates.perSecond = decodeRates.keptUp = info.picturesPerSecond;
    }
    if (speedStep != 0) {
        speedStep = 0;
        applySpeedLocked();
    }
    if (zoomRect[0] != 0 || zoomRect[1] != 0 || zoomRect[2] != 1000 || zoomRect[3] != 1000) {
        zoomRect[0] = zoomRect[1] = 0;
        zoomRect[2] = zoomRect[3] = 1000;
        applyZoomLocked();
    }
    return true;
}

bool PlayerPort::close()
{
    std::unique_lock<std::mutex> lock(mutex);
    const bool wasOpen = isOpen;
    stopLocked();
    waitForCallbackLocked(lock);
    // A closed port lets go of its window, which its owner may destroy
    // next: mpv must not touch it again. From the callback's own thread the
    // player stays until the next play.
    if (!onEventThread()) {
        lock.unlock();
        destroyPlayer();
    }
    return wasOpen;
}

bool PlayerPort::onEventThread() const { return engine && engine->onEventThread(); }

void PlayerPort::waitForCallbackLocked(std::unique_lock<std::mutex> &lock)
{
    // The callback's own thread cannot wait for itself.
    if (!onEventThread())
        callbackDone.wait(lock, [this] { return !callbackRunning; });
}

void PlayerPort::stopLocked()
{
    stopTrial();
    trialPending = false;
    if (loaded && engine)
        engine->stop();
    isOpen = false;
    loaded = false;
    fileLoaded = false;
    path.clear();
    info = MediaInfo();
    timePos = 0;
    clockFloor = 0;
    seekByEstimate = false;
    seekUnlanded = false;
    eofReached = false;
    pausedAtEnd = false;
    endWall = -1;
    forgetPictureLocked();
    lastKeysWanted = lastKeysAsked = false;
    lastKeys = KeyLocator::LastKeys{};
    keySteps = false;
    keyStep = -1;
    stopAtLanding = resumeAfterSeek = false;
    updatePollingLocked();
}

void PlayerPort::forgetPictureLocked()
{
    pictureShown = false;
    awaitLandingLocked(-1);
    announceCurrentPicture = false;
    ++pictureToken;
    ++loadToken;
    std::fill(std::begin(pictureValues), std::end(pictureValues), 0);
    pictureSeconds = 0;
    announcedCount = 0;
    keySought = -1;
    cancelKeySwitchLocked();
}

bool PlayerPort::play(uintptr_t newWindow)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Reads the file: not under the lock, which the engine's events wait
    // for. A file opened meanwhile is looked at in turn.
    while (isOpen && info.seekPrerollPending && backend.seekPreroll) {
        const std::string file = path;
        const uint64_t opened = openings;
        lock.unlock();
        const double preroll = backend.seekPreroll(file);
        lock.lock();
        if (opened == openings) {
            info.seekPreroll = preroll;
            info.seekPrerollPending = false;
        }
    }
    if (!isOpen)
        return false;
    if (engine && window != newWindow) {
        lock.unlock();
        destroyPlayer();
        lock.lock();
        if (!isOpen)
            return false;
    }
    if (!engine && !createPlayer(newWindow))
        return false;
    window = newWindow;

    paused = false;
    keySteps = false;
    keyStep = -1;
    stopAtLanding = resumeAfterSeek = false;
    engine->setPaused(false);
    applySpeedLocked();
    applyZoomLocked();
    applySoundLocked();

    exactUntilPlaying = false;
    // A raw stream's decoder of keys needs its filters to time the keys,
    // which a seek sets: it starts with every picture, and turns to keys
    // after its first.
    if (info.raw)
        pictures = DecodePolicy::Pictures::Every;
    setDecoderOptionsLocked();
    if (pictures == DecodePolicy::Pictures::Keys)
        startKeyStepsLocked();
    const std::string fileOptions = SeekCommand::prepareLoad(*engine, info);
    if (!engine->load(SeekCommand::source(path, info), fileOptions, expectedEntry))
        return false;
    loaded = true;
    fileLoaded = false;
    timePos = 0;
    clockFloor = 0;
    seekByEstimate = false;
    seekUnlanded = false;
    eofReached = false;
    pausedAtEnd = false;
    endWall = -1;
    forgetPictureLocked();
    updatePollingLocked();
    setClockLocked(0);
    startTrialLocked();
    return true;
}

void PlayerPort::startTrialLocked()
{
    if (kindTried || decodeRates.capacity > 0 || !backend.tryDecode)
        return;
    kindTried = true;
    stopTrial();
    trialWanted = true;
    trialPending = true;
    updatePollingLocked();
    trial = std::thread([this, file = path] {
        trialRate = backend.tryDecode(file, [this] { return trialWanted.load(); });
    });
}

void PlayerPort::stopTrial()
{
    trialWanted = false;
    if (trial.joinable())
        trial.join();
    trialRate = -1;
}

bool PlayerPort::takeTrialLocked()
{
    const double rate = trialRate.exchange(-1);
    if (rate >= 0 && trialPending) {
        trialPending = false;
        updatePollingLocked();
    }
    if (rate <= 0 || decodeRates.capacity > 0)
        return false;
    decodeRates.capacity = rate;
    return true;
}

bool PlayerPort::createPlayer(uintptr_t newWindow)
{
    // Events of an engine come only after it is in place: they wait for the
    // lock that the caller holds.
    engine = backend.makeEngine(newWindow, [this](const PlaybackEngine::Event &event) { onEvent(event); });
    if (!engine)
        return false;
    windowWidth = windowHeight = 0;
    expectedEntry = startedEntry = -1;
    return true;
}

void PlayerPort::destroyPlayer()
{
    std::unique_ptr<PlaybackEngine> old;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(old, engine);
        loaded = false;
    }
    if (!old)
        return;
    // Joins the engine's thread, whose events take the lock.
    old.reset();
#ifdef __GLIBC__
    // What an engine's threads freed stays resident in holes of glibc's
    // arenas, which give pages back only from their top: with a decoder
    // thread per core, recordings opened one after another left more of
    // them each time. Once the engine's threads have ended, the allocator
    // returns the holes' whole pages.
    malloc_trim(0);
#endif
}

void PlayerPort::shutdown()
{
    destroyPlayer();
    stopTrial();
}

void PlayerPort::onEvent(const PlaybackEngine::Event &event)
{
    using Kind = PlaybackEngine::Event::Kind;
    bool newPicture = false;
    int64_t seekMs = -1;
    uint32_t seekToken = 0;
    std::shared_ptr<const SharedIndex> raw;
    int primaries = 0;
    K5_DisplayCallBack target = nullptr;
    int32_t values[7] = {};
    PlaybackEngine *seeker = nullptr;
    bool seekNewDecoder = false;
    double keyFrom = -1;
    uint32_t keyToken = 0;
    std::string keyPath;
    MediaInfo keyInfo;
    bool lastKeysLook = false;
    uint64_t lastKeysFile = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const bool current = loaded && startedEntry == expectedEntry && expectedEntry >= 0;
        // Steps taken before the trial ended are weighed again.
        if (takeTrialLocked() && speedStep > 0)
            applyDecodeLocked();
        if (event.kind == Kind::Started) {
            startedEntry = event.entry;
        } else if (event.kind == Kind::FileLoaded && current) {
            fileLoaded = true;
            decodeMeter.restart(wallSeconds());
            // The speed changed while the engine was opening the file.
            if (decoderPictures != pictures)
                remakeDecoderLocked();
            std::swap(seekMs, pendingSeekMs);
            if (seekMs >= 0)
                seekNewDecoder = decodeExactlyLocked(seekMs);
            seekToken = seekGeneration;
            raw = info.raw;
            primaries = info.colourPrimaries;
            seeker = engine.get();
        } else if (event.kind == Kind::PlaybackRestarted && current) {
            seekLanded = true;
            seekUnlanded = false;
            if (keySteps && stopAtLanding) {
                engine->setPaused(true);
                stopAtLanding = false;
            }
            // A key step's seek has shown its key.
            if (keySteps && keyStep >= 0 && pictureShown) {
                timePos = std::max(timePos, keyStep);
                notePictureLocked(keyStep);
                newPicture = true;
                keyStep = -1;
            }
            if (landingFrom >= 0 && !keySteps) {
                if (landingAwaited) {
                    landLocked();
                    newPicture = true;
                } else {
                    // Until the target is heard the played time stays there.
                    landingRestarted = true;
                    timePos = std::max(clockFloor, landingFrom);
                }
            }
        } else if (event.kind == Kind::Position && current && keySteps && pictureShown) {
            // Between key steps the engine stands still: its position is the
            // sound's, or that of a seek under way.
        } else if (event.kind == Kind::Position && current && pictureShown
                   && decoderPictures == DecodePolicy::Pictures::Keys && lastKeys.last >= 0
                   && event.seconds > (lastKeys.beforeLast >= 0 ? lastKeys.beforeLast : lastKeys.last) + KeyTolerance) {
            // Once the last key is decoded the position is the sound's,
            // whichever of the last two keys is on screen: the played time
            // keeps to the clock, as where a recording has no sound, and the
            // key is announced at its own time, also where the sound moved
            // on before its position was heard.
            const double key = event.seconds >= lastKeys.last - KeyTolerance ? lastKeys.last : lastKeys.beforeLast;
            timePos = std::max({clockFloor, key, std::min(event.seconds, clockLocked())});
            if (pictureSeconds < key - KeyTolerance) {
                notePictureLocked(key);
                newPicture = true;
            }
        } else if (event.kind == Kind::Position && current && landingFrom >= 0 && !keySteps
                   && std::abs(event.seconds - landingFrom) < 1e-6) {
            // While a seek is under way mpv's position is its target, the
            // picture before the seek still on screen. The landing heard
            // first may be this seek's, or that of the load or seek before,
            // which came as the seek was asked for: either way its first
            // picture is on its way.
            if (landingRestarted) {
                landLocked();
                newPicture = true;
            } else {
                landingAwaited = true;
            }
        } else if (event.kind == Kind::Position && current && pictureShown && info.picturesEnd >= 0
                   && event.seconds > info.picturesEnd - PictureEndTolerance) {
            // From the last picture's end on the position is the sound's,
            // which may go on: the last picture stays on screen.
            timePos = std::max(clockFloor, event.seconds);
        } else if (event.kind == Kind::Position && current) {
            // No picture comes before the first: earlier positions are the
            // sound's.
            const double value = std::max(event.seconds, info.firstPicture);
            // After a landing, mpv's own positions.
            if (landingRestarted)
                awaitLandingLocked(-1);
            if (std::exchange(landingShown, false) && std::abs(value - pictureSeconds) < SamePicture)
                timePos = std::max(clockFloor, value);
            else if (value != timePos || !pictureShown) {
                showPictureLocked(value);
                newPicture = true;
            }
        } else if ((event.kind == Kind::DrawnWidth || event.kind == Kind::DrawnHeight) && current) {
            (event.kind == Kind::DrawnWidth ? windowWidth : windowHeight) = event.size;
            applyZoomLocked();
        } else if (event.kind == Kind::EndReached && current) {
            if (event.flag && !eofReached && !pausedAtEnd)
                holdEndLocked();
            eofReached = event.flag;
            if (event.flag)
                seekUnlanded = false;
        } else if (event.kind == Kind::Paused && current && !keySteps) {
            // keep-open pauses at the end. Some files (audio running past
            // the last picture) leave eof-reached unset then.
            const bool atEnd =
                event.flag && !paused && spansLocked().footageAt(timePos) >= lengthSecondsLocked() - 1.5;
            if (atEnd && !eofReached && !pausedAtEnd)
                holdEndLocked();
            pausedAtEnd = atEnd;
        }
        if (current)
            keySwitchLocked();
        if (keySwitchFrom >= 0 && backend.keyAfter) {
            std::swap(keyFrom, keySwitchFrom);
            keyToken = keySwitchToken;
            keyPath = path;
            keyInfo = info;
        }
        if (lastKeysWanted && backend.lastKeys) {
            lastKeysWanted = false;
            lastKeysLook = true;
            lastKeysFile = openings;
            keyPath = path;
            keyInfo = info;
        }
        const bool announce = announceCurrentPicture.exchange(false);
        if ((newPicture || announce) && loaded && pictureShown && callback) {
            target = callback;
            std::copy(std::begin(pictureValues), std::end(pictureValues), values);
            callbackRunning = true;
            Announced &slot = announced[announcedCount++ % announced.size()];
            std::copy(std::begin(values), std::end(values), slot.values);
            slot.seconds = pictureSeconds;
        }
    }
    {
        // A raw stream's seek that landed by estimate is made exact once its
        // index reaches the picture shown: the clock goes on from there.
        std::lock_guard<std::mutex> lock(mutex);
        if (seekMs < 0 && seekByEstimate && estimateShown && fileLoaded && info.raw && info.raw->exactAt(timePos)) {
            seekMs = std::llround(timePos * 1000);
            seekToken = seekGeneration;
            clockFloor = timePos;
            raw = info.raw;
            primaries = info.colourPrimaries;
            seeker = engine.get();
        }
    }
    // The engine lives as long as its thread, on which this runs.
    // Under the lock, as the caller's seeks are made: a seek the caller
    // asked for since is newer, and this one would undo it.
    if (seekMs >= 0 && seeker) {
        std::lock_guard<std::mutex> lock(mutex);
        if (seekToken == seekGeneration) {
            bool exact = true;
            SeekCommand::seek(*seeker, seekMs, raw.get(), primaries, &exact, DecodePolicy::Pictures::Every,
                              seekNewDecoder);
            if (std::exchange(resumeAfterSeek, false) && !paused)
                seeker->setPaused(false);
            seekByEstimate = !exact;
            estimateShown = false;
            updatePollingLocked();
        }
    }
    // Reads the file: not under the lock, which callers wait for.
    if (keyFrom >= 0) {
        const double key = backend.keyAfter(keyPath, keyInfo, keyFrom);
        std::lock_guard<std::mutex> lock(mutex);
        if (keyToken == keySwitchToken && keySwitchWanted && key >= 0 && key < spansLocked().streamLength()) {
            keySwitchAt = key;
            updatePollingLocked();
            keySwitchLocked();
        } else if (keyToken == keySwitchToken && keySwitchWanted && keySteps) {
            // Past the last key the clock carries the played time to the
            // length, the engine still standing at that key.
            cancelKeySwitchLocked();
            if (!pausedAtEnd) {
                pausedAtEnd = true;
                holdEndLocked();
                // From the last key, which may be on its way yet.
                endFrom = std::max(endFrom, keySought);
            }
        }
    }
    // Called without the lock: the callback calls back into the port.
    if (target) {
        target(number, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
        std::lock_guard<std::mutex> lock(mutex);
        callbackRunning = false;
        callbackDone.notify_all();
    }
    // Reads the file's end, after the picture is announced: a caller
    // waiting for the callback to return does not wait for this as well.
    if (lastKeysLook) {
        const KeyLocator::LastKeys found = backend.lastKeys(keyPath, keyInfo);
        std::lock_guard<std::mutex> lock(mutex);
        if (lastKeysFile == openings)
            lastKeys = found;
    }
}

bool PlayerPort::pause(bool newPaused)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!isOpen)
        return false;
    if (endWall >= 0) {
        endFrom = shownSecondsLocked();
        endWall = wallSeconds();
    }
    paused = newPaused;
    if (!newPaused)
        pausedAtEnd = false;
    decodeMeter.restart(wallSeconds());
    setClockLocked(exactUntilPlaying ? seekTarget : timePos);
    if (loaded && engine)
        engine->setPaused(newPaused || keySteps);
    return true;
}

bool PlayerPort::stepSpeed(int delta)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int next = std::clamp(speedStep + delta, -4, 4);
    if (next == speedStep)
        return false;
    speedStep = next;
    applySpeedLocked();
    return true;
}

bool PlayerPort::setSound(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    soundOn = on;
    applySoundLocked();
    return true;
}

bool PlayerPort::setVolume(int32_t volume)
{
    std::lock_guard<std::mutex> lock(mutex);
    volumePercent = std::clamp(volume, 0, 65535) * 100.0 / 65535.0;
    applySoundLocked();
    return true;
}

int32_t PlayerPort::fileTime()
{
    std::lock_guard<std::mutex> lock(mutex);
    return isOpen ? static_cast<int32_t>(lengthSecondsLocked()) : 0;
}

int32_t PlayerPort::playedTimeLocked() const
{
    if (!isOpen || !loaded)
        return 0;
    const int32_t length = static_cast<int32_t>(lengthSecondsLocked());
    if (atEndLocked())
        return length;
    // Reaching the length means the end: until then the last second is
    // reported as length - 1, even when the last picture starts later.
    const int32_t seconds = static_cast<int32_t>(std::floor(spansLocked().footageAt(shownSecondsLocked())));
    return length > 0 ? std::min(seconds, length - 1) : 0;
}

int32_t PlayerPort::playedTime()
{
    std::lock_guard<std::mutex> lock(mutex);
    return playedTimeLocked();
}

bool PlayerPort::seek(int32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!isOpen)
        return false;
    // The caller counts footage; the engine, the stream's time.
    const int64_t footage = std::clamp<int64_t>(milliseconds, 0, lengthSecondsLocked() * 1000);
    const int64_t target = std::llround(spansLocked().streamAt(footage / 1000.0) * 1000);
    // The engine can only seek in a file it has opened: until then the port
    // keeps the target, and seeks on the engine's thread once it is loaded.
    if (!fileLoaded) {
        pendingSeekMs = target;
        return true;
    }
    const bool atEnd = eofReached || pausedAtEnd;
    pausedAtEnd = false;
    endWall = -1;
    if (!engine)
        return false;
    const bool newDecoder = decodeExactlyLocked(target);
    bool exact = true;
    if (!SeekCommand::seek(*engine, target, info.raw.get(), info.colourPrimaries, &exact,
                           DecodePolicy::Pictures::Every, newDecoder))
        return false;
    seekByEstimate = !exact;
    updatePollingLocked();
    // The engine stands still at the end: a seek from there plays on, as
    // one before the end does, unless the caller paused. Unpaused before
    // the seek, it would meet the end again first.
    const bool resume = std::exchange(resumeAfterSeek, false);
    if ((atEnd || resume) && !paused)
        engine->setPaused(false);
    return true;
}

int32_t PlayerPort::osdTime()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!isOpen)
        return 0;
    // Inside the display callback the clock is that of the picture it
    // announces, which a snapshot then shows, even if others followed.
    if (onEventThread())
        return static_cast<int32_t>(info.clockOrigin + std::floor(spansLocked().clockAt(pictureSeconds) + 0.001));
    // The clock keeps the recording's own time, gaps included, and stops
    // as the played time does.
    if (!loaded)
        return static_cast<int32_t>(info.clockOrigin);
    const int64_t end = std::llround(spansLocked().streamLength());
    if (atEndLocked())
        return static_cast<int32_t>(info.clockOrigin + end);
    const int64_t seconds = static_cast<int64_t>(std::floor(spansLocked().clockAt(shownSecondsLocked())));
    return static_cast<int32_t>(info.clockOrigin + (end > 0 ? std::min(seconds, end - 1) : 0));
}

bool PlayerPort::pictureSize(int32_t *width, int32_t *height)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (width)
        *width = isOpen ? info.width : 0;
    if (height)
        *height = isOpen ? info.height : 0;
    return isOpen;
}

bool PlayerPort::zoom(bool enable, int32_t left, int32_t top, int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!enable) {
        left = top = 0;
        width = height = 1000;
    }
    width = std::clamp(width, 1, 1000);
    height = std::clamp(height, 1, 1000);
    zoomRect[0] = std::clamp(left, 0, 1000 - width);
    zoomRect[1] = std::clamp(top, 0, 1000 - height);
    zoomRect[2] = width;
    zoomRect[3] = height;
    applyZoomLocked();
    return true;
}

bool PlayerPort::setDisplayCallback(K5_DisplayCallBack newCallback)
{
    std::unique_lock<std::mutex> lock(mutex);
    callback = newCallback;
    waitForCallbackLocked(lock);
    // The callback hears of the picture on screen at once: it may stay there
    // (paused, at the end), and at the top steps the next one can come
    // seconds of recording later.
    if (callback && loaded && engine && pictureShown) {
        announceCurrentPicture = true;
        engine->wakeup();
    }
    return true;
}

bool PlayerPort::writeJpeg(const int32_t values[7], const char *target)
{
    std::string recording;
    double seconds = 0;
    MediaInfo picture;
    uint32_t load = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!loaded || !engine || !pictureShown)
            return false;
        const size_t kept = std::min(announcedCount, announced.size());
        const auto match = std::find_if(announced.begin(), announced.begin() + kept, [values](const Announced &slot) {
            return std::equal(values, values + 7, slot.values);
        });
        if (std::equal(values, values + 7, pictureValues))
            seconds = pictureSeconds;
        else if (match != announced.begin() + kept)
            seconds = match->seconds;
        else
            return false;
        recording = path;
        picture = info;
        load = loadToken;
    }
    if (!target || !*target)
        return false;
    // A file closed or replaced meanwhile abandons the picture.
    const auto stillWanted = [this, load] {
        std::lock_guard<std::mutex> lock(mutex);
        return loaded && loadToken == load;
    };
    return PictureSnapshot::save(recording, picture.raw.get(), seconds, picture.width, picture.height, target,
                                 stillWanted);
}

void PlayerPort::applySpeedLocked()
{
    // The held end and the clock go on at the new speed from where they are.
    if (endWall >= 0) {
        endFrom = shownSecondsLocked();
        endWall = wallSeconds();
    }
    setClockLocked(exactUntilPlaying ? seekTarget : timePos);
    if (engine)
        engine->setSpeed(std::ldexp(1.0, speedStep));
    applyDecodeLocked(true);
}

void PlayerPort::applyDecodeLocked(bool keepClock)
{
    takeTrialLocked();
    decodeMeter.restart(wallSeconds());
    if (exactUntilPlaying)
        return;
    const DecodePolicy::Pictures wanted = DecodePolicy::choose(std::ldexp(1.0, speedStep), decodeRates);
    if (wanted == pictures) {
        // Key steps ask for each next key themselves.
        if (!keySteps)
            cancelKeySwitchLocked();
        return;
    }
    // Once a picture is shown, key pictures only from the next key on, as
    // the clock reaches it.
    if (wanted == DecodePolicy::Pictures::Keys && loaded && (info.raw || (fileLoaded && pictureShown))
        && backend.keyAfter) {
        if (!keySwitchWanted && fileLoaded && pictureShown) {
            if (!keepClock)
                setClockLocked(timePos);
            askNextKeyLocked(timePos);
        }
        return;
    }
    cancelKeySwitchLocked();
    pictures = wanted;
    if (fileLoaded)
        remakeDecoderLocked();
    if (pictures == DecodePolicy::Pictures::Keys)
        startKeyStepsLocked();
}

void PlayerPort::setClockLocked(double position)
{
    clockPosition = position;
    clockWall = wallSeconds();
}

double PlayerPort::clockLocked() const
{
    return paused ? clockPosition : clockPosition + std::ldexp(1.0, speedStep) * (wallSeconds() - clockWall);
}

void PlayerPort::cancelKeySwitchLocked()
{
    const bool waited = keySwitchAt >= 0;
    keySwitchWanted = false;
    keySwitchFrom = keySwitchAt = -1;
    ++keySwitchToken;
    if (waited)
        updatePollingLocked();
}

void PlayerPort::askNextKeyLocked(double seconds)
{
    cancelKeySwitchLocked();
    keySwitchWanted = true;
    keySwitchFrom = seconds;
    // The engine hands over an event soon, on which the key is looked for.
    if (engine)
        engine->wakeup();
}

void PlayerPort::startKeyStepsLocked()
{
    if (keySteps || !info.clockMayJump || info.raw || !engine)
        return;
    keySteps = true;
    // The engine shows the first picture of a load standing still.
    engine->setPaused(true);
    if (pictureShown)
        askNextKeyLocked(timePos);
}

bool PlayerPort::endKeyStepsLocked()
{
    if (!keySteps)
        return false;
    keySteps = false;
    keyStep = -1;
    stopAtLanding = false;
    // An end the steps held goes on from where it has come to.
    if (pausedAtEnd && !eofReached) {
        timePos = shownSecondsLocked();
        pausedAtEnd = false;
        endWall = -1;
    }
    return true;
}

void PlayerPort::keySwitchLocked()
{
    if (keySwitchAt < 0 || paused || exactUntilPlaying || !engine || !fileLoaded)
        return;
    // Between key steps the picture shown is ahead of the clock by up to
    // the lead: only the clock says when the next key is due.
    const double at = keySteps ? clockLocked() : std::max(timePos, clockLocked());
    if (at < keySwitchAt - (keySteps ? KeyStepLead : KeySwitchLead) * std::ldexp(1.0, speedStep))
        return;
    // The millisecond at or before the key: the seek cannot land past it.
    const double key = keySwitchAt;
    const auto keyMs = static_cast<int64_t>(std::floor(key * 1000));
    keySought = keyMs / 1000.0;
    cancelKeySwitchLocked();
    const bool newDecoder = decoderPictures != DecodePolicy::Pictures::Keys;
    pictures = DecodePolicy::Pictures::Keys;
    setDecoderOptionsLocked();
    decodeMeter.restart(wallSeconds());
    if (info.clockMayJump && !info.raw) {
        // A seek shows its picture while the engine stands still. A seek
        // that makes a new decoder while the engine stops may never land:
        // that one stops it once landed, before mpv has decoded the key
        // after.
        if (!keySteps && !newDecoder)
            engine->setPaused(true);
        stopAtLanding = !keySteps && newDecoder;
        keySteps = true;
        keyStep = key;
        askNextKeyLocked(key);
    }
    SeekCommand::seek(*engine, keyMs, info.raw.get(), info.colourPrimaries, nullptr, pictures, newDecoder);
}

void PlayerPort::updatePollingLocked()
{
    // Events keep coming while the port waits for a time or a measure rather
    // than for a picture: an estimated seek being made exact, a turn to key
    // pictures, the trial's rate (with keys alone the next picture can be
    // a key interval away).
    if (engine)
        engine->setPolling(seekByEstimate || keySwitchAt >= 0 || trialPending);
}

void PlayerPort::holdEndLocked()
{
    endWall = -1;
    // A decoder of key pictures gives the last key the time of one picture
    // and ends there: the recording goes on to its length, which the clock
    // reaches later.
    if (pictures == DecodePolicy::Pictures::Keys && !paused && speedStep > 0
        && timePos < spansLocked().streamLength()) {
        endFrom = timePos;
        endWall = wallSeconds();
    }
}

double PlayerPort::shownSecondsLocked() const
{
    if (seekUnlanded)
        return seekTarget;
    if (endWall < 0 || !(eofReached || pausedAtEnd))
        return timePos;
    const double run = paused ? 0.0 : std::ldexp(1.0, speedStep) * (wallSeconds() - endWall);
    return std::min(spansLocked().streamLength(), endFrom + run);
}

bool PlayerPort::atEndLocked() const
{
    return (eofReached || pausedAtEnd) && !endHeldLocked() && !seekUnlanded;
}

bool PlayerPort::endHeldLocked() const
{
    return endWall >= 0 && (eofReached || pausedAtEnd) && shownSecondsLocked() < spansLocked().streamLength();
}

RecordedSpans PlayerPort::spansLocked() const
{
    // A raw stream has no gaps, and its length grows exact as its index is
    // counted.
    return info.raw ? RecordedSpans(info.raw->seconds()) : info.spans;
}

int64_t PlayerPort::lengthSecondsLocked() const
{
    // A raw stream's length is refined as its index is counted.
    return info.raw ? std::llround(info.raw->seconds()) : info.lengthSeconds;
}

bool PlayerPort::decodeExactlyLocked(int64_t milliseconds)
{
    clockFloor = 0;
    keySought = -1;
    // The engine plays again once the seek is asked for: before, it would
    // go on from the key on screen, and show the next at once.
    resumeAfterSeek = endKeyStepsLocked();
    estimateShown = false;
    decodeMeter.restart(wallSeconds());
    cancelKeySwitchLocked();
    exactUntilPlaying = true;
    seekLanded = false;
    seekUnlanded = true;
    ++seekGeneration;
    seekTarget = milliseconds / 1000.0;
    // A raw stream's seek lands where its index says, timed by filters.
    awaitLandingLocked(info.raw ? -1 : seekTarget);
    setClockLocked(seekTarget);
    if (pictures != DecodePolicy::Pictures::Keys || !engine)
        return false;
    pictures = DecodePolicy::Pictures::Every;
    setDecoderOptionsLocked();
    return true;
}

void PlayerPort::remakeDecoderLocked()
{
    if (!engine)
        return;
    const bool resume = pictures != DecodePolicy::Pictures::Keys && endKeyStepsLocked() && !paused;
    setDecoderOptionsLocked();
    // mpv seeks a new decoder to the last picture it decoded: with key
    // pictures only, the next key, which waits for its time. The port seeks
    // it to where its clock is instead, never before the picture shown, nor
    // before the key the turn to keys sought: that key may already be on
    // the screen, and the pictures before it would come after it. Before
    // the first picture, every picture goes on from where the load starts:
    // the decoder of keys may have decoded the first key, and the new one
    // went on from the next, 25 s on in a transport stream. A key sought
    // and not heard of yet, which the clock has passed by less than the
    // turn's lead, is shown: a seek to the clock would skip it, and the
    // pictures fall behind the clock by less than a quarter second.
    if (fileLoaded && (pictureShown || pictures == DecodePolicy::Pictures::Every)) {
        const double shown = pictureShown ? std::max(timePos, keySought) : timePos;
        double from = paused || !pictureShown ? shown : std::max(shown, clockLocked());
        if (pictureShown && keySought > timePos && from - keySought < KeySwitchLead * std::ldexp(1.0, speedStep))
            from = keySought;
        // A clock that ran past the end while the pictures fell behind: the
        // last picture, not a seek past it, which shows none.
        if (info.picturesPerSecond > 0)
            from = std::max(shown, std::min(from, spansLocked().streamLength() - 1 / info.picturesPerSecond));
        const auto fromMs = static_cast<int64_t>(std::floor(from * 1000));
        SeekCommand::seek(*engine, fromMs, info.raw.get(), info.colourPrimaries, nullptr, pictures, true);
        // A decoder of keys shows the first key from there on, which the
        // pictures' rate does not place.
        if (pictures == DecodePolicy::Pictures::Every && !info.raw)
            awaitLandingLocked(fromMs / 1000.0);
    } else {
        engine->remakeDecoder();
    }
    if (resume)
        engine->setPaused(false);
}

// With sound mpv's position stays at a seek's target until the second
// picture after it: the first is the one shown from the target on. Without,
// its own position may follow, and is the same.
void PlayerPort::landLocked()
{
    const double target = landingFrom;
    awaitLandingLocked(-1);
    showPictureLocked(pictureFromLocked(target));
    landingShown = true;
    // Past the last picture, which stays on screen, the position is the
    // sound's.
    if (info.picturesEnd >= 0 && target > info.picturesEnd - PictureEndTolerance)
        timePos = std::max(timePos, target);
}

void PlayerPort::awaitLandingLocked(double from)
{
    landingFrom = from;
    landingAwaited = landingRestarted = landingShown = false;
}

// A new picture on screen at `value`, as mpv counts time.
void PlayerPort::showPictureLocked(double value)
{
    const bool first = !pictureShown;
    timePos = std::max(clockFloor, value);
    pictureShown = true;
    // Until then the position may still be from before the seek.
    if (seekByEstimate && seekLanded && timePos > seekTarget - 0.05 && timePos < seekTarget + 4)
        estimateShown = true;
    notePictureLocked(timePos);
    // A picture near the target: not one from before the seek whose event
    // came late.
    if (exactUntilPlaying && seekLanded && !paused && timePos > seekTarget - 0.05
        && timePos < seekTarget + 4) {
        exactUntilPlaying = false;
        // The clock runs from the seek.
        applyDecodeLocked(true);
    } else if (first) {
        // The clock runs from the first picture, as the engine's does: until
        // then the decoder was starting. A seek not landed yet keeps its own.
        if (!paused && !exactUntilPlaying)
            setClockLocked(timePos);
        if (speedStep > 0)
            applyDecodeLocked(true);
        if (keySteps && !keySwitchWanted)
            askNextKeyLocked(timePos);
    } else if (pictures == DecodePolicy::Pictures::Every && speedStep > 0 && !paused && !keySwitchWanted
               && decodeMeter.shown(wallSeconds(), spansLocked().footageAt(timePos), std::ldexp(1.0, speedStep), decodeRates)) {
        applyDecodeLocked();
    }
}

double PlayerPort::pictureFromLocked(double seconds) const
{
    // mpv's exact seek shows the first picture from 5 ms before its
    // target on; the pictures of each span keep their rate from its first.
    const double from = seconds - 0.005;
    double origin = info.firstPicture;
    const RecordedSpans spans = spansLocked();
    for (const RecordedSpans::Span &span : spans.spans()) {
        if (span.streamStart > origin && span.streamStart <= from)
            origin = span.streamStart;
    }
    if (from <= origin)
        return origin;
    if (info.picturesPerSecond <= 0)
        return seconds;
    const double step = 1 / info.picturesPerSecond;
    double picture = origin + std::ceil((from - origin) / step - 1e-6) * step;
    // A seek past the last picture shows the last.
    if (info.picturesEnd > 0)
        picture = std::min(picture, std::max(origin, info.picturesEnd - step));
    return picture;
}

void PlayerPort::notePictureLocked(double seconds)
{
    ++pictureToken;
    pictureValues[0] = number;
    pictureValues[1] = static_cast<int32_t>(pictureToken);
    pictureValues[2] = info.width;
    pictureValues[3] = info.height;
    pictureValues[4] = static_cast<int32_t>(spansLocked().footageAt(seconds) * 1000);
    pictureSeconds = seconds;
}

void PlayerPort::setDecoderOptionsLocked()
{
    engine->setDecoder(DecodePolicy::skipFrame(pictures), DecodePolicy::decoderOptions(pictures));
    decoderPictures = pictures;
    if (pictures == DecodePolicy::Pictures::Keys && info.audioCodec && !info.raw && !lastKeysAsked) {
        lastKeysAsked = lastKeysWanted = true;
        engine->wakeup();
    }
}

void PlayerPort::applyZoomLocked()
{
    // The rectangle takes the place of the whole picture: scale it up to the
    // picture's size and pan its centre to the centre of the window.
    const double left = zoomRect[0], top = zoomRect[1], width = zoomRect[2], height = zoomRect[3];
    // mpv scales the letterboxed picture. A zoomed picture also stretches
    // over the black bands, so that the rectangle fills the window whatever
    // the two shapes are.
    double stretchX = 1.0, stretchY = 1.0;
    const bool zoomed = width < 1000 || height < 1000;
    // The observed size can lag behind a resize made just before the load,
    // and is reported once: ask for the size drawn at now.
    if (zoomed && engine) {
        int64_t drawnWidth = 0, drawnHeight = 0;
        engine->drawnSize(drawnWidth, drawnHeight);
        if (drawnWidth > 0)
            windowWidth = drawnWidth;
        if (drawnHeight > 0)
            windowHeight = drawnHeight;
    }
    if (zoomed && windowWidth > 0 && windowHeight > 0 && info.width > 0 && info.height > 0) {
        const double picture = static_cast<double>(info.width) / info.height;
        const double area = static_cast<double>(windowWidth) / windowHeight;
        (area > picture ? stretchX : stretchY) = area > picture ? area / picture : picture / area;
    }
    if (engine)
        engine->setZoom(stretchX * 1000.0 / width, stretchY * 1000.0 / height, 0.5 - (left + width / 2) / 1000.0,
                        0.5 - (top + height / 2) / 1000.0);
}

void PlayerPort::applySoundLocked()
{
    if (!engine)
        return;
    engine->setMute(!soundOn);
    engine->setVolume(volumePercent);
}
