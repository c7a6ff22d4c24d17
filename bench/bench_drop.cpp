// The playlist as it grows: a drop of many recordings onto the window, with
// the test double in place of the component, so that only the player's own
// work is timed. Prints the time per recording for each block of rows, then
// the time of one removal at the top of the full list.
//   QT_QPA_PLATFORM=offscreen bench_drop [RECORDINGS] [BLOCK]
#include "MainWindow.h"
#include "MyController.h"
#include "OpaqueListe.h"
#include "PlaySdkDouble.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTextCodec>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    const int total = argc > 1 ? std::atoi(argv[1]) : 500;
    const int bloc = argc > 2 ? std::atoi(argv[2]) : 50;

    PlaySdkDouble::setDefaultFileTime(65);
    MyController controller;
    controller.mainWindow->show();
    QApplication::processEvents();

    // One drop, as the window receives it: every row is added in it.
    QMimeData donnees;
    QList<QUrl> urls;
    for (int i = 0; i < total; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/enregistrements/camera-%1.k5").arg(i, 4, 10, QLatin1Char('0')));
    donnees.setUrls(urls);
    QDropEvent depot(QPointF(10, 10), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
    QElapsedTimer horloge;
    horloge.start();
    controller.DeposerFichiers(&depot);
    QApplication::processEvents();
    std::printf("drop of %d recordings: %.2f s\n", total, horloge.nsecsElapsed() / 1e9);

    // The same rows again, one block at a time, to see whether a row costs
    // more as the list grows.
    controller.opaqueListe->Vider();
    QApplication::processEvents();
    std::printf("rows        ms per recording\n");
    for (int debut = 0; debut < total; debut += bloc) {
        horloge.restart();
        for (int i = debut; i < debut + bloc && i < total; ++i)
            controller.opaqueListe->AjouterFichier(QStringLiteral("camera-%1.k5").arg(i), urls[i].toLocalFile());
        QApplication::processEvents();
        std::printf("%4d-%-4d   %.3f\n", debut + 1, debut + bloc, horloge.nsecsElapsed() / 1e6 / bloc);
    }

    horloge.restart();
    const int retraits = 20;
    for (int i = 0; i < retraits; ++i)
        controller.opaqueListe->mySelectedButton2(0);
    QApplication::processEvents();
    std::printf("removal of the first row of %d: %.3f ms\n", total, horloge.nsecsElapsed() / 1e6 / retraits);
    return 0;
}
