// Plays a recording into a window, then ends the process while it plays:
//   playsdk_exit_helper FILE             exit with the window still there
//   playsdk_exit_helper FILE --destroy   destroy the window first
#include "K5_PlaySDK.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto window = std::make_unique<QWidget>();
    window->resize(320, 240);
    window->show();

    const int32_t port = K5_MP4Play_GetFreePort();
    if (K5_MP4Play_OpenFile(port, QFile::encodeName(QString::fromLocal8Bit(argv[1])).constData()) != 1)
        return 3;
    if (K5_MP4Play_Play(port, window->winId()) != 1)
        return 4;
    K5_MP4Play_PlaySound(port);

    QElapsedTimer clock;
    clock.start();
    while (K5_MP4Play_GetPlayedTime(port) < 1 && clock.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 50);
    if (K5_MP4Play_GetPlayedTime(port) < 1)
        return 5;

    if (argc > 2 && QByteArray(argv[2]) == "--destroy")
        window.reset();
    return 0;
}
