// The cost of snapshots: CPU of playback at 1x with no display callback and
// with one installed (as the player leaves it after its first snapshot), and
// the time one snapshot takes of a paused picture, at each position given.
// Needs a display. Run it once per build of the component to compare them.
//   bench_snapshot FILE [POSITION_MS...]
#include "K5_PlaySDK.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> pictures{0};
std::atomic<qint64> snapshotMicroseconds{-1};
QByteArray snapshotPath;

void countPicture(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    ++pictures;
}

void takeSnapshot(int32_t, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7, int32_t a8)
{
    if (snapshotMicroseconds >= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    const bool written = K5_MP4Play_ConvertToJpgFileEx(a2, a3, a4, a5, a6, a7, a8, snapshotPath.constData());
    snapshotMicroseconds = written ? clock.nsecsElapsed() / 1000 : 0;
}

double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits in the event loop, not spinning, so that the process's CPU time is
// that of playback and a snapshot has both cores to itself.
template <typename Done>
void waitUntil(Done done, int ms)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() >= ms)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

void wait(int ms)
{
    waitUntil([] { return false; }, ms);
}

// CPU seconds that ten seconds of playback from the start take.
double cpuPerTenSeconds(int port)
{
    K5_MP4Play_SetPlayedTimeEx(port, 0);
    wait(500);
    const double before = cpuSeconds();
    wait(10000);
    return cpuSeconds() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [POSITION_MS...]\n", argv[0]);
        return 2;
    }
    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.setStyleSheet("background: black");
    window.resize(1276, 650);
    window.show();
    wait(300);

    const int port = K5_MP4Play_GetFreePort();
    if (K5_MP4Play_OpenFile(port, argv[1]) != 1 || K5_MP4Play_Play(port, window.winId()) != 1)
        return 1;
    wait(1000);
    const double without = cpuPerTenSeconds(port);
    K5_MP4Play_SetDisplayCallBack(port, countPicture);
    pictures = 0;
    const double with = cpuPerTenSeconds(port);
    std::printf("CPU per 10 s at 1x, no callback: %.2f s\n", without);
    std::printf("CPU per 10 s at 1x, callback installed: %.2f s (%d pictures announced)\n", with, pictures.load());

    QTemporaryDir folder;
    K5_MP4Play_Pause(port, 1);
    for (int i = 2; i < argc; ++i) {
        K5_MP4Play_SetDisplayCallBack(port, nullptr);
        K5_MP4Play_SetPlayedTimeEx(port, std::atoi(argv[i]));
        wait(1500);
        snapshotPath = QFile::encodeName(folder.filePath(QString("%1.jpg").arg(i)));
        snapshotMicroseconds = -1;
        K5_MP4Play_SetDisplayCallBack(port, takeSnapshot);
        waitUntil([] { return snapshotMicroseconds >= 0; }, 10000);
        std::printf("snapshot of the paused picture at %s ms: %.1f ms%s\n", argv[i],
                    snapshotMicroseconds / 1000.0, snapshotMicroseconds > 0 ? "" : " (failed)");
    }
    K5_MP4Play_SetDisplayCallBack(port, nullptr);
    K5_MP4Play_CloseFile(port);
    return 0;
}
