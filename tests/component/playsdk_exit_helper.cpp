// Plays a recording in a process of its own, for what must not take a
// process down:
//   playsdk_exit_helper FILE                 exit while playing into a window
//   playsdk_exit_helper FILE --destroy       destroy the window, then exit
//   playsdk_exit_helper FILE --close-destroy close the file, destroy the
//                                            window, run on, play into a new one
//   playsdk_exit_helper FILE --step N [--no-window]
//                                            play to the end at speed step N,
//                                            then close the port and exit
//   playsdk_exit_helper FILE --other-error   close the file, then make an X
//                                            error on a connection of its own,
//                                            which Xlib's default handler
//                                            reports with exit code 1
// Exits with 0 when everything went as asked.
#include "K5_PlaySDK.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QWidget> newWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_NativeWindow);
    window->resize(320, 240);
    window->show();
    return window;
}

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool runUntil(QApplication &app, Condition condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        app.processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

int playToTheEnd(QApplication &app, const QByteArray &file, int step, bool withWindow)
{
    std::unique_ptr<QWidget> window = withWindow ? newWindow() : nullptr;
    const int32_t port = K5_MP4Play_GetFreePort();
    if (K5_MP4Play_OpenFile(port, file.constData()) != 1)
        return 3;
    const int32_t length = K5_MP4Play_GetFileTime(port);
    // Slow steps start near the end, so that every step takes a second or two.
    const double rate = std::ldexp(1.0, step);
    const int32_t start = std::max(0, static_cast<int32_t>((length - 1.5 * rate) * 1000));
    if (K5_MP4Play_Play(port, window ? window->winId() : 0) != 1)
        return 4;
    for (int i = 0; i < std::abs(step); ++i)
        step > 0 ? K5_MP4Play_Fast(port) : K5_MP4Play_Slow(port);
    K5_MP4Play_PlaySound(port);
    K5_MP4Play_SetVolume(port, 32750);
    if (start > 0)
        K5_MP4Play_SetPlayedTimeEx(port, start);
    if (!runUntil(app, [&] { return K5_MP4Play_GetPlayedTime(port) == length; }, 20000 + int(1500 * rate))) {
        std::fprintf(stderr, "played %d of %d\n", K5_MP4Play_GetPlayedTime(port), length);
        return 5;
    }
    K5_MP4Play_CloseFile(port);
    return 0;
}

// Opens the file on the port and plays it into the window for a second:
// 0 when it did, otherwise the step that failed (1 or 2).
int playOneSecond(QApplication &app, int32_t port, const QByteArray &file, QWidget &window)
{
    if (K5_MP4Play_OpenFile(port, file.constData()) != 1 || K5_MP4Play_Play(port, window.winId()) != 1)
        return 1;
    if (!runUntil(app, [&] { return K5_MP4Play_GetPlayedTime(port) >= 1; }, 10000))
        return 2;
    return 0;
}

int closeThenDestroy(QApplication &app, const QByteArray &file)
{
    auto window = newWindow();
    const int32_t port = K5_MP4Play_GetFreePort();
    if (const int failed = playOneSecond(app, port, file, *window))
        return 2 + failed;
    K5_MP4Play_CloseFile(port);
    window.reset();
    runUntil(app, [] { return false; }, 3000);

    window = newWindow();
    if (const int failed = playOneSecond(app, port, file, *window))
        return 4 + failed;
    return 0;
}

int errorAfterClose(QApplication &app, const QByteArray &file)
{
    auto window = newWindow();
    const int32_t port = K5_MP4Play_GetFreePort();
    if (const int failed = playOneSecond(app, port, file, *window))
        return 2 + failed;
    K5_MP4Play_CloseFile(port);
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 5;
    // No window has this number: the server answers BadWindow.
    XMapWindow(display, 0x1fffffff);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QByteArray file = QFile::encodeName(QString::fromLocal8Bit(argv[1]));
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (mode == "--step" && argc > 3)
        return playToTheEnd(app, file, QByteArray(argv[3]).toInt(), !(argc > 4 && QByteArray(argv[4]) == "--no-window"));
    if (mode == "--close-destroy")
        return closeThenDestroy(app, file);
    if (mode == "--other-error")
        return errorAfterClose(app, file);

    auto window = newWindow();
    const int32_t port = K5_MP4Play_GetFreePort();
    if (K5_MP4Play_OpenFile(port, file.constData()) != 1)
        return 3;
    if (K5_MP4Play_Play(port, window->winId()) != 1)
        return 4;
    K5_MP4Play_PlaySound(port);
    if (!runUntil(app, [&] { return K5_MP4Play_GetPlayedTime(port) >= 1; }, 10000))
        return 5;
    if (mode == "--destroy")
        window.reset();
    return 0;
}
