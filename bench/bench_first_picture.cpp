// Time from OpenFile + Play to the first picture displayed in a window, as
// the display callback reports it. Needs a display.
//   bench_first_picture [ROUNDS] FILE
#include "K5_PlaySDK.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

QElapsedTimer sinceOpen;
std::atomic<qint64> firstPictureUs{-1};

void notePicture(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    qint64 none = -1;
    firstPictureUs.compare_exchange_strong(none, sinceOpen.nsecsElapsed() / 1000);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS FILE\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, atoi(argv[1]));
    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.resize(1280, 720);
    window.show();
    app.processEvents();

    const int port = K5_MP4Play_GetFreePort();
    K5_MP4Play_SetDisplayCallBack(port, notePicture);
    std::vector<qint64> times;
    for (int round = 0; round < rounds; ++round) {
        K5_MP4Play_CloseFile(port);
        firstPictureUs = -1;
        sinceOpen.start();
        if (K5_MP4Play_OpenFile(port, argv[2]) != 1 || K5_MP4Play_Play(port, window.winId()) != 1)
            return 1;
        // Waiting in the event loop, not spinning, leaves both cores to
        // the component as the player does.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (firstPictureUs >= 0 || sinceOpen.elapsed() >= 10000)
                loop.quit();
        });
        poll.start(5);
        loop.exec();
        times.push_back(firstPictureUs >= 0 ? firstPictureUs.load() : sinceOpen.nsecsElapsed() / 1000);
    }
    // The player goes before its window does.
    K5_MP4Play_CloseFile(port);
    const qint64 first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("rounds: %d (the first one creates the player)\n", rounds);
    std::printf("first picture: first round %lld us, median %lld us\n", static_cast<long long>(first),
                static_cast<long long>(times[times.size() / 2]));
    return 0;
}
