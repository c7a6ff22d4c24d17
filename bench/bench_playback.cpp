// Plays a recording through the component in a 1276x650 window, as the
// player shows it, and reports on stdout, one line each as it happens:
//   window-rss-kb N      resident memory with the window shown, before OpenFile
//   first-picture-ms N   from OpenFile to the first display callback
//   end-ms N played P length L pictures K
//                        the end reached (played == length), K callbacks
//   stopped-ms N played P length L pictures K
//                        SECONDS after the first picture, or at the time
//                        limit, without reaching the end
//   pictures-per-s R     after either: the K callbacks per wall second from
//                        the first picture on
//   longest-still-ms N   the longest wall time between two callbacks
//   picture-times-ms A B the recording's time of the first and the last
//                        picture announced, so that K can be set against the
//                        pictures the recording holds between them (a
//                        callback running meanwhile can make it one off)
//   callbacks W:P ...    every callback up to the first 4096: the wall
//                        time since OpenFile and the picture's time, in ms
// With BENCH_PLAYBACK_CLICK_MS=N the steps are clicked after the first
// picture, one every N ms, as a reviewer clicks the faster button, and
//   after-clicks-per-s R the callbacks per wall second from the last click
// The process waits in its event loop like the player, so that its CPU time
// is that of playback; bench_playback.sh measures it from outside.
//   bench_playback FILE SPEED_STEP [SECONDS]
// SPEED_STEP is the number of Fast (positive) or Slow (negative) steps.
#include "K5_PlaySDK.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

QElapsedTimer sinceOpen;
std::atomic<qint64> firstPictureMs{-1};
std::atomic<int> pictures{0};
std::atomic<qint64> lastPictureMs{-1};
std::atomic<qint64> longestStillMs{0};
std::atomic<int32_t> firstPictureTime{-1};
std::atomic<int32_t> lastPictureTime{-1};
// Callbacks since the last click of the faster button.
std::atomic<qint64> lastClickMs{-1};
std::atomic<int> afterClick{0};
// Written by the port's thread only, read once it has stopped.
constexpr int keptCallbacks = 4096;
qint64 callbackTimes[keptCallbacks][2];

void notePicture(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t pictureMs, int32_t, int32_t)
{
    const qint64 now = sinceOpen.elapsed();
    qint64 none = -1;
    firstPictureMs.compare_exchange_strong(none, now);
    // Only the port's thread writes these.
    if (lastPictureMs >= 0)
        longestStillMs = std::max(longestStillMs.load(), now - lastPictureMs);
    lastPictureMs = now;
    if (firstPictureTime < 0)
        firstPictureTime = pictureMs;
    lastPictureTime = pictureMs;
    if (lastClickMs >= 0)
        ++afterClick;
    if (pictures < keptCallbacks) {
        callbackTimes[pictures][0] = now;
        callbackTimes[pictures][1] = pictureMs;
    }
    ++pictures;
}

long residentKb()
{
    long kb = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmRSS: %ld", &kb) == 1)
                break;
        }
        std::fclose(status);
    }
    return kb;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE SPEED_STEP [SECONDS]\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int step = std::atoi(argv[2]);
    const qint64 stopAfterMs = argc > 3 ? static_cast<qint64>(std::atof(argv[3]) * 1000) : -1;
    // Far beyond any playback of the bench's recordings, even at 1/16.
    const qint64 limitMs = 20 * 60 * 1000;

    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.setStyleSheet("background: black");
    window.resize(1276, 650);
    window.show();
    app.processEvents();
    std::printf("window-rss-kb %ld\n", residentKb());

    const int port = K5_MP4Play_GetFreePort();
    K5_MP4Play_SetDisplayCallBack(port, notePicture);
    sinceOpen.start();
    if (K5_MP4Play_OpenFile(port, argv[1]) != 1) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const char *clickText = std::getenv("BENCH_PLAYBACK_CLICK_MS");
    const qint64 clickMs = clickText ? std::atoll(clickText) : 0;
    // Before Play, so that playback starts at the chosen speed.
    for (int i = 0; i < step && clickMs <= 0; ++i)
        K5_MP4Play_Fast(port);
    for (int i = 0; i > step && clickMs <= 0; --i)
        K5_MP4Play_Slow(port);
    if (K5_MP4Play_Play(port, window.winId()) != 1) {
        std::fprintf(stderr, "cannot play %s\n", argv[1]);
        return 1;
    }
    const int length = K5_MP4Play_GetFileTime(port);

    bool firstReported = false;
    int code = 0;
    int clicked = clickMs > 0 ? 0 : std::abs(step);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 now = sinceOpen.elapsed();
        const qint64 first = firstPictureMs;
        if (first >= 0 && clicked < std::abs(step) && now - std::max(first, lastClickMs.load()) >= clickMs) {
            step > 0 ? K5_MP4Play_Fast(port) : K5_MP4Play_Slow(port);
            afterClick = 0;
            lastClickMs = now;
            ++clicked;
        }
        if (first >= 0 && !firstReported) {
            std::printf("first-picture-ms %lld\n", static_cast<long long>(first));
            firstReported = true;
        }
        const int played = K5_MP4Play_GetPlayedTime(port);
        const char *outcome = nullptr;
        if (first >= 0 && played == length)
            outcome = "end-ms";
        else if ((first >= 0 && stopAfterMs >= 0 && now - first >= stopAfterMs) || now >= limitMs)
            outcome = "stopped-ms";
        if (!outcome)
            return;
        const int shown = pictures;
        std::printf("%s %lld played %d length %d pictures %d\n", outcome, static_cast<long long>(now), played,
                    length, shown);
        code = played == length || stopAfterMs >= 0 ? 0 : 1;
        if (now > first) {
            std::printf("pictures-per-s %.2f\n", shown / ((now - first) / 1000.0));
            std::printf("longest-still-ms %lld\n", static_cast<long long>(longestStillMs.load()));
            std::printf("picture-times-ms %d %d\n", firstPictureTime.load(), lastPictureTime.load());
        }
        if (lastClickMs >= 0 && now > lastClickMs)
            std::printf("after-clicks-per-s %.2f\n", afterClick / ((now - lastClickMs) / 1000.0));
        poll.stop();
        app.quit();
    });
    poll.start(10);
    app.exec();
    K5_MP4Play_CloseFile(port);
    std::printf("callbacks");
    for (int i = 0; i < std::min(pictures.load(), keptCallbacks); ++i)
        std::printf(" %lld:%lld", static_cast<long long>(callbackTimes[i][0]),
                    static_cast<long long>(callbackTimes[i][1]));
    std::printf("\n");
    return code;
}
