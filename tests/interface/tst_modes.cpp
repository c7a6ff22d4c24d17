// The time display, the window modes, zoom and pause, and the title bar,
// through the test double of the playback component.
#include "AideTests.h"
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
#include "TitleBar.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextCodec>
#include <QtTest>

using Calls = std::vector<std::string>;
// QTest::addColumn and QFETCH carry std::string values through QVariant, which needs the type
// registered; zoomAwayFromTheFullFrame_data has such a column.
Q_DECLARE_METATYPE(std::string)

namespace {

// Delivers only the release half of a click, with position in the widget's own coordinates and the
// desktop point derived from it. The button list is Qt::NoButton because a release event no longer
// counts the released button as held. sendEvent is synchronous, so the effects can be checked as
// soon as this returns.
void relacher(QWidget *widget, QPoint position, Qt::MouseButton bouton)
{
    QMouseEvent event(QEvent::MouseButtonRelease, position, widget->mapToGlobal(position), bouton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Each test drives the controller or one of its widgets, then checks two things: the widget state
// the user would see and the calls the playback double recorded. Time stands still unless a test
// moves it, with setPlayedTime followed by a direct chrono_refresh. QObject has to stay the first
// base, as moc requires it. Qt Test runs the private slots in declaration order and feeds a slot
// from its namesake ending in _data.
class TestModes : public QObject, private AvecControleur {
    Q_OBJECT

    Chrono *chrono = nullptr;

    // Gives the double a length in seconds for the path, then adds the entry under its bare file
    // name. The length must be set first: the list shows the duration as soon as the entry is
    // added, as dayLongRecording checks without any refresh.
    void jouer(const char *chemin, int longueur)
    {
        PlaySdkDouble::setFileTime(chemin, longueur);
        controller->opaqueListe->AjouterFichier(QFileInfo(chemin).fileName(), chemin);
    }

private slots:
    // Qt Test calls this before every test and again before every data row, so no row sees the
    // list, zoom or mode left by the previous one.
    void init()
    {
        creerControleur();
        chrono = controller->chrono;
        // Timers would poll on their own; the tests call the refresh themselves.
        chrono->timerRefresh->stop();
        chrono->timerRapide->stop();
        // Forgets what was recorded while the controller was being set up, so that a test compares
        // only the calls it caused.
        PlaySdkDouble::clearCalls();
    }

    void cleanup() { detruireControleur(); }

    // The slider counts in thousandths of the length, rounded down: 3724 s of 3725 s is 999.7 and
    // gives 999, 3600 s of 108000 s is 33.3 and gives 33. Hours do not wrap at 24 and may take
    // three digits, as in 719:59:59.
    void refresh_data()
    {
        QTest::addColumn<int>("longueur");
        QTest::addColumn<int>("joue");
        QTest::addColumn<int>("curseur");
        QTest::addColumn<QString>("ecoule");
        QTest::addColumn<QString>("restant");
        QTest::newRow("3725 s, at 0") << 3725 << 0 << 0 << "00:00:00" << "01:02:05";
        QTest::newRow("3600 s, at 1800") << 3600 << 1800 << 500 << "00:30:00" << "00:30:00";
        QTest::newRow("3725 s, at 3724") << 3725 << 3724 << 999 << "01:02:04" << "00:00:01";
        QTest::newRow("30 h, at 1 h") << 108000 << 3600 << 33 << "01:00:00" << "29:00:00";
        QTest::newRow("30 h, at 25 h") << 108000 << 90000 << 833 << "25:00:00" << "05:00:00";
        QTest::newRow("25 h, 10 s before the end") << 90000 << 89990 << 999 << "24:59:50" << "00:00:10";
        // Thousandths of a position past 24.8 days do not fit in 32 bits.
        QTest::newRow("30 days, 1 s before the end") << 2592000 << 2591999 << 999 << "719:59:59" << "00:00:01";
    }

    void refresh()
    {
        QFETCH(int, longueur);
        QFETCH(int, joue);
        QFETCH(int, curseur);
        QFETCH(QString, ecoule);
        QFETCH(QString, restant);
        jouer("/v/a.k5", longueur);
        PlaySdkDouble::setPlayedTime(joue);
        chrono->chrono_refresh();
        QCOMPARE(chrono->sliderPosition->value(), curseur);
        QCOMPARE(chrono->labelTemps->text(), ecoule);
        QCOMPARE(chrono->labelRestant->text(), restant);
    }

    void refreshWithoutAFile()
    {
        // A stale time is put in first; otherwise the check would also pass if the refresh left
        // the label alone.
        chrono->labelTemps->setText("01:00:00");
        chrono->chrono_refresh();
        QCOMPARE(chrono->labelTemps->text(), QStringLiteral("00:00:00"));
        QCOMPARE(chrono->labelRestant->text(), QStringLiteral("00:00:00"));
    }

    // Reaching the full length, 3725 of 3725 s, opens the next entry in that same refresh and puts
    // the zoom back to the whole picture, origin 0 and size 1000. One second earlier the first
    // entry is still playing.
    void theEndMovesToTheNextEntry()
    {
        jouer("/v/a.k5", 3725);
        jouer("/v/b.k5", 3725);
        PlaySdkDouble::setPlayedTime(3724);
        chrono->chrono_refresh();
        // A zoom away from the defaults, so that the reset is visible after the change of entry.
        controller->zoomX = controller->zoomY = 100;
        controller->zoomWidth = controller->zoomHeight = 500;
        PlaySdkDouble::clearCalls();
        PlaySdkDouble::setPlayedTime(3725);
        chrono->chrono_refresh();
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}), Calls{"OpenFile(1, /v/a.k5)"});
        // The inner parentheses are needed: the preprocessor would otherwise split the braced list
        // into several macro arguments at its commas.
        QCOMPARE((QList<int>{controller->zoomX, controller->zoomY, controller->zoomWidth, controller->zoomHeight}),
                 (QList<int>{0, 0, 1000, 1000}));
        // The refresh that finds the end moves on without rewriting the labels, so the time from
        // the previous refresh, 3724 s, is still shown.
        QCOMPARE(chrono->labelTemps->text(), QStringLiteral("01:02:04"));
    }

    // An entry that cannot be opened, or one shorter than half a second,
    // has no length: the list moves on after a second of it.
    void entriesWithoutLengthArePassed()
    {
        jouer("/v/a.k5", 0);
        jouer("/v/b.k5", 20);
        // Selects the entry without length explicitly, so the count of refreshes below starts from
        // a known entry.
        controller->opaqueListe->mySelectedButton(0);
        PlaySdkDouble::clearCalls();
        // The first refresh on an entry without length only waits; the second one opens the next
        // entry. That is the one-second grace, counted in refreshes since the timers are stopped.
        chrono->chrono_refresh();
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}), Calls{});
        chrono->chrono_refresh();
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}), Calls{"OpenFile(1, /v/b.k5)"});
        // The second entry has a length of 20 s, so further refreshes must stay on it: index 1,
        // and still a single OpenFile.
        for (int i = 0; i < 5; ++i)
            chrono->chrono_refresh();
        QCOMPARE(controller->opaqueListe->numLecture, 1);
        // size_t(1) matches the type of size(); QCOMPARE wants the same type on both sides.
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}).size(), size_t(1));
    }

    // A list of nothing but such entries goes round once, then rests.
    void aListWithoutLengthsRests()
    {
        for (const char *chemin : {"/v/a.k5", "/v/b.k5", "/v/c.k5"})
            jouer(chemin, 0);
        PlaySdkDouble::clearCalls();
        // Two refreshes per entry make six for a round of three, so 30 would be enough for five
        // rounds if the list did not stop after the first.
        for (int i = 0; i < 30; ++i)
            chrono->chrono_refresh();
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}),
                 (Calls{"OpenFile(1, /v/a.k5)", "OpenFile(1, /v/b.k5)", "OpenFile(1, /v/c.k5)"}));
        // Next starts the round again.
        PlaySdkDouble::clearCalls();
        // The round ended on the last entry, so Next wraps to the first. The two refreshes that
        // follow are the grace of that entry, after which the second one is opened.
        controller->mediaControl->AppuieSuivant();
        chrono->chrono_refresh();
        chrono->chrono_refresh();
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}), (Calls{"OpenFile(1, /v/a.k5)", "OpenFile(1, /v/b.k5)"}));
    }

    // The path keeps its suffix and only has its backslashes turned into slashes. The displayed
    // name is rebuilt: everything up to the first dot, then .k5, so movie.avi shows as movie.k5
    // and a.b.k5 as a.k5.
    void firstInstanceArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QString>("nom");
        QTest::newRow("Windows path") << "C:\\films\\clip.k5" << "C:/films/clip.k5" << "clip.k5";
        QTest::newRow("another suffix") << "movie.avi" << "movie.avi" << "movie.k5";
        QTest::newRow("two dots") << "/v/a.b.k5" << "/v/a.b.k5" << "a.k5";
    }

    void firstInstanceArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, chemin);
        QFETCH(QString, nom);
        controller->FichierDeDemarrage(argument);
        chrono->chrono_refresh();
        QCOMPARE(controller->opaqueListe->listeChemins, QStringList{chemin});
        QCOMPARE(controller->opaqueListe->listeNoms[0]->text(), nom);
    }

    // A path left in pendingFile is picked up by the timer's refresh and must be consumed there: a
    // later refresh may not add it a second time.
    void pendingPathIsHandedOverOnce()
    {
        chrono->pendingFile = QStringLiteral("/films/a.b.k5");
        chrono->hasPendingFile = true;
        // init stopped this timer, so it is started again here. It fires after one second, and the
        // check below keeps the event loop running for up to three.
        chrono->timerRefresh->start(1000);
        QTRY_COMPARE_WITH_TIMEOUT(controller->opaqueListe->nombreVideos, 1, 3000);
        chrono->chrono_refresh();
        QCOMPARE(controller->opaqueListe->nombreVideos, 1);
        QCOMPARE(controller->opaqueListe->listeNoms[0]->text(), QStringLiteral("a.k5"));
        QCOMPARE(controller->opaqueListe->listeChemins[0], QStringLiteral("/films/a.b.k5"));
    }

    // At a width of 1366 the band runs from x 88 to x 1278, both included, so it is 1190 pixels
    // wide. The click is first rounded down to thousandths, then multiplied by the length in
    // seconds, which gives milliseconds: x 683 is 595 of 1190, so 500, and 500 times 3600 is
    // 1800000. A target of -1 marks a click that must be ignored.
    void clickBandSeeks_data()
    {
        QTest::addColumn<int>("longueur");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<int>("bouton");
        QTest::addColumn<int>("cible");
        QTest::newRow("middle") << 3600 << QPoint(683, 20) << int(Qt::LeftButton) << 1800000;
        QTest::newRow("start of the band") << 3600 << QPoint(88, 20) << int(Qt::LeftButton) << 0;
        QTest::newRow("end of the band") << 3600 << QPoint(1278, 20) << int(Qt::LeftButton) << 3600000;
        QTest::newRow("x 87") << 3600 << QPoint(87, 20) << int(Qt::LeftButton) << -1;
        QTest::newRow("x 1279") << 3600 << QPoint(1279, 20) << int(Qt::LeftButton) << -1;
        QTest::newRow("y 14") << 3600 << QPoint(683, 14) << int(Qt::LeftButton) << -1;
        QTest::newRow("y 26") << 3600 << QPoint(683, 26) << int(Qt::LeftButton) << -1;
        QTest::newRow("right button") << 3600 << QPoint(683, 20) << int(Qt::RightButton) << -1;
        QTest::newRow("25 h, end of the band") << 90000 << QPoint(1278, 20) << int(Qt::LeftButton) << 90000000;
        // 1182 of 1190 pixels is 993.2 thousandths, cut to 993, and 993 times 90000 is 89370000.
        // The target moves in steps of a thousandth of the length, here 90 seconds.
        QTest::newRow("25 h, near the end") << 90000 << QPoint(1270, 20) << int(Qt::LeftButton) << 89370000;
        // Past 24.8 days the target stops at the largest the component takes.
        QTest::newRow("30 days, middle") << 2592000 << QPoint(683, 20) << int(Qt::LeftButton) << 1296000000;
        // 1000 times 2592000 would be 2592000000, which is over the signed 32-bit maximum, hence
        // the limit as the expected value.
        QTest::newRow("30 days, end of the band") << 2592000 << QPoint(1278, 20) << int(Qt::LeftButton)
                                                  << 2147483647;
    }

    void clickBandSeeks()
    {
        QFETCH(int, longueur);
        QFETCH(QPoint, position);
        QFETCH(int, bouton);
        QFETCH(int, cible);
        // The x positions of the rows hold for this width only.
        chrono->Redimensionner(1366, 0);
        jouer("/v/a.k5", longueur);
        // Every row starts paused, so an accepted click shows that it resumes and a refused one
        // shows that it leaves the pause alone.
        controller->BasculerPause();
        PlaySdkDouble::clearCalls();
        relacher(chrono, position, Qt::MouseButton(bouton));
        if (cible < 0) {
            QCOMPARE(PlaySdkDouble::callsNamed({"SetPlayedTimeEx", "Pause"}), Calls{});
            QVERIFY(controller->paused);
            return;
        }
        QCOMPARE(PlaySdkDouble::callsNamed({"SetPlayedTimeEx", "Pause"}),
                 (Calls{"SetPlayedTimeEx(1, " + std::to_string(cible) + ")", "Pause(1, 0)"}));
        // A seek while paused resumes.
        QVERIFY(!controller->paused);
        QVERIFY(controller->mediaControl->boutonLecture->isHidden());
        QVERIFY(!controller->mediaControl->boutonPause->isHidden());
    }

    // A recording of a day and an hour, as the user sees it: its row, then
    // both labels after a click close to the end of the bar.
    void dayLongRecording()
    {
        chrono->Redimensionner(1366, 0);
        jouer("/v/jour.k5", 90000);
        QCOMPARE(controller->opaqueListe->listeDurees[0]->text(), QStringLiteral("     25:00:00"));
        chrono->chrono_refresh();
        QCOMPARE(chrono->labelTemps->text(), QStringLiteral("00:00:00"));
        QCOMPARE(chrono->labelRestant->text(), QStringLiteral("25:00:00"));

        PlaySdkDouble::clearCalls();
        // x 1277 is 1189 of 1190 pixels, so 999 thousandths: 999 times 90000 gives 89910000 ms.
        // That is 24:58:30, with 90 seconds left.
        relacher(chrono, QPoint(1277, 20), Qt::LeftButton);
        QCOMPARE(PlaySdkDouble::callsNamed({"SetPlayedTimeEx"}), Calls{"SetPlayedTimeEx(1, 89910000)"});
        // The double does not advance by itself after the seek, so the test sets the played time
        // to the seek target before refreshing the labels.
        PlaySdkDouble::setPlayedTime(89910);
        chrono->chrono_refresh();
        QCOMPARE(chrono->sliderPosition->value(), 999);
        QCOMPARE(chrono->labelTemps->text(), QStringLiteral("24:58:30"));
        QCOMPARE(chrono->labelRestant->text(), QStringLiteral("00:01:30"));
    }

    // Taking the handle pauses and stops the refresh timer, which would otherwise pull the handle
    // back to the played position. Letting go seeks first, then resumes and restarts the timer:
    // 250 thousandths of 100 s is 25000 ms.
    void dragOfTheHandlePausesThenSeeks()
    {
        jouer("/v/a.k5", 100);
        PlaySdkDouble::clearCalls();
        chrono->ModifSlider();
        QVERIFY(!chrono->timerRefresh->isActive());
        chrono->sliderPosition->setValue(250);
        chrono->ReleaseSlider();
        QCOMPARE(PlaySdkDouble::callsNamed({"SetPlayedTimeEx", "Pause"}),
                 (Calls{"Pause(1, 1)", "SetPlayedTimeEx(1, 25000)", "Pause(1, 0)"}));
        QVERIFY(chrono->timerRefresh->isActive());
    }

    // Walks through one chain of changes, each step starting from the state the last one left:
    // maximized, normal, full screen, normal, maximized, normal. The order matters, above all for
    // the position (60, 40), which has to survive both the full screen and the maximized stage.
    void windowModes()
    {
        MainWindow *fenetre = controller->mainWindow;
        const int aw = controller->availableWidth, ah = controller->availableHeight;
        // The first restore goes to (0, 0).
        controller->titleBar->boutonTaille->click();
        QCOMPARE(fenetre->geometry(), QRect(0, 0, 1050, 650));
        // The bars above and below the surface take 150 of the height in each mode, so 650 leaves
        // 500.
        QCOMPARE(controller->centralWidget->size(), QSize(1050, 500));
        QCOMPARE(controller->opaqueListe->zoneDefilement->size(), QSize(280, 380));
        QCOMPARE(controller->titleBar->width(), 1050);
        QCOMPARE(aspect(controller->titleBar->boutonTaille), QStringLiteral("pleinEcran"));
        QVERIFY(!controller->maximized && !fenetre->maximized);

        fenetre->move(60, 40);
        // Full screen from normal size comes back to 1050x650 at the same place.
        controller->BasculerPleinEcran();
        QCOMPARE(fenetre->geometry(), QRect(0, 0, controller->screenWidth, controller->screenHeight));
        QCOMPARE(controller->centralWidget->size(), QSize(controller->screenWidth, controller->screenHeight - 150));
        for (QWidget *barre : {static_cast<QWidget *>(controller->titleBar), static_cast<QWidget *>(controller->opaqueListe),
                               static_cast<QWidget *>(controller->chrono), static_cast<QWidget *>(controller->mediaControl)}) {
            // Out of the grid, but not out of the window: that would make Qt
            // parse their sheets again on the way back.
            QCOMPARE(fenetre->gridLayout->indexOf(barre), -1);
            // The casts give both sides the type QWidget pointer, as QCOMPARE does not convert
            // between pointer types.
            QCOMPARE(barre->parentWidget(), static_cast<QWidget *>(fenetre));
            QVERIFY(barre->isHidden());
        }
        QVERIFY(fenetre->fullScreen && controller->fullScreen && !controller->maximized);
        // In full screen the size button and the double click do nothing.
        controller->titleBar->boutonTaille->click();
        QTest::mouseDClick(controller->titleBar, Qt::LeftButton);
        QVERIFY(!controller->maximized);

        controller->BasculerPleinEcran();
        QCOMPARE(fenetre->geometry(), QRect(60, 40, 1050, 650));
        QCOMPARE(controller->titleBar->parentWidget(), static_cast<QWidget *>(fenetre));
        QCOMPARE(controller->mainWindow->gridLayout->indexOf(controller->mediaControl) >= 0, true);
        QVERIFY(!controller->fullScreen && !fenetre->fullScreen);

        // Maximized again; the normal position is kept for the next restore.
        QTest::mouseDClick(controller->titleBar, Qt::LeftButton);
        QCOMPARE(fenetre->geometry(), QRect(0, 0, aw, ah));
        QCOMPARE(aspect(controller->titleBar->boutonTaille), QStringLiteral("nonPleinEcran"));
        QVERIFY(controller->maximized && fenetre->maximized);
        controller->BasculerTaille();
        QCOMPARE(fenetre->pos(), QPoint(60, 40));
    }

    // Leaving full screen puts the four bars back in their grid cells
    // around the surface, at the maximized geometry.
    void fullScreenBackToMaximized()
    {
        MainWindow *fenetre = controller->mainWindow;
        controller->BasculerPleinEcran();
        controller->BasculerPleinEcran();
        QCOMPARE(fenetre->geometry(), QRect(0, 0, controller->availableWidth, controller->availableHeight));
        QCOMPARE(controller->centralWidget->size(),
                 QSize(controller->availableWidth, controller->availableHeight - 150));
        // Expected cells in the order of getItemPosition: row, column, row span, column span. The
        // title bar, the time bar and the controls span both columns; the list and the surface
        // share row 1.
        const struct {
            QWidget *widget;
            QList<int> cellule;
        } cellules[] = {{controller->titleBar, {0, 0, 1, 2}},
                        {controller->opaqueListe, {1, 0, 1, 1}},
                        {controller->centralWidget, {1, 1, 1, 1}},
                        {controller->chrono, {2, 0, 1, 2}},
                        {controller->mediaControl, {3, 0, 1, 2}}};
        for (const auto &c : cellules) {
            const int index = fenetre->gridLayout->indexOf(c.widget);
            // indexOf gives -1 for a widget missing from the grid, and getItemPosition would then
            // leave its four outputs unset.
            QVERIFY(index >= 0);
            int r, col, rs, cs;
            fenetre->gridLayout->getItemPosition(index, &r, &col, &rs, &cs);
            QCOMPARE((QList<int>{r, col, rs, cs}), c.cellule);
            QCOMPARE(c.widget->parentWidget(), static_cast<QWidget *>(fenetre));
            QVERIFY(!c.widget->isHidden());
        }
        QVERIFY(controller->maximized && !controller->fullScreen);
    }

    // Away from the full frame, in a normal window: the offset 90 and the
    // 1050 by 650 reference.
    void zoomAwayFromTheFullFrame_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QPoint>("souris");
        QTest::addColumn<std::string>("appel");
        QTest::newRow("out") << -120 << QPoint(105, 155) << std::string("LocalZoom(1, 1, 210, 210, 600, 600)");
        QTest::newRow("in") << 120 << QPoint(945, 675) << std::string("LocalZoom(1, 1, 580, 580, 400, 400)");
    }

    void zoomAwayFromTheFullFrame()
    {
        QFETCH(int, delta);
        QFETCH(QPoint, souris);
        QFETCH(std::string, appel);
        controller->maximized = false;
        controller->zoomX = controller->zoomY = 300;
        controller->zoomWidth = controller->zoomHeight = 500;
        controller->ZoomMolette(delta, souris.x(), souris.y());
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{appel});
    }

    // Checked at two widths because a resize must move the buttons without stretching them.
    void titleButtonsHaveTheSizeOfTheirImages()
    {
        TitleBar *barre = controller->titleBar;
        for (int largeur : {controller->availableWidth, 1050}) {
            barre->Redimensionner(largeur, 650);
            for (QPushButton *bouton : {barre->boutonReduire, barre->boutonTaille, barre->boutonFermer})
                QCOMPARE(bouton->size(), QSize(30, 50));
        }
    }

    void wheelZoom()
    {
        // A fixed reference makes the result independent of the screen the tests run on. The
        // pointer (960, 610) is then the exact middle: 960/1920 and (610 - 90)/1040 are both 0.5.
        controller->availableWidth = 1920;
        controller->availableHeight = 1040;
        controller->ZoomMolette(120, 960, 610);
        controller->ZoomMolette(-120, 960, 610);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}),
                 (Calls{"LocalZoom(1, 1, 45, 45, 900, 900)", "LocalZoom(1, 1, 0, 0, 1000, 1000)"}));
        PlaySdkDouble::clearCalls();
        // Already at the full 1000, a further step out makes no call at all, rather than repeating
        // the same rectangle.
        controller->ZoomMolette(-120, 960, 610);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{});
        // Nine steps of 100 bring the size from 1000 down to 100, the smallest allowed; the tenth
        // step makes no call.
        for (int i = 0; i < 9; ++i)
            controller->ZoomMolette(120, 960, 610);
        QCOMPARE(controller->zoomWidth, 100);
        PlaySdkDouble::clearCalls();
        controller->ZoomMolette(120, 960, 610);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{});
        QVERIFY(controller->zoomX >= 0 && controller->zoomX + controller->zoomWidth <= 1000);
    }

    void zoomReferenceFollowsTheMode()
    {
        // Normal size: 1050 by 650, whatever the screen.
        controller->maximized = false;
        controller->ZoomMolette(120, 525, 415);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{"LocalZoom(1, 1, 45, 45, 900, 900)"});
    }

    void wheelTakesThePointerInTheWindow_data()
    {
        QTest::addColumn<QPoint>("fenetre");
        QTest::newRow("at the desktop's corner") << QPoint(0, 0);
        QTest::newRow("away from it") << QPoint(60, 40);
        QTest::newRow("on a screen to the right") << QPoint(1500, 100);
    }

    // The same point of a normal-sized window zooms into the same part of
    // the picture wherever the window stands on the desktop.
    void wheelTakesThePointerInTheWindow()
    {
        QFETCH(QPoint, fenetre);
        controller->BasculerTaille();
        controller->mainWindow->move(fenetre);
        // Forces the pending layout through now, since mapFrom below depends on the final place of
        // the surface in the window.
        controller->mainWindow->gridLayout->activate();
        PlaySdkDouble::clearCalls();
        QWidget *surface = controller->centralWidget;
        const QPoint dansFenetre(525, 415);
        // The event needs the point in surface coordinates and in desktop coordinates. Both come
        // from the same window point, so only the desktop one differs between rows.
        const QPointF position = surface->mapFrom(controller->mainWindow, dansFenetre);
        QWheelEvent molette(position, QPointF(fenetre + dansFenetre), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &molette);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{"LocalZoom(1, 1, 45, 45, 900, 900)"});
    }

    // The origin stays between 0 and 1000 minus the size. At full size that leaves only 0, though
    // the call is still made; at size 500, -40 is held at 0 and 700 at 500.
    void dragPansWithinTheFrame()
    {
        controller->DeplacerZoom(30, 0);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{"LocalZoom(1, 1, 0, 0, 1000, 1000)"});
        controller->zoomWidth = controller->zoomHeight = 500;
        PlaySdkDouble::clearCalls();
        controller->DeplacerZoom(-40, 700);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{"LocalZoom(1, 1, 0, 500, 500, 500)"});
    }

    void spacePausesAndResumes()
    {
        // With an empty list the key must not reach the component.
        QTest::keyClick(controller->mainWindow, Qt::Key_Space);
        QCOMPARE(PlaySdkDouble::callsNamed({"Pause"}), Calls{});
        jouer("/v/a.k5", 10);
        QTest::keyClick(controller->mainWindow, Qt::Key_Space);
        QVERIFY(controller->paused);
        QVERIFY(!controller->mediaControl->boutonLecture->isHidden());
        QTest::keyClick(controller->mainWindow, Qt::Key_Space);
        QVERIFY(!controller->paused);
        QCOMPARE(PlaySdkDouble::callsNamed({"Pause"}), (Calls{"Pause(1, 1)", "Pause(1, 0)"}));
    }

    // A title too wide for the label ends in an ellipsis and the label stops at 400 pixels; a
    // short one has a label centred by its own width. A resize has to centre the title again
    // without a new AfficherTitre: from 683 - 200 to 525 - 200.
    void longTitlesAreCutAndCentred()
    {
        TitleBar *barre = controller->titleBar;
        barre->Redimensionner(1366, 768);
        barre->AfficherTitre(QString(80, QLatin1Char('W')) + QStringLiteral(".k5"));
        QVERIFY(barre->labelTitre->text().endsWith(QChar(0x2026)));
        QCOMPARE(barre->labelTitre->width(), 400);
        QCOMPARE(barre->labelTitre->x(), 683 - 200);
        barre->Redimensionner(1050, 650);
        QCOMPARE(barre->labelTitre->x(), 525 - 200);
        barre->AfficherTitre(QStringLiteral("a.k5"));
        QCOMPARE(barre->labelTitre->text(), QStringLiteral("a.k5"));
        QCOMPARE(barre->labelTitre->x(), 525 - barre->labelTitre->width() / 2);
        // The buttons are 30 wide and sit side by side from the right edge, with a margin of 10:
        // close starts at 1010, size at 980, reduce at 950.
        QCOMPARE(barre->boutonFermer->x(), 1050 - 40);
        QCOMPARE(barre->boutonTaille->x(), 1050 - 70);
        QCOMPARE(barre->boutonReduire->x(), 1050 - 100);
        QCOMPARE(barre->boutonFermer->toolTip(), QStringLiteral("Fermer TarnelPlayer"));
    }
};

// Written out instead of using QTEST_MAIN so that the codec is set before the application object
// exists. Conversions between QString and local 8-bit text then use UTF-8 whatever the locale of
// the machine. The exit code is zero only when no test failed.
int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    TestModes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modes.moc"
