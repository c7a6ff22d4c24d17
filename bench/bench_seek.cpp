// Seeks through the component, paused, as a click on the position bar does,
// in a 1276x650 window, and reports on stdout the time from SetPlayedTimeEx
// to the display callback announcing the picture asked for:
//   seek-ms TARGET N
// Each target is a picture's time in milliseconds; the picture counts as
// reached within half a picture of it at RATE pictures a second.
//   bench_seek FILE STEP RATE TARGET...
// STEP is the number of Fast steps taken first: at the top ones only key
// pictures are decoded while playing, and a seek must still land exactly.
#include "K5_PlaySDK.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> lastMs{-1};
std::atomic<int> pictures{0};

void notePicture(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t ms, int32_t, int32_t)
{
    lastMs = ms;
    ++pictures;
}

bool waitUntil(QApplication &app, const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        app.processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FILE STEP RATE TARGET...\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int step = std::atoi(argv[2]);
    const double halfPicture = 500.0 / std::atof(argv[3]);

    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.setStyleSheet("background: black");
    window.resize(1276, 650);
    window.show();
    app.processEvents();

    const int port = K5_MP4Play_GetFreePort();
    K5_MP4Play_SetDisplayCallBack(port, notePicture);
    if (K5_MP4Play_OpenFile(port, argv[1]) != 1 || K5_MP4Play_Play(port, window.winId()) != 1) {
        std::fprintf(stderr, "cannot play %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < step; ++i)
        K5_MP4Play_Fast(port);
    if (!waitUntil(app, [] { return pictures > 0; }, 20000)) {
        std::fprintf(stderr, "no picture\n");
        return 1;
    }
    K5_MP4Play_Pause(port, 1);
    int code = 0;
    for (int i = 4; i < argc; ++i) {
        const int target = std::atoi(argv[i]);
        QElapsedTimer clock;
        clock.start();
        K5_MP4Play_SetPlayedTimeEx(port, target);
        const bool reached = waitUntil(
            app, [&] { return std::abs(lastMs - target) <= halfPicture; }, 20000);
        std::printf("seek-ms %d %lld%s\n", target, static_cast<long long>(clock.elapsed()), reached ? "" : " not reached");
        code |= reached ? 0 : 1;
    }
    K5_MP4Play_CloseFile(port);
    return code;
}
