// Plays a recording through the component at a speed step in a 1276x650
// window and sets what it shows against the clock: the seek target, or the
// first picture, plus the speed times the wall time since. Reports on
// stdout, one "NAME VALUE" a line:
//   lead-played W    the most GetPlayedTime was ahead of the clock, in wall
//                    seconds (seconds of recording over the speed), sampled
//                    every 20 ms
//   lead-osd W       the same for GetPlayedOSDTime
//   lead-picture W   the same for the pictures announced to the display
//                    callback, each at the moment it was announced
//   keys-missing N   key pictures (every KEY_SECONDS, from KEY_OFFSET) after
//                    the target, up to the end, that no callback announced
//   out-of-order N   callbacks whose picture came before the one before
//   callbacks N      callbacks after the seek or first picture
//   end-over-ms N    wall time from the seek (or first picture) to the end,
//                    less (length - target) / speed + 1 s: above 0, late
// and on stderr the keys missing and the first callbacks (wall ms:picture
// ms); with BENCH_CLOCK_TRACE=1 every sample and callback.
//   bench_clock FILE SPEED_STEP KEY_SECONDS [TARGET_MS [KEY_OFFSET]]
// KEY_OFFSET is the first key's time as the component counts it, in
// seconds: where the sound of a transport stream begins before the
// pictures, the keys lie that much after whole multiples of KEY_SECONDS.
// Without TARGET_MS, or with -1, it measures from the first callback after the start;
// with it, it seeks there once a second callback says playback has started
// at the step.
#include "K5_PlaySDK.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

QElapsedTimer sinceOpen;
std::mutex callbacksMutex;
std::vector<std::pair<qint64, int32_t>> callbacks; // wall ms since open, picture ms

void notePicture(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t pictureMs, int32_t, int32_t)
{
    std::lock_guard<std::mutex> lock(callbacksMutex);
    callbacks.emplace_back(sinceOpen.elapsed(), pictureMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE SPEED_STEP KEY_SECONDS [TARGET_MS [KEY_OFFSET]]\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int step = std::atoi(argv[2]);
    const double keySeconds = std::atof(argv[3]);
    const bool seeking = argc > 4 && std::atoll(argv[4]) >= 0;
    const qint64 targetMs = seeking ? std::atoll(argv[4]) : 0;
    const double keyOffset = argc > 5 ? std::atof(argv[5]) : 0;
    const double speed = std::ldexp(1.0, step);

    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.setStyleSheet("background: black");
    window.resize(1276, 650);
    window.show();
    app.processEvents();

    const int port = K5_MP4Play_GetFreePort();
    K5_MP4Play_SetDisplayCallBack(port, notePicture);
    sinceOpen.start();
    if (K5_MP4Play_OpenFile(port, argv[1]) != 1) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < step; ++i)
        K5_MP4Play_Fast(port);
    if (K5_MP4Play_Play(port, window.winId()) != 1) {
        std::fprintf(stderr, "cannot play %s\n", argv[1]);
        return 1;
    }
    const int length = K5_MP4Play_GetFileTime(port);
    const int origin = K5_MP4Play_GetPlayedOSDTime(port) - K5_MP4Play_GetPlayedTime(port);

    // The clock starts at startMs of wall time, at startPicture of recording.
    qint64 startMs = -1;
    size_t firstCounted = 0;
    double startPicture = 0;
    double leadPlayed = -1e9, leadOsd = -1e9;
    int code = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 now = sinceOpen.elapsed();
        if (now > 120000) {
            std::fprintf(stderr, "no end after 120 s\n");
            code = 1;
            app.quit();
            return;
        }
        if (startMs < 0) {
            std::lock_guard<std::mutex> lock(callbacksMutex);
            // The first callback comes as mpv sets the position to 0, at
            // most the decoding of a picture before the first is shown: the
            // clock from the start runs from there, a little early.
            if (callbacks.empty() || (seeking && callbacks.size() < 2))
                return;
            if (seeking) {
                firstCounted = callbacks.size();
                startPicture = targetMs / 1000.0;
                startMs = sinceOpen.elapsed();
                K5_MP4Play_SetPlayedTimeEx(port, static_cast<int32_t>(targetMs));
            } else {
                firstCounted = 0;
                startMs = callbacks[0].first;
                startPicture = callbacks[0].second / 1000.0;
            }
            return;
        }
        const double clock = startPicture + speed * (now - startMs) / 1000.0;
        const int played = K5_MP4Play_GetPlayedTime(port);
        const int osd = K5_MP4Play_GetPlayedOSDTime(port) - origin;
        // A seek takes effect once mpv is there: the first 100 ms of wall
        // time may still show the time from before it.
        if (std::getenv("BENCH_CLOCK_TRACE"))
            std::fprintf(stderr, "played %d at %lld ms, clock %.2f\n", played, static_cast<long long>(now - startMs), clock);
        if (now - startMs > 100) {
            leadPlayed = std::max(leadPlayed, std::min<double>(played, length) - clock);
            leadOsd = std::max(leadOsd, osd - clock);
        }
        if (played != length)
            return;
        poll.stop();
        std::lock_guard<std::mutex> lock(callbacksMutex);
        double leadPicture = -1e9;
        int outOfOrder = 0;
        std::vector<double> keys;
        for (double key = (std::floor((startPicture - keyOffset) / keySeconds + 1e-6) + 1) * keySeconds + keyOffset;
             key < length - 0.001; key += keySeconds)
            keys.push_back(key);
        int32_t previous = -1;
        for (size_t i = firstCounted; i < callbacks.size(); ++i) {
            const auto &[wall, picture] = callbacks[i];
            if (picture < previous)
                ++outOfOrder;
            previous = picture;
            const double lead = picture / 1000.0 - (startPicture + speed * (wall - startMs) / 1000.0);
            leadPicture = std::max(leadPicture, lead);
            if (std::getenv("BENCH_CLOCK_TRACE"))
                std::fprintf(stderr, "picture %d at %lld ms, lead %.2f s\n", picture, static_cast<long long>(wall - startMs), lead);
            keys.erase(std::remove_if(keys.begin(), keys.end(), [&](double key) { return std::abs(picture / 1000.0 - key) < 0.02; }),
                       keys.end());
        }
        std::printf("lead-played %.2f\nlead-osd %.2f\nlead-picture %.2f\n", leadPlayed / speed, leadOsd / speed,
                    leadPicture / speed);
        std::printf("keys-missing %zu\nout-of-order %d\ncallbacks %zu\n", keys.size(), outOfOrder,
                    callbacks.size() - firstCounted);
        std::printf("end-over-ms %.0f\n", (now - startMs) - ((length - startPicture) / speed * 1000 + 1000));
        std::fprintf(stderr, "keys missing:");
        for (double key : keys)
            std::fprintf(stderr, " %.1f", key);
        std::fprintf(stderr, "\nfirst pictures:");
        for (size_t i = firstCounted; i < std::min(callbacks.size(), firstCounted + 6); ++i)
            std::fprintf(stderr, " %lld:%d", static_cast<long long>(callbacks[i].first - startMs), callbacks[i].second);
        std::fprintf(stderr, "\n");
        app.quit();
    });
    poll.start(20);
    const int result = app.exec();
    K5_MP4Play_CloseFile(port);
    return result ? result : code;
}
