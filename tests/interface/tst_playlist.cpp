// The playlist's states and its calls into the playback component,
// checked through the test double.
#include "AvecControleur.h"
#include "CentralWidget.h"
#include "Chrono.h"
#include "MainWindow.h"
#include "MediaControl.h"
#include "MyController.h"
#include "MyQLabel.h"
#include "OpaqueListe.h"
#include "PlaySdkDouble.h"
#include "Styles.h"
#include "TextesInterface.h"
#include "TitleBar.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextCodec>
#include <QUrl>
#include <QtTest>

#include "AideTests.h"

using Calls = std::vector<std::string>;

namespace {

// Filter for callsNamed: a test that compares whole sequences sees these calls in the order they
// were made, and any other call to the component stays out of the comparison.
const Calls Actions = {"CloseFile", "OpenFile", "Play", "Pause", "Fast", "Slow", "PlaySound", "StopSound",
                       "SetVolume"};

// Gives the last SetVolume call as text, arguments included. With no such call it gives an empty
// string, so the comparison fails instead of back() being called on an empty vector.
std::string derniereVolume()
{
    const Calls volumes = PlaySdkDouble::callsNamed({"SetVolume"});
    return volumes.empty() ? std::string() : volumes.back();
}

} // namespace

// Drives a real controller and its playlist, and reads the results from two sides: the list's own
// fields and labels, and the calls that the playback double recorded. Qt Test runs init() and
// cleanup() around every test function and every data row, so each starts with an empty list and
// an empty call log. Many tests clear the log again after their set-up, so that only the calls of
// the step under test are compared.
class TestPlaylist : public QObject, private AvecControleur {
    Q_OBJECT

    OpaqueListe *liste = nullptr;

    // Builds the shown name from the path, so tests need to give the path alone: "/v/a.k5" is
    // added under the name "a.k5". baseName() stops at the first dot of the file name.
    void ajouter(const QString &chemin)
    {
        liste->AjouterFichier(QFileInfo(chemin).baseName() + ".k5", chemin);
    }

    // Paths of the rows in order, and the row being played.
    QStringList lignes() const { return liste->listeChemins; }

    // A row counts as highlighted when its name label has the aspect "ligneLue"; the other labels
    // of the row are not looked at.
    bool ligneSurlignee(int i) const { return aspect(liste->listeNoms[i]) == QLatin1String("ligneLue"); }

    // Counts over the whole list. Together with ligneSurlignee() on the expected row, a result of
    // 1 proves that the former row lost its highlight.
    int lignesSurlignees() const
    {
        int n = 0;
        for (int i = 0; i < liste->nombreVideos; ++i)
            n += ligneSurlignee(i);
        return n;
    }

    // Path of the latest file opened on channel 1, the one that Play is called on. Adding a file
    // opens it on channel 0 as well, and those calls are passed over. The result is empty when
    // nothing was opened on channel 1.
    std::string ouvertEnLecture() const
    {
        const Calls ouvertures = PlaySdkDouble::callsNamed({"OpenFile"});
        for (auto it = ouvertures.rbegin(); it != ouvertures.rend(); ++it) {
            // The prefix is 12 characters long and the closing bracket is one more, hence 13.
            // "OpenFile(1, /v/a.k5)" has 20 characters, so 7 are kept from position 12: "/v/a.k5".
            if (it->rfind("OpenFile(1, ", 0) == 0)
                return it->substr(12, it->size() - 13);
        }
        return {};
    }

private slots:
    void init()
    {
        creerControleur();
        liste = controller->opaqueListe;
        // Building the controller may already have called the component; the log must hold only
        // what the test itself causes.
        PlaySdkDouble::clearCalls();
    }

    void cleanup() { detruireControleur(); }

    void firstAddFillsAndPlays()
    {
        // The double has to know the length before the file is added, since the row's duration
        // text is checked after the add: 3725 s = 1 × 3600 + 2 × 60 + 5, shown as 01:02:05.
        PlaySdkDouble::setFileTime("/v/a.k5", 3725);
        QVERIFY(!liste->boutonVider->isEnabled());
        ajouter("/v/a.k5");
        // The order matters: the file is closed and opened on channel 0 first, then channel 1 is
        // closed before it opens the same file and plays. The sound and volume calls are each
        // expected twice.
        const Calls expected = {"CloseFile(0)",  "OpenFile(0, /v/a.k5)", "CloseFile(1)",
                                "OpenFile(1, /v/a.k5)", "Play(1, window)", "PlaySound(1)",
                                "PlaySound(1)", "SetVolume(1, 32750)", "SetVolume(1, 32750)"};
        QCOMPARE(PlaySdkDouble::callsNamed(Actions), expected);
        QVERIFY(liste->labelGlisser->isHidden());
        QVERIFY(liste->boutonVider->isEnabled());
        QCOMPARE(liste->listeNumeros[0]->text(), QStringLiteral("    1"));
        QCOMPARE(liste->listeDurees[0]->text(), QStringLiteral("     01:02:05"));
        QVERIFY(ligneSurlignee(0));
        QCOMPARE(controller->titleBar->labelTitre->text(), QStringLiteral("a.k5"));
        QCOMPARE(currentVideoName, QStringLiteral("a.k5"));
        QVERIFY(controller->fileOpen);
        QVERIFY(controller->mediaControl->boutonPhoto->isEnabled());
    }

    void eachAddPlaysTheNewEntry()
    {
        ajouter("/v/a.k5");
        ajouter("/v/b.k5");
        // A path already in the list gets a row of its own; duplicates are not merged, and the new
        // row is the one played.
        ajouter("/v/a.k5");
        QCOMPARE(lignes(), (QStringList{"/v/a.k5", "/v/b.k5", "/v/a.k5"}));
        QCOMPARE(liste->numLecture, 2);
        QVERIFY(ligneSurlignee(2));
        QCOMPARE(lignesSurlignees(), 1);
        QCOMPARE(liste->listeNumeros[2]->text(), QStringLiteral("    3"));
        // The container grows by 30 pixels a row, so three rows make 90.
        QCOMPARE(liste->conteneur->height(), 90);
    }

    void nextAndPreviousWrap()
    {
        for (const char *chemin : {"/v/a.k5", "/v/b.k5", "/v/c.k5"})
            ajouter(chemin);
        // The last add left row 2 playing, so next has to wrap round to row 0.
        liste->Suivant();
        QCOMPARE(ouvertEnLecture(), std::string("/v/a.k5"));
        QVERIFY(ligneSurlignee(0));
        // Previous does not wrap: from the first row it stays on the first row.
        liste->Precedent();
        QCOMPARE(ouvertEnLecture(), std::string("/v/a.k5"));
        QCOMPARE(liste->numSelection, 0);
        liste->Suivant();
        QCOMPARE(ouvertEnLecture(), std::string("/v/b.k5"));
        QVERIFY(ligneSurlignee(1));
        QCOMPARE(lignesSurlignees(), 1);
        QCOMPARE(currentVideoName, QStringLiteral("b.k5"));
    }

    void singleEntryReplays()
    {
        ajouter("/v/a.k5");
        PlaySdkDouble::clearCalls();
        // With one row, next and previous both land on the row already playing. Each must still
        // open the file again, and on channel 1 only.
        liste->Suivant();
        liste->Precedent();
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}),
                 (Calls{"OpenFile(1, /v/a.k5)", "OpenFile(1, /v/a.k5)"}));
    }

    void volumeAfterEachWayOfPlaying()
    {
        ajouter("/v/a.k5");
        ajouter("/v/b.k5");
        // Two volumes are told apart here. Next and previous send the slider's value times 655, so
        // 80 gives 52400. Choosing a row directly or adding a file sends 32750, which is 50 × 655,
        // even with the slider at 80.
        controller->mediaControl->sliderSon->setValue(80);
        liste->mySelectedButton(0);
        QCOMPARE(derniereVolume(), std::string("SetVolume(1, 32750)"));
        liste->Suivant();
        QCOMPARE(derniereVolume(), std::string("SetVolume(1, 52400)"));
        liste->Precedent();
        QCOMPARE(derniereVolume(), std::string("SetVolume(1, 52400)"));
        ajouter("/v/c.k5");
        QCOMPARE(derniereVolume(), std::string("SetVolume(1, 32750)"));
        liste->mySelectedButton2(2);
        QCOMPARE(derniereVolume(), std::string("SetVolume(1, 32750)"));
    }

    void clickOnARowRestartsIt()
    {
        ajouter("/v/a.k5");
        ajouter("/v/b.k5");
        PlaySdkDouble::clearCalls();
        // Row 1 is already playing since it was added last, so this press must restart it. The
        // duration label with the right button and the name label with the left one show that
        // neither the label nor the button matters.
        QTest::mousePress(liste->listeDurees[1], Qt::RightButton);
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}), Calls{"OpenFile(1, /v/b.k5)"});
        QTest::mousePress(liste->listeNoms[0], Qt::LeftButton);
        QCOMPARE(ouvertEnLecture(), std::string("/v/a.k5"));
        QVERIFY(ligneSurlignee(0));
    }

    void removal_data()
    {
        QTest::addColumn<int>("retire");
        QTest::addColumn<int>("joueAvant");
        QTest::addColumn<QString>("joueApres");
        QTest::addColumn<int>("numLectureApres");
        QTest::addColumn<bool>("relance");
        // Taking row 0 away moves the playing row from 2 to 1, and playback goes on without
        // reopening the file.
        QTest::newRow("above the playing row") << 0 << 2 << "/v/c.k5" << 1 << false;
        // When the playing row goes, the row before it takes over: b at 1 is removed and a at 0
        // starts. The first row has none before it, so in the next case the row that moves up to 0
        // starts instead.
        QTest::newRow("the playing row") << 1 << 1 << "/v/a.k5" << 0 << true;
        QTest::newRow("the playing first row") << 0 << 0 << "/v/b.k5" << 0 << true;
        QTest::newRow("below the playing row") << 2 << 0 << "/v/a.k5" << 0 << false;
    }

    void removal()
    {
        QFETCH(int, retire);
        QFETCH(int, joueAvant);
        QFETCH(QString, joueApres);
        QFETCH(int, numLectureApres);
        QFETCH(bool, relance);
        for (const char *chemin : {"/v/a.k5", "/v/b.k5", "/v/c.k5"})
            ajouter(chemin);
        // Adding leaves row 2 playing, so the wanted row is chosen here. The log is cleared
        // afterwards, or this opening would pass for one caused by the removal.
        liste->mySelectedButton(joueAvant);
        PlaySdkDouble::clearCalls();

        QTest::mousePress(liste->listeFermer[retire], Qt::LeftButton);
        QCOMPARE(liste->nombreVideos, 2);
        QCOMPARE(liste->numLecture, numLectureApres);
        QCOMPARE(liste->numSelection, numLectureApres);
        QCOMPARE(liste->listeChemins[numLectureApres], joueApres);
        QVERIFY(ligneSurlignee(numLectureApres));
        QCOMPARE(lignesSurlignees(), 1);
        // An OpenFile call is present exactly when the removal had to start another row.
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}).empty(), !relance);
        if (relance)
            QCOMPARE(ouvertEnLecture(), joueApres.toStdString());
        // Numbers close up, rows move up, and the mappers follow.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(liste->listeNumeros[i]->text(), QStringLiteral("    %1").arg(i + 1));
            QCOMPARE(liste->listeNoms[i]->y(), 30 * i);
        }
        // An empty list has its next row at 52, and the two rows left take 30 pixels each, which
        // gives 112.
        QCOMPARE(liste->prochainY, 52 + 60);
        PlaySdkDouble::clearCalls();
        // Pressing a label of the row that is now second must play the second path. A mapping
        // still holding the indexes from before the removal would open another file or none.
        QTest::mousePress(liste->listeNumeros[1], Qt::LeftButton);
        QCOMPARE(ouvertEnLecture(), liste->listeChemins[1].toStdString());
    }

    // A double click as the window system delivers it: press, release,
    // double click, release, each to the widget then under the pointer.
    void doubleClickOnACloseMarkRemovesOneRow()
    {
        for (const char *chemin : {"/v/a.k5", "/v/b.k5", "/v/c.k5"})
            ajouter(chemin);
        QWidget *fenetre = controller->mainWindow;
        fenetre->show();
        QVERIFY(QTest::qWaitForWindowExposed(fenetre));
        MyQLabel *fermer = liste->listeFermer[0];
        const QPoint position = fermer->mapTo(fenetre, fermer->rect().center());
        // Makes sure that the point really lies on the close mark; otherwise the double click
        // would test some other widget.
        QCOMPARE(fenetre->childAt(position), static_cast<QWidget *>(fermer));
        // The events go to the window and not to the label, so each is delivered to whatever is
        // under the pointer by then. The first press removes row 0 and moves the next row's close
        // mark to the same place, where the second half of the double click must not remove it
        // too.
        QTest::mouseDClick(fenetre->windowHandle(), Qt::LeftButton, Qt::NoModifier, position);
        QCOMPARE(lignes(), (QStringList{"/v/b.k5", "/v/c.k5"}));
        // Other labels keep their double click: it plays the row twice.
        PlaySdkDouble::clearCalls();
        MyQLabel *nom = liste->listeNoms[1];
        QTest::mouseDClick(fenetre->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           nom->mapTo(fenetre, nom->rect().center()));
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}), (Calls{"OpenFile(1, /v/c.k5)", "OpenFile(1, /v/c.k5)"}));
    }

    void removingTheOnlyRowClears()
    {
        ajouter("/v/a.k5");
        PlaySdkDouble::clearCalls();
        QTest::mousePress(liste->listeFermer[0], Qt::LeftButton);
        // Nothing is left to play, so the only action expected is closing channel 1. The checks
        // below cover the return to the empty state: title, hint, buttons and next row position.
        QCOMPARE(PlaySdkDouble::callsNamed(Actions), Calls{"CloseFile(1)"});
        QCOMPARE(liste->nombreVideos, 0);
        QVERIFY(!controller->fileOpen);
        QCOMPARE(controller->titleBar->labelTitre->text(), QStringLiteral("TarnelPlayer"));
        QVERIFY(!liste->labelGlisser->isHidden());
        QVERIFY(!liste->boutonVider->isEnabled());
        QVERIFY(!controller->mediaControl->boutonPhoto->isEnabled());
        QVERIFY(!controller->mediaControl->boutonLecture->isHidden());
        QVERIFY(controller->mediaControl->boutonPause->isHidden());
        QCOMPARE(liste->prochainY, 52);
    }

    void clearingKeepsTheScrollRange()
    {
        for (int i = 0; i < 30; ++i)
            ajouter(QStringLiteral("/v/%1.k5").arg(i));
        QCOMPARE(liste->conteneur->height(), 900);
        QTest::mouseClick(liste->boutonVider, Qt::LeftButton);
        // Clearing empties the list but leaves the container at 30 × 30 = 900 pixels. The next add
        // sets the height from the new row count, here 30.
        QCOMPARE(liste->conteneur->height(), 900);
        QCOMPARE(liste->nombreVideos, 0);
        ajouter("/v/a.k5");
        QCOMPARE(liste->conteneur->height(), 30);
    }

    void namesAreShortened_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("raccourci");
        QTest::newRow("short") << "a.k5" << false;
        QTest::newRow("accents and brackets") << QStringLiteral("entrée n°2 (copie).k5") << false;
        QTest::newRow("wide letters") << "WWWWWWWWWWWWWWWWW.k5" << true;
        QTest::newRow("long") << "camera-parking-nord-entree-principale-2016-05-12.k5" << true;
    }

    void namesAreShortened()
    {
        QFETCH(QString, nom);
        QFETCH(bool, raccourci);
        liste->AjouterFichier(nom, "/v/a.k5");
        MyQLabel *ligne = liste->listeNoms[0];
        const QString texte = ligne->text();
        QCOMPARE(texte != nom, raccourci);
        if (raccourci) {
            QVERIFY(texte.endsWith(QChar(0x2026)));
            QVERIFY(QFontMetrics(QApplication::font()).horizontalAdvance(texte) <= 134);
        }
        // What the row shows, in the row's own font, fits the row.
        ligne->ensurePolished();
        // The style sheet's font reaches the label only once it is polished, hence the call above.
        // Measured before that, the width could be that of another font.
        QVERIFY2(ligne->fontMetrics().horizontalAdvance(texte) <= 134, qPrintable(texte));
        // The title and the snapshot names get the text of the row.
        QCOMPARE(currentVideoName, texte);
        QCOMPARE(controller->titleBar->labelTitre->text(), texte);
    }

    // Each way of changing the playing entry brings its row into view.
    void playingRowStaysInView()
    {
        // With both timers stopped, the refresh runs only when the test calls it, so no tick can
        // change the playing row between two checks.
        controller->chrono->timerRefresh->stop();
        controller->chrono->timerRapide->stop();
        controller->mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller->mainWindow));
        const int lignes = 30;
        QWidget *vue = liste->zoneDefilement->viewport();
        // Maps the name label into the viewport's coordinates and asks for the whole of it to be
        // inside; a row cut off at an edge does not count as in view.
        auto enVue = [&](int i) {
            const QRect ligne(liste->listeNoms[i]->mapTo(vue, QPoint(0, 0)), liste->listeNoms[i]->size());
            return vue->rect().contains(ligne);
        };

        // A hand-over adds at the bottom and plays at once.
        for (int i = 0; i < lignes; ++i) {
            PlaySdkDouble::setFileTime(QStringLiteral("/v/%1.k5").arg(i).toStdString(), 60);
            ajouter(QStringLiteral("/v/%1.k5").arg(i));
        }
        QVERIFY(enVue(lignes - 1));
        // If all rows fitted, every later check would pass without any scrolling.
        QVERIFY2(!enVue(0), "the list must be taller than its area");

        // The end of the last recording starts the first.
        PlaySdkDouble::setPlayedTime(60);
        controller->chrono->chrono_refresh();
        QCOMPARE(liste->numLecture, 0);
        QVERIFY(enVue(0));

        for (int i = 1; i < lignes; ++i) {
            controller->mediaControl->AppuieSuivant();
            QCOMPARE(liste->numLecture, i);
            QVERIFY2(enVue(i), qPrintable(QString::number(i)));
        }
        // Starts at the last row but one, since the loop before ended with the last row playing.
        for (int i = lignes - 2; i >= 0; --i) {
            controller->mediaControl->AppuiePrecedent();
            QCOMPARE(liste->numLecture, i);
            QVERIFY2(enVue(i), qPrintable(QString::number(i)));
        }
    }

    void durations_data()
    {
        QTest::addColumn<int>("secondes");
        QTest::addColumn<QString>("texte");
        QTest::newRow("1 h 2 min 5 s") << 3725 << "     01:02:05";
        QTest::newRow("zero") << 0 << "     00:00:00";
        // A negative length leaves only the five leading spaces, with no digits.
        QTest::newRow("negative") << -5 << "     ";
        QTest::newRow("just under 24 hours") << 86399 << "     23:59:59";
        // Hours are not taken modulo 24: 86400 s gives 24:00:00, and from 100 hours on the field
        // grows to three digits.
        QTest::newRow("24 hours") << 86400 << "     24:00:00";
        QTest::newRow("25 hours") << 90000 << "     25:00:00";
        QTest::newRow("100 hours") << 360000 << "     100:00:00";
    }

    void durations()
    {
        QFETCH(int, secondes);
        QFETCH(QString, texte);
        QCOMPARE(OpaqueListe::TexteDuree(secondes), texte);
    }

    void dropsAddInPathOrder_data()
    {
        QTest::addColumn<QStringList>("deposes");
        QTest::addColumn<QStringList>("ajoutes");
        QTest::addColumn<QStringList>("noms");
        QTest::newRow("one folder") << QStringList{"/d/b.k5", "/d/a.k5", "/d/notes.txt"}
                                    << QStringList{"/d/a.k5", "/d/b.k5"} << QStringList{"a.k5", "b.k5"};
        // The order is that of the whole path, not of the file name: /x/z.k5 comes before /y/a.k5
        // although z follows a.
        QTest::newRow("two folders") << QStringList{"/y/a.k5", "/x/z.k5"} << QStringList{"/x/z.k5", "/y/a.k5"}
                                     << QStringList{"z.k5", "a.k5"};
        // The suffix is matched with its case, so a .K5 file is not added.
        QTest::newRow("upper-case suffix") << QStringList{"/d/A.K5"} << QStringList{} << QStringList{};
    }

    void dropsAddInPathOrder()
    {
        QFETCH(QStringList, deposes);
        QFETCH(QStringList, ajoutes);
        QFETCH(QStringList, noms);
        for (QWidget *cible : {static_cast<QWidget *>(controller->centralWidget), static_cast<QWidget *>(liste)}) {
            // Both drop targets share one list, so it is emptied before each drop; otherwise the
            // second target would add to the rows of the first.
            QTest::mouseClick(liste->boutonVider, Qt::LeftButton);
            deposer(cible, deposes);
            QCOMPARE(lignes(), ajoutes);
            QStringList affiches;
            for (MyQLabel *label : liste->listeNoms)
                affiches << label->text();
            QCOMPARE(affiches, noms);
        }
    }

    void twoHundredDroppedRecordings()
    {
        // The numbers are padded to three digits so that path order is also number order. Without
        // that, /v/99.k5 would sort last and be the one playing instead of /v/199.k5.
        QStringList chemins;
        for (int i = 0; i < 200; ++i)
            chemins << QStringLiteral("/v/%1.k5").arg(i, 3, 10, QLatin1Char('0'));
        deposer(liste, chemins);
        QCOMPARE(liste->nombreVideos, 200);
        QCOMPARE(liste->numLecture, 199);
        QCOMPARE(ouvertEnLecture(), std::string("/v/199.k5"));
    }
};

int main(int argc, char **argv)
{
    // Written out in place of QTEST_MAIN because the codec and the interface texts must be set
    // before the test builds any widget.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    TextesInterface::Installer(app);
    TestPlaylist test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playlist.moc"
