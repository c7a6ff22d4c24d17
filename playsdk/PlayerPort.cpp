#include "PlayerPort.h"
#include "PictureSnapshot.h"
#include "RendererProbe.h"
#include "SeekCommand.h"

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Data on disk before the name points at it: after a power cut a name
// shows the whole picture or does not exist.
bool syncToDisk(const std::string &path, bool wholeFile)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    const bool ok = fstat(fd, &status) == 0 && (!wholeFile || status.st_size > 0) && fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Gives `from` the name `to` unless that name is taken: a snapshot never
// replaces a file.
bool renameWithoutReplacing(const std::string &from, const std::string &to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag still refuse to link over a name.
    if (errno != EINVAL || link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

} // namespace

PlayerPort::PlayerPort(int32_t number) : number(number) {}

PlayerPort::~PlayerPort() { shutdown(); }

bool PlayerPort::open(const std::string &newPath)
{
    MediaInfo probed;
    const bool ok = MediaProbe::probe(newPath, probed);
    std::lock_guard<std::mutex> lock(mutex);
    stopLocked();
    if (!ok)
        return false;
    isOpen = true;
    path = newPath;
    info = probed;
    paused = false;
    pendingSeekMs = -1;
    if (measuredKind.codec != info.codec || measuredKind.width != info.width || measuredKind.height != info.height
        || measuredKind.perSecond != info.picturesPerSecond) {
        measuredKind = {info.codec, info.width, info.height, info.picturesPerSecond};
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

bool PlayerPort::onEventThread() const
{
    return std::this_thread::get_id() == player.events.get_id();
}

void PlayerPort::waitForCallbackLocked(std::unique_lock<std::mutex> &lock)
{
    // The callback's own thread cannot wait for itself.
    if (!onEventThread())
        callbackDone.wait(lock, [this] { return !callbackRunning; });
}

void PlayerPort::stopLocked()
{
    if (loaded && player.handle) {
        const char *stop[] = {"stop", nullptr};
        mpv_command(player.handle, stop);
    }
    isOpen = false;
    loaded = false;
    fileLoaded = false;
    path.clear();
    info = MediaInfo();
    timePos = 0;
    clockFloor = 0;
    seekByEstimate = false;
    eofReached = false;
    pausedAtEnd = false;
    forgetPictureLocked();
}

void PlayerPort::forgetPictureLocked()
{
    pictureShown = false;
    announceCurrentPicture = false;
    ++pictureToken;
    ++loadToken;
    std::fill(std::begin(pictureValues), std::end(pictureValues), 0);
    pictureSeconds = 0;
    announcedCount = 0;
}

bool PlayerPort::play(uintptr_t newWindow)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!isOpen)
        return false;
    if (player.handle && window != newWindow) {
        lock.unlock();
        destroyPlayer();
        lock.lock();
        if (!isOpen)
            return false;
    }
    if (!player.handle && !createPlayer(newWindow))
        return false;
    window = newWindow;

    paused = false;
    setProperty("pause", false);
    applySpeedLocked();
    applyZoomLocked();
    applySoundLocked();

    exactUntilPlaying = false;
    setDecoderOptionsLocked();
    const std::string fileOptions = SeekCommand::prepareLoad(player.handle, info);
    // Events belong to this load once mpv starts the playlist entry that
    // the command returns: a load replaced before it started never starts.
    const char *load[] = {"loadfile", path.c_str(), "replace", fileOptions.c_str(), nullptr};
    mpv_node reponse;
    if (mpv_command_ret(player.handle, load, &reponse) < 0)
        return false;
    expectedEntry = -1;
    if (reponse.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < reponse.u.list->num; ++i) {
            if (std::string(reponse.u.list->keys[i]) == "playlist_entry_id"
                && reponse.u.list->values[i].format == MPV_FORMAT_INT64)
                expectedEntry = reponse.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&reponse);
    loaded = true;
    fileLoaded = false;
    timePos = 0;
    clockFloor = 0;
    seekByEstimate = false;
    eofReached = false;
    pausedAtEnd = false;
    forgetPictureLocked();
    return true;
}

bool PlayerPort::createPlayer(uintptr_t newWindow)
{
    // mpv refuses to start under a locale that writes numbers with commas.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        return false;

    const std::string wid = std::to_string(static_cast<unsigned long long>(newWindow));
    const std::vector<std::pair<const char *, std::string>> options = {
        {"config", "no"},
        // The scripts built into mpv, which load-scripts leaves on.
        {"load-scripts", "no"},
        {"osc", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-cursor", "no"},
        {"cursor-autohide", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"hr-seek", "yes"},
        {"hwdec", "no"},
        // mpv reads which pictures to decode only when it makes a decoder,
        // and makes a new one when hwdec changes. The port flips hwdec
        // between two values that both decode on the CPU, since this list
        // names no codec that a recording holds.
        {"hwdec-codecs", "none"},
        {"audio-display", "no"},
        {"audio-fallback-to-null", "yes"},
        {"ao", environmentOr("K5_PLAYSDK_AO", "pipewire,pulse,alsa,null")},
        // The default tempo filter, scaletempo2, mutes outside 1/4..4
        // times, and with its limits lifted it writes past its buffers at 8
        // and 16 times. The classic one keeps the pitch at every step.
        {"af", "scaletempo"},
        {"mute", "yes"},
        {"wid", newWindow ? wid : std::string()},
        {"force-window", newWindow ? "yes" : "no"},
        {"vo", newWindow ? videoOutput() : "null"},
        // The X11 output converts and scales every picture on the CPU, with
        // zimg at two thirds of libswscale's CPU time (see ColourPolicy for
        // its colours). Both scale bilinearly, as cheap as either gets;
        // libswscale takes the formats zimg does not.
        {"sws-allow-zimg", "yes"},
        {"zimg-scaler", "bilinear"},
        {"sws-scaler", "fast-bilinear"},
        {"gpu-context", "x11egl"},
        {"terminal", std::getenv("K5_PLAYSDK_DEBUG") ? "yes" : "no"},
        {"msg-level", environmentOr("K5_PLAYSDK_DEBUG", "")},
    };
    for (const auto &option : options) {
        if (option.second.empty())
            continue;
        if (mpv_set_option_string(handle, option.first, option.second.c_str()) < 0) {
            std::fprintf(stderr, "K5_PlaySDK: option %s=%s refused\n", option.first, option.second.c_str());
        }
    }
    if (mpv_initialize(handle) < 0) {
        mpv_terminate_destroy(handle);
        return false;
    }
    mpv_observe_property(handle, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(handle, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(handle, WindowWidth, "osd-width", MPV_FORMAT_INT64);
    mpv_observe_property(handle, WindowHeight, "osd-height", MPV_FORMAT_INT64);

    quitting = false;
    player.handle = handle;
    decoderFlipped = false;
    windowWidth = windowHeight = 0;
    expectedEntry = startedEntry = -1;
    player.events = std::thread(&PlayerPort::eventLoop, this, handle);
    return true;
}

void PlayerPort::destroyPlayer()
{
    Player old;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(old, player);
        loaded = false;
    }
    if (!old.handle)
        return;
    quitting = true;
    mpv_wakeup(old.handle);
    if (old.events.joinable())
        old.events.join();
    mpv_terminate_destroy(old.handle);
}

void PlayerPort::shutdown() { destroyPlayer(); }

void PlayerPort::eventLoop(mpv_handle *handle)
{
    while (!quitting) {
        // A raw stream's seek that landed by estimate is made exact as
        // soon as the index reaches it, paused or not.
        bool estimated;
        {
            std::lock_guard<std::mutex> lock(mutex);
            estimated = seekByEstimate;
        }
        mpv_event *event = mpv_wait_event(handle, estimated ? 0.1 : -1);
        if (quitting || event->event_id == MPV_EVENT_SHUTDOWN)
            break;

        bool newPicture = false;
        int64_t seekMs = -1;
        std::shared_ptr<const SharedIndex> raw;
        int primaries = 0;
        K5_DisplayCallBack target = nullptr;
        int32_t values[7] = {};
        {
            std::lock_guard<std::mutex> lock(mutex);
            const bool current = loaded && startedEntry == expectedEntry && expectedEntry >= 0;
            if (event->event_id == MPV_EVENT_START_FILE) {
                startedEntry = static_cast<mpv_event_start_file *>(event->data)->playlist_entry_id;
            } else if (event->event_id == MPV_EVENT_FILE_LOADED && current) {
                fileLoaded = true;
                decodeMeter.restart(wallSeconds());
                // The speed changed while mpv was opening the file.
                if (decoderPictures != pictures)
                    remakeDecoderLocked();
                std::swap(seekMs, pendingSeekMs);
                if (seekMs >= 0)
                    decodeExactlyLocked(seekMs);
                raw = info.raw;
                primaries = info.colourPrimaries;
            } else if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && current) {
                seekLanded = true;
            } else if (event->event_id == MPV_EVENT_PROPERTY_CHANGE && current) {
                auto *property = static_cast<mpv_event_property *>(event->data);
                if (event->reply_userdata == TimePos && property->format == MPV_FORMAT_DOUBLE) {
                    const double value = *static_cast<double *>(property->data);
                    if (value != timePos || !pictureShown) {
                        timePos = std::max(clockFloor, value);
                        pictureShown = true;
                        // Until then time-pos may still be from before the seek.
                        if (seekByEstimate && seekLanded && timePos > seekTarget - 0.05 && timePos < seekTarget + 4)
                            estimateShown = true;
                        ++pictureToken;
                        pictureValues[0] = number;
                        pictureValues[1] = static_cast<int32_t>(pictureToken);
                        pictureValues[2] = info.width;
                        pictureValues[3] = info.height;
                        pictureValues[4] = static_cast<int32_t>(timePos * 1000);
                        pictureSeconds = timePos;
                        newPicture = true;
                        // A picture near the target: not one from before the seek
                        // whose event came late.
                        if (exactUntilPlaying && seekLanded && !paused && timePos > seekTarget - 0.05
                            && timePos < seekTarget + 4) {
                            exactUntilPlaying = false;
                            applyDecodeLocked();
                        } else if (pictures == DecodePolicy::Pictures::Every && speedStep > 0 && !paused
                                   && decodeMeter.shown(wallSeconds(), timePos, std::ldexp(1.0, speedStep),
                                                        decodeRates)) {
                            applyDecodeLocked();
                        }
                    }
                } else if ((event->reply_userdata == WindowWidth || event->reply_userdata == WindowHeight)
                           && property->format == MPV_FORMAT_INT64) {
                    const int64_t size = *static_cast<int64_t *>(property->data);
                    (event->reply_userdata == WindowWidth ? windowWidth : windowHeight) = size;
                    applyZoomLocked();
                } else if (event->reply_userdata == EofReached && property->format == MPV_FORMAT_FLAG) {
                    eofReached = *static_cast<int *>(property->data) != 0;
                } else if (event->reply_userdata == Pause && property->format == MPV_FORMAT_FLAG) {
                    // keep-open pauses at the end. Some files (audio running
                    // past the last picture) leave eof-reached unset then.
                    const bool mpvPaused = *static_cast<int *>(property->data) != 0;
                    pausedAtEnd = mpvPaused && !paused && timePos >= lengthSecondsLocked() - 1.5;
                }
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
            std::lock_guard<std::mutex> lock(mutex);
            if (seekMs < 0 && seekByEstimate && estimateShown && fileLoaded && info.raw
                && info.raw->exactAt(timePos)) {
                // Where the estimate showed it: the clock goes on from there.
                seekMs = std::llround(timePos * 1000);
                clockFloor = timePos;
                raw = info.raw;
                primaries = info.colourPrimaries;
            }
        }
        if (seekMs >= 0) {
            bool exact = true;
            SeekCommand::seek(handle, seekMs, raw.get(), primaries, &exact);
            std::lock_guard<std::mutex> lock(mutex);
            seekByEstimate = !exact;
            estimateShown = false;
        }
        // Called without the lock: the callback calls back into the port.
        if (target) {
            target(number, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
            std::lock_guard<std::mutex> lock(mutex);
            callbackRunning = false;
            callbackDone.notify_all();
        }
    }
}

bool PlayerPort::pause(bool newPaused)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!isOpen)
        return false;
    paused = newPaused;
    if (!newPaused)
        pausedAtEnd = false;
    decodeMeter.restart(wallSeconds());
    if (loaded)
        setProperty("pause", newPaused);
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
    if (eofReached || pausedAtEnd)
        return length;
    // Reaching the length means the end: until then the last second is
    // reported as length - 1, even when the last picture starts later.
    const int32_t seconds = static_cast<int32_t>(std::floor(timePos));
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
    const int64_t target = std::clamp<int64_t>(milliseconds, 0, lengthSecondsLocked() * 1000);
    // mpv can only seek in a file it has opened: until then the port keeps
    // the target, and its event thread seeks once the file is loaded.
    if (!fileLoaded) {
        pendingSeekMs = target;
        return true;
    }
    pausedAtEnd = false;
    decodeExactlyLocked(target);
    bool exact = true;
    const bool sought = SeekCommand::seek(player.handle, target, info.raw.get(), info.colourPrimaries, &exact);
    seekByEstimate = !exact;
    return sought;
}

int32_t PlayerPort::osdTime()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!isOpen)
        return 0;
    // Inside the display callback the clock is that of the picture it
    // announces, which a snapshot then shows, even if others followed.
    if (onEventThread())
        return static_cast<int32_t>(info.clockOrigin + std::floor(pictureSeconds + 0.001));
    return static_cast<int32_t>(info.clockOrigin + playedTimeLocked());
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
    if (callback && loaded && player.handle && pictureShown) {
        announceCurrentPicture = true;
        mpv_wakeup(player.handle);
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
        if (!loaded || !player.handle || !pictureShown)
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

    // The picture is written into a folder of our own beside the target;
    // only a complete file is renamed into place. A file closed or replaced
    // meanwhile abandons it.
    const std::string destination(target);
    const std::string destinationFolder = folderOf(destination);
    std::string folder = destinationFolder + "/.k5snap-XXXXXX";
    if (!mkdtemp(&folder[0]))
        return false;
    const std::string temporary = folder + "/picture.jpg";

    const auto stillWanted = [this, load] {
        std::lock_guard<std::mutex> lock(mutex);
        return loaded && loadToken == load;
    };
    const bool ok = PictureSnapshot::write(recording, picture.raw.get(), seconds, picture.width, picture.height, temporary,
                                             stillWanted)
                    && syncToDisk(temporary, true)
                    && renameWithoutReplacing(temporary, destination);
    if (ok)
        syncToDisk(destinationFolder, false);
    else
        unlink(temporary.c_str());
    rmdir(folder.c_str());
    return ok;
}

void PlayerPort::applySpeedLocked()
{
    setProperty("speed", std::ldexp(1.0, speedStep));
    applyDecodeLocked();
}

void PlayerPort::applyDecodeLocked()
{
    decodeMeter.restart(wallSeconds());
    if (exactUntilPlaying)
        return;
    const DecodePolicy::Pictures wanted = DecodePolicy::choose(std::ldexp(1.0, speedStep), decodeRates);
    if (wanted == pictures)
        return;
    pictures = wanted;
    if (fileLoaded)
        remakeDecoderLocked();
}

int64_t PlayerPort::lengthSecondsLocked() const
{
    // A raw stream's length is refined as its index is counted.
    return info.raw ? std::llround(info.raw->seconds()) : info.lengthSeconds;
}

void PlayerPort::decodeExactlyLocked(int64_t milliseconds)
{
    clockFloor = 0;
    estimateShown = false;
    decodeMeter.restart(wallSeconds());
    exactUntilPlaying = true;
    seekLanded = false;
    seekTarget = milliseconds / 1000.0;
    if (pictures == DecodePolicy::Pictures::Keys) {
        pictures = DecodePolicy::Pictures::Every;
        remakeDecoderLocked();
    }
}

void PlayerPort::remakeDecoderLocked()
{
    if (!player.handle)
        return;
    setDecoderOptionsLocked();
    // The new decoder starts at the picture shown, which stays on screen
    // meanwhile.
    decoderFlipped = !decoderFlipped;
    mpv_set_property_string(player.handle, "hwdec", decoderFlipped ? "auto-copy" : "no");
}

void PlayerPort::setDecoderOptionsLocked()
{
    mpv_set_property_string(player.handle, "vd-lavc-skipframe", DecodePolicy::skipFrame(pictures));
    mpv_set_property_string(player.handle, "vd-lavc-o", DecodePolicy::decoderOptions(pictures));
    decoderPictures = pictures;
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
    // and mpv reports a change only once: ask for the size mpv draws at now.
    if (zoomed && player.handle) {
        int64_t size = 0;
        if (mpv_get_property(player.handle, "osd-width", MPV_FORMAT_INT64, &size) >= 0 && size > 0)
            windowWidth = size;
        if (mpv_get_property(player.handle, "osd-height", MPV_FORMAT_INT64, &size) >= 0 && size > 0)
            windowHeight = size;
    }
    if (zoomed && windowWidth > 0 && windowHeight > 0 && info.width > 0 && info.height > 0) {
        const double picture = static_cast<double>(info.width) / info.height;
        const double area = static_cast<double>(windowWidth) / windowHeight;
        (area > picture ? stretchX : stretchY) = area > picture ? area / picture : picture / area;
    }
    setProperty("video-scale-x", stretchX * 1000.0 / width);
    setProperty("video-scale-y", stretchY * 1000.0 / height);
    setProperty("video-pan-x", 0.5 - (left + width / 2) / 1000.0);
    setProperty("video-pan-y", 0.5 - (top + height / 2) / 1000.0);
}

void PlayerPort::applySoundLocked()
{
    setProperty("mute", !soundOn);
    setProperty("volume", volumePercent);
}

void PlayerPort::setProperty(const char *name, double value)
{
    if (player.handle)
        mpv_set_property(player.handle, name, MPV_FORMAT_DOUBLE, &value);
}

void PlayerPort::setProperty(const char *name, bool value)
{
    int flag = value ? 1 : 0;
    if (player.handle)
        mpv_set_property(player.handle, name, MPV_FORMAT_FLAG, &flag);
}
