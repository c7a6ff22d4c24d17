// The player with the real playback component, in a real window: the
// playlist loops over real recordings, a paused picture is saved at once,
// and a recording longer than a day shows its times.
#include "Chrono.h"
#include "MainWindow.h"
#include "MediaControl.h"
#include "MyController.h"
#include "MyQLabel.h"
#include "NewMedia.h"
#include "OpaqueListe.h"
#include "K5_PlaySDK.h"
#include "TextesInterface.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "AideTests.h"

#include <algorithm>
#include <memory>

namespace {

QString recording(const QString &name)
{
    return QStringLiteral(RECORDINGS_DIR "/") + name;
}

// Seconds shown by a time label, or -1 when it shows none.
int secondes(const QLabel *label)
{
    const QStringList parts = label->text().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt();
}

// The number of the picture that counter.k5 writes in ten blocks, one bit
// each, across its top half.
int numeroDuCompteur(const QImage &image)
{
    int numero = 0;
    for (int bit = 0; bit < 10; ++bit)
        numero = numero * 2 + (qGray(image.pixel((2 * bit + 1) * image.width() / 20, image.height() / 4)) > 128);
    return numero;
}

} // namespace

class TestLecteur : public QObject {
    Q_OBJECT

    std::unique_ptr<MyController> controller;
    QTemporaryDir home;

    int32_t port() const { return controller->newMedia->playPort; }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        utiliserDossierPersonnel(home.path());
        controller = std::make_unique<MyController>();
        controller->mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller->mainWindow));
    }

    void cleanupTestCase() { controller.reset(); }

    void playlistLoopsOverRealRecordings()
    {
        OpaqueListe *liste = controller->opaqueListe;
        for (const char *nom : {"cif.k5", "quadrants.k5", "noclock.k5"})
            liste->AjouterFichier(nom, recording(nom));
        QCOMPARE(liste->nombreVideos, 3);
        QCOMPARE(liste->listeDurees[0]->text(), QStringLiteral("     00:00:05"));

        // The last one added plays; at each end the next one starts, and
        // after the last the first.
        for (int attendu : {2, 0, 1, 2, 0}) {
            QTRY_COMPARE_WITH_TIMEOUT(liste->numLecture, attendu, 10000);
            const QString chemin = liste->listeChemins[attendu];
            QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port()) >= 1, 5000);
            QCOMPARE(K5_MP4Play_GetFileTime(port()), controller->DureeFichier(chemin));
            // Close to the end, so that the test does not wait for whole recordings.
            K5_MP4Play_SetPlayedTimeEx(port(), (K5_MP4Play_GetFileTime(port()) - 1) * 1000);
        }
    }

    void pausedPictureIsSavedAtOnce()
    {
        OpaqueListe *liste = controller->opaqueListe;
        liste->AjouterFichier("hd.k5", recording("hd.k5"));
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port()) >= 2, 10000);
        controller->BasculerPause();
        QVERIFY(controller->paused);
        QTest::qWait(300);
        const int joue = K5_MP4Play_GetPlayedTime(port());

        controller->mediaControl->AppuiePhoto();
        const QString dossier = home.path() + QStringLiteral("/Pictures/TarnelPlayer");
        // Burned-in clock: 2016-05-12 14:03:27 UTC at the start (TZ=UTC here).
        const QString attendu = dossier + QStringLiteral("/hd_2016-05-12_14-03-%1.jpg").arg(27 + joue, 2, 10, QLatin1Char('0'));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(attendu), 3000);
        QImage image;
        QVERIFY(image.load(attendu, "JPEG"));
        QCOMPARE(image.size(), QSize(1280, 720));
        QCOMPARE(QDir(dossier).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(attendu).fileName()});

        // A second press on the same picture, in the same second of the
        // clock, keeps the first file and writes a second one.
        const QDateTime premier = QFileInfo(attendu).lastModified();
        controller->mediaControl->AppuiePhoto();
        QString second = attendu;
        second.replace(QStringLiteral(".jpg"), QStringLiteral("_2.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(second), 3000);
        QVERIFY(image.load(second, "JPEG"));
        QCOMPARE(QDir(dossier).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QFileInfo(attendu).fileName(), QFileInfo(second).fileName()}));
        QCOMPARE(QFileInfo(attendu).lastModified(), premier);
    }

    // A day and an hour: its row, then both labels after a click close to
    // the end of the bar.
    void dayLongRecording()
    {
        OpaqueListe *liste = controller->opaqueListe;
        liste->AjouterFichier("day.k5", recording("day.k5"));
        QCOMPARE(liste->listeDurees.last()->text(), QStringLiteral("     25:00:00"));
        Chrono *chrono = controller->chrono;
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port()) >= 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(secondes(chrono->labelTemps) + secondes(chrono->labelRestant), 90000, 3000);
        QVERIFY(secondes(chrono->labelTemps) < 60);

        const QPoint pres(chrono->largeur - 89, 20);
        QWidget *cible = chrono->childAt(pres);
        QVERIFY(cible);
        QTest::mouseClick(cible, Qt::LeftButton, {}, cible->mapFrom(chrono, pres));
        QCOMPARE(chrono->sliderPosition->value(), 999);
        QTRY_VERIFY_WITH_TIMEOUT(secondes(chrono->labelTemps) >= 89910, 5000);
        QVERIFY2(secondes(chrono->labelTemps) < 89920, qPrintable(chrono->labelTemps->text()));
        QCOMPARE(secondes(chrono->labelTemps) + secondes(chrono->labelRestant), 90000);
    }

    // Raw streams, which have no index, and an MP4 cut short behind its
    // index: listed with their length, played, and at their end left for
    // the next entry like any other.
    void recorderFormatsAdvance()
    {
        OpaqueListe *liste = controller->opaqueListe;
        const QList<QPair<QString, int>> fichiers = {{"raw264.k5", 10}, {"raw265.k5", 12}, {"cutindex.k5", 4}};
        for (const auto &fichier : fichiers) {
            liste->AjouterFichier(fichier.first, recording(fichier.first));
            const int numero = liste->nombreVideos - 1;
            QCOMPARE(liste->listeDurees[numero]->text(), QStringLiteral("     00:00:%1").arg(fichier.second, 2, 10, QLatin1Char('0')));
            QTRY_COMPARE_WITH_TIMEOUT(liste->numLecture, numero, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port()) >= 1, 5000);
            QCOMPARE(K5_MP4Play_GetFileTime(port()), fichier.second);
            K5_MP4Play_SetPlayedTimeEx(port(), (fichier.second - 2) * 1000);
            // After the last entry, the first.
            QTRY_COMPARE_WITH_TIMEOUT(liste->numLecture, 0, 10000);
        }
    }

    // At 16 times each file shows the second of its name: counter.k5
    // numbers its 25 pictures a second in blocks across its top half.
    void snapshotShowsTheSecondOfItsName()
    {
        OpaqueListe *liste = controller->opaqueListe;
        liste->AjouterFichier("counter.k5", recording("counter.k5"));
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port()) >= 1, 10000);
        controller->mediaControl->sliderVitesse->setValue(4);
        const QDir dossier(home.path() + QStringLiteral("/Pictures/TarnelPlayer"));
        const QDateTime debut = QDateTime::fromSecsSinceEpoch(1463061807, Qt::UTC);

        for (int seconde : {6, 16, 26}) {
            K5_MP4Play_SetPlayedTimeEx(port(), seconde * 1000);
            const QStringList avant = dossier.entryList({"counter_*.jpg"}, QDir::Files);
            controller->mediaControl->AppuiePhoto();
            QTRY_COMPARE_WITH_TIMEOUT(dossier.entryList({"counter_*.jpg"}, QDir::Files).size(), avant.size() + 1, 5000);
            QStringList nouveaux = dossier.entryList({"counter_*.jpg"}, QDir::Files);
            for (const QString &nom : avant)
                nouveaux.removeOne(nom);
            const QString nom = nouveaux.value(0);
            const QDateTime heure = QDateTime::fromString(nom.mid(8, 19), QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
            QVERIFY2(heure.isValid(), qPrintable(nom));
            QImage image;
            QVERIFY(image.load(dossier.filePath(nom), "JPEG"));
            const int numero = numeroDuCompteur(image);
            QCOMPARE(debut.secsTo(heure), qint64(numero / 25));
        }
        controller->mediaControl->sliderVitesse->setValue(0);
    }

    // At 16 times counter.k5's pictures may be its key pictures only, ten
    // seconds of recording apart and more than half a second apart on
    // screen; its two minutes leave room for the burst. Six presses 0.3 s apart give six files, each of the picture
    // on screen between its press and the next one, never a later one.
    void burstOfPressesAtTheTopStep()
    {
        OpaqueListe *liste = controller->opaqueListe;
        liste->AjouterFichier("counter.k5", recording("counter.k5"));
        QTRY_COMPARE_WITH_TIMEOUT(liste->numLecture, liste->nombreVideos - 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port()) >= 1, 10000);
        controller->mediaControl->sliderVitesse->setValue(4);
        K5_MP4Play_SetPlayedTimeEx(port(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port()) >= 3, 10000);
        const QDir dossier(home.path() + QStringLiteral("/Pictures/TarnelPlayer"));
        const QStringList avant = dossier.entryList({"counter_*.jpg"}, QDir::Files);
        const QDateTime debut = QDateTime::fromSecsSinceEpoch(1463061807, Qt::UTC);

        QList<qint64> surEcran; // the clock at each press, and after the last
        for (int appui = 0; appui < 6; ++appui) {
            surEcran << K5_MP4Play_GetPlayedOSDTime(port());
            controller->mediaControl->AppuiePhoto();
            QTest::qWait(300);
        }
        surEcran << K5_MP4Play_GetPlayedOSDTime(port());
        QTRY_COMPARE_WITH_TIMEOUT(dossier.entryList({"counter_*.jpg"}, QDir::Files).size(), avant.size() + 6, 10000);
        controller->mediaControl->sliderVitesse->setValue(0);

        QStringList nouveaux = dossier.entryList({"counter_*.jpg"}, QDir::Files);
        for (const QString &nom : avant)
            nouveaux.removeOne(nom);
        QList<qint64> secondes;
        for (const QString &nom : nouveaux) {
            const QDateTime heure = QDateTime::fromString(nom.mid(8, 19), QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
            QVERIFY2(heure.isValid(), qPrintable(nom));
            QImage image;
            QVERIFY(image.load(dossier.filePath(nom), "JPEG"));
            const int numero = numeroDuCompteur(image);
            // The blocks count to 1023, then again from 0.
            const qint64 dansLaSeconde = ((numero - debut.secsTo(heure) * 25) % 1024 + 1024) % 1024;
            QVERIFY2(dansLaSeconde < 25, qPrintable(QString("%1 shows picture %2").arg(nom).arg(numero)));
            secondes << heure.toSecsSinceEpoch();
        }
        std::sort(secondes.begin(), secondes.end());
        for (int appui = 0; appui < 6; ++appui) {
            QVERIFY2(secondes[appui] >= surEcran[appui] && secondes[appui] <= surEcran[appui + 1],
                     qPrintable(QString("press %1: a picture at %2 s, on screen from %3 to %4 s")
                                    .arg(appui)
                                    .arg(secondes[appui] - debut.toSecsSinceEpoch())
                                    .arg(surEcran[appui] - debut.toSecsSinceEpoch())
                                    .arg(surEcran[appui + 1] - debut.toSecsSinceEpoch())));
        }
    }
};

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    TextesInterface::Installer(app);
    TestLecteur test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lecteur.moc"
