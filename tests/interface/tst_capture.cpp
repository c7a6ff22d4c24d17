// Snapshots asked for on the interface thread while another thread, as the
// component does, reports displayed pictures without pause. Run under
// ThreadSanitizer too.
#include "MediaControl.h"
#include "MyController.h"
#include "NewMedia.h"
#include "PlaySdkDouble.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "AideTests.h"

#include <atomic>
#include <thread>

// Each request is expected to take its file name from the current video's name and the component's
// time at the click. The test changes both before every click and then compares all written paths,
// in order.
class TestCapture : public QObject {
    Q_OBJECT

    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // Done before a controller exists, so that the snapshots land in the temporary folder the
        // expected paths are built from.
        utiliserDossierPersonnel(home.path());
    }

    void everyRequestGivesOneFileUnderItsName()
    {
        PlaySdkDouble::reset();
        MyController controller;
        MediaControl *barre = controller.mediaControl;
        // No file is opened here, and a disabled button would ignore the clicks.
        barre->ActiverBoutons();
        // Read once on this thread, so the display thread never touches the controller.
        const int32_t port = controller.newMedia->playPort;
        const int origine = 1463061807;
        const int demandes = 40;

        std::atomic<bool> fini{false};
        std::thread affichage([&] {
            while (!fini) {
                PlaySdkDouble::displayPicture(port);
                std::this_thread::yield();
            }
        });

        QStringList attendus;
        for (int i = 0; i < demandes; ++i) {
            // The names alternate, so a picture saved under the previous request's name would show
            // up.
            const QString nom = i % 2 ? QStringLiteral("impair") : QStringLiteral("pair");
            currentVideoName = nom + QStringLiteral(".k5");
            // One second further each time: every file has a name of its own.
            PlaySdkDouble::setOsdTime(origine + i);
            attendus << nom + QDateTime::fromSecsSinceEpoch(origine + i).toString(QStringLiteral("_yyyy-MM-dd_hh-mm-ss"))
                            + QStringLiteral(".jpg");
            QTest::mouseClick(barre->boutonPhoto, Qt::LeftButton);
            // Waits for this picture before the next turn changes the name and the time it depends
            // on.
            QTRY_COMPARE_WITH_TIMEOUT(PlaySdkDouble::convertedPaths().size(), size_t(i + 1), 5000);
        }
        // The display thread only leaves its loop on this flag; join() would otherwise wait
        // forever.
        fini = true;
        affichage.join();

        QStringList ecrits;
        for (const std::string &chemin : PlaySdkDouble::convertedPaths())
            ecrits << QString::fromStdString(chemin);
        const QString dossier = home.path() + QStringLiteral("/Pictures/TarnelPlayer/");
        for (QString &nom : attendus)
            nom.prepend(dossier);
        QCOMPARE(ecrits, attendus);
    }
};

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    TestCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture.moc"
