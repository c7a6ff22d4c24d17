// The control bar's layout and controls, and snapshots, through the test
// double of the playback component.
#include "AvecControleur.h"
#include "MediaControl.h"
#include "MyController.h"
#include "NewMedia.h"
#include "OpaqueListe.h"
#include "PlaySdkDouble.h"
#include "Styles.h"
#include "TextesInterface.h"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTextCodec>
#include <QtTest>

#include "AideTests.h"

#include <memory>

using Calls = std::vector<std::string>;

// Stands in for the desktop's file manager.
class Ouvertures : public QObject {
    Q_OBJECT

public:
    // Addresses in the order they came. folderButtonMakesTheFolder compares the whole list, so a
    // second opening by one click would make it fail.
    QList<QUrl> urls;

public slots:
    // Found by its name, given as the string "ouvrir" to setUrlHandler: it has to stay a slot
    // taking one QUrl, and a new name has to be changed there too.
    void ouvrir(const QUrl &url) { urls << url; }
};

// Drives the bar through clicks, slider moves and direct calls, then compares its widgets and the
// calls recorded by PlaySdkDouble. That record is shared by the whole process, so a test clears it
// again after its own preparation wherever that preparation makes calls.
class TestMediaControl : public QObject, private AvecControleur {
    Q_OBJECT

    MediaControl *barre = nullptr;

    // Read again at each use, since every test has a controller of its own.
    int32_t port() const { return controller->newMedia->playPort; }

private slots:
    void init()
    {
        creerControleur();
        // Borrowed from the controller: good only until cleanup, and set afresh for each test.
        barre = controller->mediaControl;
        // Drops what building the controller may have recorded, so that a test comparing the full
        // list sees its own calls alone.
        PlaySdkDouble::clearCalls();
    }

    void cleanup() { detruireControleur(); }

    // Three anchors explain the numbers. The speed controls keep their distance from c (slider at
    // c - 160: 468 gives 308, 226 gives 66), the playback buttons from half (play at half - 25:
    // 683 gives 658, 200 gives 175), and the last three from the right edge (full screen at width
    // - 72: 1366 gives 1294, 400 gives 328).
    void layout_data()
    {
        QTest::addColumn<int>("largeur");
        QTest::addColumn<int>("half");
        QTest::addColumn<int>("c");
        QTest::addColumn<QList<int>>("x");
        // slower, speed slider, faster, x1 label, previous, play, pause, next, folder, snapshot, full screen
        QTest::newRow("1366") << 1366 << 683 << 468
                              << QList<int>{258, 308, 481, 378, 593, 658, 658, 733, 1154, 1224, 1294};
        QTest::newRow("400") << 400 << 200 << 226 << QList<int>{16, 66, 239, 136, 110, 175, 175, 250, 188, 258, 328};
    }

    void layout()
    {
        QFETCH(int, largeur);
        QFETCH(int, half);
        QFETCH(int, c);
        QFETCH(QList<int>, x);
        // A bar built at a width and a bar resized to it must agree, so each row runs through both
        // ways.
        for (bool construite : {true, false}) {
            std::unique_ptr<MediaControl> propre;
            MediaControl *b = barre;
            if (construite) {
                // Held by the loop's body, so this extra bar is gone before the controller that it
                // is given.
                propre = std::make_unique<MediaControl>(largeur, 768, controller.get());
                b = propre.get();
            } else {
                barre->Redimensionner(largeur, 0);
            }
            QCOMPARE(b->half(), half);
            QCOMPARE(b->c(), c);
            // Same order as the column x, as the lists are compared index by index. Play and pause
            // share one position because they take each other's place.
            const QList<int> positions = {b->boutonVitesseGauche->x(), b->sliderVitesse->x(),
                                          b->boutonVitesseDroite->x(), b->labelVitesse->x(),
                                          b->boutonPrecedent->x(), b->boutonLecture->x(), b->boutonPause->x(),
                                          b->boutonSuivant->x(), b->boutonDossierPhoto->x(), b->boutonPhoto->x(),
                                          b->boutonGrandEcran->x()};
            QCOMPARE(positions, x);
            // The sound controls hang on the left edge: the same positions are expected at both
            // widths.
            QCOMPARE(b->boutonSon->x(), 18);
            QCOMPARE(b->sliderSon->x(), 68);
        }
    }

    void startState()
    {
        for (QPushButton *bouton : {barre->boutonVitesseGauche, barre->boutonVitesseDroite, barre->boutonPrecedent,
                                    barre->boutonLecture, barre->boutonSuivant, barre->boutonPhoto})
            QVERIFY(!bouton->isEnabled());
        QCOMPARE(aspect(barre->boutonPhoto), QStringLiteral("photoD"));
        // isHidden tells whether the widget itself was hidden, whatever the state of its window,
        // so these checks do not need the window on screen.
        QVERIFY(barre->boutonPause->isHidden());
        QVERIFY(barre->boutonDossierPhoto->isHidden());
        QVERIFY(barre->boutonPasSon->isHidden());
        QCOMPARE(barre->sliderSon->value(), 50);
        QCOMPARE(barre->boutonPhoto->toolTip(), QStringLiteral("Capture image dans dossier Images"));
        barre->ActiverBoutons();
        QVERIFY(barre->boutonPhoto->isEnabled());
        // The look is checked beside the enabled state: the two have to change together, from
        // photoD to photo.
        QCOMPARE(aspect(barre->boutonPhoto), QStringLiteral("photo"));
        // Puts the bar by hand in the state it has during playback, to see that DesactiverBoutons
        // brings the play button back in place of pause.
        barre->boutonLecture->hide();
        barre->boutonPause->show();
        barre->DesactiverBoutons();
        QVERIFY(!barre->boutonSuivant->isEnabled());
        QVERIFY(barre->boutonPause->isHidden());
        QVERIFY(!barre->boutonLecture->isHidden());
    }

    void speedLabel_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<int>("x");
        const char *textes[] = {"/16", "/8", "/4", "/2", "x1", "x2", "x4", "x8", "x16"};
        // 468 is c at a width of 1366, and 90 the label's distance to its left at normal speed.
        // Each step moves the label 13 pixels: step -4 gives 326, step 0 gives 378 as in
        // layout_data, step 4 gives 430. Adding 4 turns the step into an index from 0 to 8.
        for (int step = -4; step <= 4; ++step)
            QTest::newRow(textes[step + 4]) << step << textes[step + 4] << 468 - 90 + 13 * step;
    }

    void speedLabel()
    {
        QFETCH(int, step);
        QFETCH(QString, texte);
        QFETCH(int, x);
        // The expected positions hold for this width only.
        barre->Redimensionner(1366, 0);
        barre->sliderVitesse->setValue(step);
        // The label's text ends in eight line breaks after the visible part. The width below is
        // measured on texte alone, without them.
        QCOMPARE(barre->labelVitesse->text(), texte + QString(8, QLatin1Char('\n')));
        QCOMPARE(barre->labelVitesse->pos(), QPoint(x, 40));
        QCOMPARE(controller->speedStep, step);
        // The text fits its 20-pixel box in the label's own font.
        QLabel *label = barre->labelVitesse;
        // A font from a style sheet reaches the widget when it is polished, which otherwise waits
        // until it is shown. Without this the metrics could be those of another font.
        label->ensurePolished();
        const int largeurTexte = label->fontMetrics().horizontalAdvance(texte);
        QVERIFY2(largeurTexte <= label->contentsRect().width(), qPrintable(QString::number(largeurTexte)));
        // The bar shows the label's top 20 pixels: the text is drawn there,
        // not cut at that box's top.
        const QImage image = label->grab().toImage();
        // First and last rows with dark pixels. Both stay at -1 on a blank image, so that a label
        // that draws nothing fails the check on haut as well.
        int haut = -1, bas = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    haut = haut < 0 ? y : haut;
                    bas = y;
                }
            }
        }
        QVERIFY2(haut > 0 && bas < 20, qPrintable(QStringLiteral("ink from %1 to %2").arg(haut).arg(bas)));
    }

    void speedCallsFollowTheSteps_data()
    {
        QTest::addColumn<int>("depart");
        QTest::addColumn<int>("arrivee");
        QTest::addColumn<int>("fast");
        QTest::addColumn<int>("slow");
        QTest::newRow("0 to 3") << 0 << 3 << 3 << 0;
        // One call for each step crossed, not one for the move: from 3 down to -2 makes five Slow
        // and no Fast.
        QTest::newRow("3 to -2") << 3 << -2 << 0 << 5;
        QTest::newRow("-4 to 4") << -4 << 4 << 8 << 0;
        QTest::newRow("1 to 2") << 1 << 2 << 1 << 0;
    }

    void speedCallsFollowTheSteps()
    {
        QFETCH(int, depart);
        QFETCH(int, arrivee);
        QFETCH(int, fast);
        QFETCH(int, slow);
        barre->sliderVitesse->setValue(depart);
        // The move to the starting step makes calls of its own, which must not be counted.
        PlaySdkDouble::clearCalls();
        barre->sliderVitesse->setValue(arrivee);
        QCOMPARE(PlaySdkDouble::callsNamed({"Fast"}).size(), size_t(fast));
        QCOMPARE(PlaySdkDouble::callsNamed({"Slow"}).size(), size_t(slow));
        QCOMPARE(controller->speedStep, arrivee);
    }

    void speedButtonsStopAtTheEnds()
    {
        // The speed buttons start disabled, and a disabled button ignores the click.
        barre->ActiverBoutons();
        barre->sliderVitesse->setValue(4);
        PlaySdkDouble::clearCalls();
        QTest::mouseClick(barre->boutonVitesseDroite, Qt::LeftButton);
        QCOMPARE(barre->sliderVitesse->value(), 4);
        barre->sliderVitesse->setValue(-4);
        // Going from 4 to -4 has just recorded eight Slow calls. They are dropped so that the
        // empty list expected below speaks of the click at the lower end.
        PlaySdkDouble::clearCalls();
        QTest::mouseClick(barre->boutonVitesseGauche, Qt::LeftButton);
        QCOMPARE(barre->sliderVitesse->value(), -4);
        QCOMPARE(PlaySdkDouble::callsNamed({"Fast", "Slow"}), Calls{});
        // From -4 one step up is possible again, hence exactly one Fast.
        QTest::mouseClick(barre->boutonVitesseDroite, Qt::LeftButton);
        QCOMPARE(PlaySdkDouble::callsNamed({"Fast", "Slow"}), Calls{"Fast(1)"});
    }

    void openingAFileBringsTheSpeedBack()
    {
        barre->sliderVitesse->setValue(2);
        PlaySdkDouble::clearCalls();
        controller->ChargerFichier("/v/a.k5");
        // The speed stood two steps above normal, so two Slow calls bring it back.
        QCOMPARE(PlaySdkDouble::callsNamed({"Fast", "Slow"}), (Calls{"Slow(1)", "Slow(1)"}));
        QCOMPARE(barre->labelVitesse->text().left(2), QStringLiteral("x1"));
    }

    void volumeAndMute()
    {
        barre->sliderSon->setValue(100);
        barre->sliderSon->setValue(0);
        // The volume sent is the slider's value times 655: 100 gives 65500, 70 gives 45850. The
        // slider starts at 50, so both moves are real changes and each makes its call.
        QCOMPARE(PlaySdkDouble::callsNamed({"SetVolume"}), (Calls{"SetVolume(1, 65500)", "SetVolume(1, 0)"}));
        barre->sliderSon->setValue(40);
        PlaySdkDouble::clearCalls();

        QTest::mouseClick(barre->boutonSon, Qt::LeftButton);
        // Compared with the full record, order included: muting sets the volume to 0, then stops
        // the sound, and does nothing else.
        QCOMPARE(PlaySdkDouble::calls(), (Calls{"SetVolume(1, 0)", "StopSound()"}));
        QVERIFY(barre->boutonSon->isHidden() && !barre->boutonPasSon->isHidden());
        QCOMPARE(aspect(barre->sliderSon), QStringLiteral("sonMuet"));

        PlaySdkDouble::clearCalls();
        // Moving the slider while muted passes the new volume on but does not end the mute: no
        // PlaySound is made and the muted button stays.
        barre->sliderSon->setValue(70);
        QCOMPARE(PlaySdkDouble::calls(), Calls{"SetVolume(1, 45850)"});
        QVERIFY(!barre->boutonPasSon->isHidden());

        PlaySdkDouble::clearCalls();
        QTest::mouseClick(barre->boutonPasSon, Qt::LeftButton);
        // The sound starts again before its volume is set, and the volume is the slider's present
        // one, 70 x 655, not that of the moment of muting (40).
        QCOMPARE(PlaySdkDouble::calls(), (Calls{"PlaySound(1)", "SetVolume(1, 45850)"}));
        QVERIFY(!barre->boutonSon->isHidden() && barre->boutonPasSon->isHidden());
        QCOMPARE(aspect(barre->sliderSon), QStringLiteral("son"));
    }

    void playAndPause()
    {
        barre->ActiverBoutons();
        QTest::mouseClick(barre->boutonLecture, Qt::LeftButton);
        QVERIFY(!controller->paused);
        QVERIFY(barre->boutonLecture->isHidden() && !barre->boutonPause->isHidden());
        QTest::mouseClick(barre->boutonPause, Qt::LeftButton);
        QVERIFY(controller->paused);
        QVERIFY(!barre->boutonLecture->isHidden() && barre->boutonPause->isHidden());
        // The second argument is 0 when play is pressed and 1 when pause is.
        QCOMPARE(PlaySdkDouble::callsNamed({"Pause"}), (Calls{"Pause(1, 0)", "Pause(1, 1)"}));
    }

    void previousAndNextResetTheZoom()
    {
        // ActiverBoutons is not called here: the buttons start disabled, so adding files has to be
        // enough for the clicks below to work.
        controller->opaqueListe->AjouterFichier("a.k5", "/v/a.k5");
        controller->opaqueListe->AjouterFichier("b.k5", "/v/b.k5");
        // A zoomed area written straight into the controller, without a call to the component, so
        // that the reset has something to undo.
        controller->zoomX = controller->zoomY = 200;
        controller->zoomWidth = controller->zoomHeight = 500;
        PlaySdkDouble::clearCalls();
        QTest::mouseClick(barre->boutonSuivant, Qt::LeftButton);
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}), Calls{"OpenFile(1, /v/a.k5)"});
        QCOMPARE((QList<int>{controller->zoomX, controller->zoomY, controller->zoomWidth, controller->zoomHeight}),
                 (QList<int>{0, 0, 1000, 1000}));
        // The reset changes the controller's values only: changing file must not send a LocalZoom.
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{});
        QTest::mouseClick(barre->boutonPrecedent, Qt::LeftButton);
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}).back(), std::string("OpenFile(1, /v/a.k5)"));
    }

    void snapshotNames_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("fichier");
        // The name loses its last three characters, whatever they are: ".k5" here, and "no" with
        // the ellipsis in the next row, which leaves "camera-parking-".
        QTest::newRow("plain") << "parking.k5" << "parking_2016-05-12_14-03-27.jpg";
        QTest::newRow("shortened with an ellipsis")
            << QStringLiteral("camera-parking-no\u2026") << "camera-parking-_2016-05-12_14-03-27.jpg";
        // Shorter than the three characters to remove: nothing is left before the underscore, and
        // the snapshot is still made.
        QTest::newRow("two characters") << "ab" << "_2016-05-12_14-03-27.jpg";
    }

    void snapshotNames()
    {
        QFETCH(QString, nom);
        QFETCH(QString, fichier);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        // Seconds since 1970: in UTC this is 2016-05-12 14:03:27, the stamp in the expected names.
        PlaySdkDouble::setOsdTime(1463061807);
        currentVideoName = nom;
        barre->ActiverBoutons();
        QTest::mouseClick(barre->boutonPhoto, Qt::LeftButton);
        // The press only asks for pictures through a callback. The file is made when
        // displayPicture delivers one.
        QCOMPARE(PlaySdkDouble::callsNamed({"SetDisplayCallBack"}), Calls{"SetDisplayCallBack(1, callback)"});
        QVERIFY(!barre->boutonDossierPhoto->isHidden());
        QCOMPARE(aspect(barre->boutonDossierPhoto), QStringLiteral("dossierNouvellePhoto"));

        PlaySdkDouble::displayPicture(port());
        const QString dossier = home.path() + QStringLiteral("/Pictures/TarnelPlayer");
        const QString attendu = dossier + QLatin1Char('/') + fichier;
        const auto chemins = PlaySdkDouble::convertedPaths();
        QCOMPARE(chemins.size(), size_t(1));
        QCOMPARE(QString::fromStdString(chemins[0]), attendu);
        // The picture's seven values are handed on unchanged.
        QVERIFY(QString::fromStdString(PlaySdkDouble::callsNamed({"ConvertToJpgFileEx"}).front())
                    .startsWith("ConvertToJpgFileEx(11, 12, 13, 14, 15, 16, 17, "));
        // The pictures folder was missing: it is made, with the snapshot folder.
        QVERIFY(QFileInfo(dossier).isDir());
        // Written: later pictures write nothing more.
        PlaySdkDouble::displayPicture(port());
        // Still one after a second picture: the request ended with the successful write.
        QCOMPARE(PlaySdkDouble::convertedPaths().size(), size_t(1));
    }

    void failedConversionsAreRetried()
    {
        // Results handed out in turn, 0 for a failure and 1 for a success. Two failures and a
        // success make three conversions, and the last two of the five pictures start none.
        PlaySdkDouble::setConvertResults({0, 0, 1});
        currentVideoName = "a.k5";
        barre->AppuiePhoto();
        for (int i = 0; i < 5; ++i)
            PlaySdkDouble::displayPicture(port());
        QCOMPARE(PlaySdkDouble::convertedPaths().size(), size_t(3));
    }

    // Every press gives a file under its own name, also two presses before
    // a picture comes.
    void twoRequestsGiveTwoFiles()
    {
        PlaySdkDouble::setOsdTime(1463061807);
        currentVideoName = "a.k5";
        // Changed before any picture has come: the first file must still be named after a.k5, so
        // the name has to be taken at the press and not at the write.
        barre->AppuiePhoto();
        currentVideoName = "b.k5";
        barre->AppuiePhoto();
        // One picture more than there are requests, to see that the third writes nothing.
        for (int i = 0; i < 3; ++i)
            PlaySdkDouble::displayPicture(port());
        const auto chemins = PlaySdkDouble::convertedPaths();
        QCOMPARE(chemins.size(), size_t(2));
        QVERIFY(QString::fromStdString(chemins[0]).endsWith("/a_2016-05-12_14-03-27.jpg"));
        QVERIFY(QString::fromStdString(chemins[1]).endsWith("/b_2016-05-12_14-03-27.jpg"));
    }

    // A failed conversion is tried again on the picture that was pressed,
    // under that picture's clock, though later ones have come; when that
    // picture cannot be had, on a later one.
    void aFailedConversionKeepsItsPicture()
    {
        // Four failures, then a success. Pictures 1 to 3 each bring a try on picture 1. Picture 4
        // brings a try on itself, and picture 5 a second try on picture 4, which succeeds.
        PlaySdkDouble::setConvertResults({0, 0, 0, 0, 1});
        currentVideoName = "a.k5";
        PlaySdkDouble::setOsdTime(1463061807);
        barre->AppuiePhoto();
        for (int image = 1; image <= 5; ++image) {
            PlaySdkDouble::displayPicture(port(), image);
            // The clock moves on after each picture, so picture 1 is shown at 14:03:27 and picture
            // 4 at 14:03:30. The stamp in a name thus tells whose clock was used.
            PlaySdkDouble::setOsdTime(1463061807 + image);
        }
        const auto appels = PlaySdkDouble::callsNamed({"ConvertToJpgFileEx"});
        const auto chemins = PlaySdkDouble::convertedPaths();
        QCOMPARE(appels.size(), size_t(5));
        for (int essai = 0; essai < 3; ++essai) {
            QVERIFY2(QString::fromStdString(appels[essai]).startsWith("ConvertToJpgFileEx(11, 1, "), appels[essai].c_str());
            QVERIFY(QString::fromStdString(chemins[essai]).endsWith("/a_2016-05-12_14-03-27.jpg"));
        }
        for (int essai = 3; essai < 5; ++essai) {
            QVERIFY2(QString::fromStdString(appels[essai]).startsWith("ConvertToJpgFileEx(11, 4, "), appels[essai].c_str());
            QVERIFY(QString::fromStdString(chemins[essai]).endsWith("/a_2016-05-12_14-03-30.jpg"));
        }
        // Written: later pictures write nothing more.
        PlaySdkDouble::displayPicture(port(), 6);
        QCOMPARE(PlaySdkDouble::convertedPaths().size(), size_t(5));
    }

    // Names have one-second resolution: snapshots within one second of the
    // clock go to the next free name, and the earlier ones stay.
    void snapshotsNeverReplaceEarlierOnes()
    {
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        PlaySdkDouble::setOsdTime(1463061807);
        currentVideoName = "a.k5";
        const QString base = home.path() + QStringLiteral("/Pictures/TarnelPlayer/a_2016-05-12_14-03-27");
        // The first name bears no number, and the count starts at 2.
        const QStringList attendus{base + ".jpg", base + "_2.jpg", base + "_3.jpg"};
        for (int i = 0; i < attendus.size(); ++i) {
            barre->AppuiePhoto();
            PlaySdkDouble::displayPicture(port());
            QCOMPARE(QString::fromStdString(PlaySdkDouble::convertedPaths().back()), attendus[i]);
            // The double writes nothing: the file appears as the component's would.
            QFile fichier(attendus[i]);
            // Opening for writing creates the file, empty. Were it not on disk, its name would
            // still be free and the next snapshot would get it again.
            QVERIFY(fichier.open(QIODevice::WriteOnly));
        }
        QCOMPARE(PlaySdkDouble::convertedPaths().size(), size_t(3));
    }

    // A press while a picture is being written neither waits for the write
    // nor is lost with the request that the write ends.
    void aPressDuringAWriteIsKept()
    {
        // A file left under the same stamp would turn the expected names into numbered ones.
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        PlaySdkDouble::setOsdTime(1463061807);
        currentVideoName = "a.k5";
        barre->AppuiePhoto();
        PlaySdkDouble::setWhileConverting([this] {
            // Taken off first, so that the press happens once. Otherwise the write of b.k5 would
            // press again, and the third picture would give a third file.
            PlaySdkDouble::setWhileConverting(nullptr);
            currentVideoName = "b.k5";
            barre->AppuiePhoto();
        });
        PlaySdkDouble::displayPicture(port());
        PlaySdkDouble::displayPicture(port());
        PlaySdkDouble::displayPicture(port());
        const auto chemins = PlaySdkDouble::convertedPaths();
        QCOMPARE(chemins.size(), size_t(2));
        QVERIFY(QString::fromStdString(chemins[0]).endsWith("/a_2016-05-12_14-03-27.jpg"));
        QVERIFY(QString::fromStdString(chemins[1]).endsWith("/b_2016-05-12_14-03-27.jpg"));
    }

    // The folder button works before the first snapshot, when the folder
    // does not exist yet.
    void folderButtonMakesTheFolder()
    {
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        Ouvertures ouvertures;
        // Sends every file address opened by the program to ouvertures, so no file manager starts
        // during the test.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &ouvertures, "ouvrir");
        // The button is hidden until a snapshot is asked for, and none is here.
        barre->boutonDossierPhoto->show();
        QTest::mouseClick(barre->boutonDossierPhoto, Qt::LeftButton);
        // Before the checks: a failed QVERIFY leaves the function at once, and the handler would
        // stay in place for the following tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const QString dossier = home.path() + QStringLiteral("/Pictures/TarnelPlayer");
        QVERIFY(QFileInfo(dossier).isDir());
        QCOMPARE(ouvertures.urls, QList<QUrl>{QUrl::fromLocalFile(dossier)});
    }

    void folderButtonFlashes()
    {
        barre->AppuiePhoto();
        QTest::qWait(300);
        // A press during the flash. At the check below 600 ms have passed since the first press
        // but 300 since this one, and the new-picture look must still be there: the end of the
        // first flash may not cut the second short.
        barre->AppuiePhoto();
        QTest::qWait(300);
        QCOMPARE(aspect(barre->boutonDossierPhoto), QStringLiteral("dossierNouvellePhoto"));
        // The look goes back to the ordinary one by itself, while the button stays in view.
        QTRY_COMPARE_WITH_TIMEOUT(aspect(barre->boutonDossierPhoto), QStringLiteral("dossierPhoto"), 1000);
        QVERIFY(!barre->boutonDossierPhoto->isHidden());
    }
};

int main(int argc, char **argv)
{
    // Makes conversions to and from the local 8-bit encoding, file names among them, use UTF-8
    // whatever the locale of the machine that runs the test.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    TextesInterface::Installer(app);
    // Made after the application, which widgets need, and so destroyed before it.
    TestMediaControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediacontrol.moc"
