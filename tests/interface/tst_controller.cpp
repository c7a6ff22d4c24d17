// The controller, the main window and their calls into the playback
// component, checked through the component's test double.
#include "AvecControleur.h"
#include "CentralWidget.h"
#include "Chrono.h"
#include "MainWindow.h"
#include "MediaControl.h"
#include "MyController.h"
#include "NewMedia.h"
#include "OpaqueListe.h"
#include "PlaySdkDouble.h"
#include "Styles.h"
#include "TitleBar.h"

#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextCodec>
#include <QtTest>

#include "AideTests.h"

using Calls = std::vector<std::string>;

namespace {

// The calls that act on playback. Filtering the log by them keeps queries such as GetFileTime out
// of the expected sequences.
const Calls Actions = {"CloseFile", "OpenFile", "Play", "Pause", "Fast", "Slow", "PlaySound", "StopSound",
                       "SetVolume", "SetPlayedTimeEx", "LocalZoom", "SetDisplayCallBack"};

} // namespace

// Every test gets a controller of its own and reads what it did from the double's log, where a
// call is a text such as "Pause(1, 0)". The first argument is the port: 0 measures files, 1 plays
// them. Tests that look at one action clear the log first, so the calls made while building or
// loading do not count.
class TestController : public QObject, private AvecControleur {
    Q_OBJECT

private slots:
    void init() { creerControleur(); }

    // Also runs after the tests that have already reset the controller themselves.
    void cleanup() { detruireControleur(); }

    // In full screen the four bars leave the window's grid but stay its
    // children, hidden: deleting the window deletes them once, with
    // everything else (run under AddressSanitizer to see a double delete or
    // a leak).
    void destroyedInFullScreen()
    {
        controller->opaqueListe->AjouterFichier("a.k5", "/v/a.k5");
        controller->mainWindow->show();
        controller->BasculerPleinEcran();
        QVERIFY(controller->fullScreen);
        // A QPointer turns null when its object is destroyed, so it can still be asked once the
        // controller is gone.
        const QList<QPointer<QWidget>> widgets{controller->titleBar, controller->opaqueListe, controller->chrono,
                                               controller->mediaControl, controller->mainWindow,
                                               controller->centralWidget, controller->videoWidget};
        controller.reset();
        for (const QPointer<QWidget> &widget : widgets)
            QVERIFY(widget.isNull());
    }

    void closesThePlayPortBeforeTheVideoWindowGoes()
    {
        controller->ChargerFichier(QStringLiteral("/v/a.k5"));
        controller->DemarrerLecture();
        // Loading a file closes the play port as well; cleared here, the log can only show the
        // CloseFile of the teardown.
        PlaySdkDouble::clearCalls();
        // Stays in place if the destroyed signal never comes, and then the comparison fails with
        // this text. Otherwise it is replaced by the CloseFile calls already logged at the moment
        // the video widget goes, which proves the order and not just that the port was closed.
        Calls beforeWindowWent{"the window was not destroyed"};
        connect(controller->videoWidget, &QObject::destroyed,
                [&beforeWindowWent] { beforeWindowWent = PlaySdkDouble::callsNamed({"CloseFile"}); });
        controller.reset();
        QCOMPARE(beforeWindowWent, Calls{"CloseFile(1)"});
    }

    void constructionTakesProbeThenPlayPort()
    {
        // The double hands out 0 first, then 1. The other tests rely on this order when they
        // expect port 0 for measuring and port 1 for playing.
        QCOMPARE(PlaySdkDouble::callsNamed({"GetFreePort"}).size(), size_t(2));
        QCOMPARE(controller->newMedia->probePort, 0);
        QCOMPARE(controller->newMedia->playPort, 1);
        QCOMPARE(currentVideoName, QStringLiteral("testtt"));
        QVERIFY(!controller->fileOpen);
        QVERIFY(controller->maximized);
        QCOMPARE(controller->mainWindow->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        // The five places of the grid.
        auto *grid = controller->mainWindow->gridLayout;
        // The arguments are row and column. A widget that spans several cells is found in each of
        // them, so this checks the places but not the spans.
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), static_cast<QWidget *>(controller->titleBar));
        QCOMPARE(grid->itemAtPosition(1, 0)->widget(), static_cast<QWidget *>(controller->opaqueListe));
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), static_cast<QWidget *>(controller->centralWidget));
        QCOMPARE(grid->itemAtPosition(2, 0)->widget(), static_cast<QWidget *>(controller->chrono));
        QCOMPARE(grid->itemAtPosition(3, 0)->widget(), static_cast<QWidget *>(controller->mediaControl));
    }

    void accessorsBuildOnce()
    {
        TitleBar *barre = controller->getTitleBar();
        QCOMPARE(barre->styleSheet(), StyleBarreTitre());
        // A sheet of the test's own serves as a mark: an accessor that built the bar again or
        // styled it again would lose it.
        barre->setStyleSheet(QStringLiteral("QWidget {}"));
        QCOMPARE(controller->getTitleBar(), barre);
        QCOMPARE(barre->styleSheet(), QStringLiteral("QWidget {}"));
        QCOMPARE(controller->getOpaqueListe(), controller->opaqueListe);
        QCOMPARE(controller->getChrono(), controller->chrono);
        QCOMPARE(controller->getMediaControl(), controller->mediaControl);
        QCOMPARE(controller->getCentralWidget(), controller->centralWidget);
    }

    void startReachesTheComponentInOrder()
    {
        PlaySdkDouble::clearCalls();
        controller->ChargerFichier(QStringLiteral("/films/Caméra 1.k5"));
        controller->DemarrerLecture();
        // The port is closed before the open even though this controller has not opened anything
        // yet. The comparison is exact, so the second PlaySound and the place of SetVolume at the
        // end count too.
        const Calls expected = {"CloseFile(1)",  "OpenFile(1, /films/Caméra 1.k5)", "Play(1, window)",
                                "PlaySound(1)", "PlaySound(1)", "SetVolume(1, 32750)"};
        QCOMPARE(PlaySdkDouble::callsNamed(Actions), expected);
        // Compared as bytes: the accent must arrive in UTF-8, which depends on the codec that
        // main() sets.
        QCOMPARE(QByteArray(openedFilePath), QByteArray("/films/Caméra 1.k5"));
        QVERIFY(controller->fileOpen);
        QVERIFY(!controller->paused);
        // The window is not shown in this test, so isVisible() would be false for both buttons;
        // isVisibleTo() tells what would show if the bar did.
        QVERIFY(controller->mediaControl->boutonPause->isVisibleTo(controller->mediaControl));
        QVERIFY(!controller->mediaControl->boutonLecture->isVisibleTo(controller->mediaControl));
        QVERIFY(controller->mediaControl->boutonPhoto->isEnabled());
    }

    void failedOpenStillCountsAsOpen()
    {
        // The component reports a failed open, yet the controller marks the file as open, puts the
        // speed slider back from 2 to 0 and shows the pause button.
        PlaySdkDouble::setResult("OpenFile", 0);
        controller->mediaControl->sliderVitesse->setValue(2);
        controller->ChargerFichier(QStringLiteral("/nowhere.k5"));
        QVERIFY(controller->fileOpen);
        QCOMPARE(controller->mediaControl->sliderVitesse->value(), 0);
        QVERIFY(controller->mediaControl->boutonPause->isVisibleTo(controller->mediaControl));
    }

    void durationIsMeasuredOnTheProbePort()
    {
        PlaySdkDouble::setFileTime("/a.k5", 3725);
        PlaySdkDouble::clearCalls();
        QCOMPARE(controller->DureeFichier(QStringLiteral("/a.k5")), 3725);
        const Calls expected = {"CloseFile(0)", "OpenFile(0, /a.k5)", "GetFileTime(0)"};
        // Here the whole log is compared, without a filter, so a single call on the play port
        // would fail the test: measuring must not disturb what plays.
        QCOMPARE(PlaySdkDouble::calls(), expected);
    }

    void dragNeedsNormalSizeAndTheTopStrip_data()
    {
        QTest::addColumn<bool>("maximise");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("bouton");
        QTest::addColumn<int>("deplacement");
        // The pointer goes from x 300 to 400, hence a move of 100 or none. The rows put the lower
        // edge of the strip somewhere between 50 and 60 px.
        QTest::newRow("normal size, 20 px below the top") << false << 20 << int(Qt::LeftButton) << 100;
        QTest::newRow("normal size, 50 px below the top") << false << 50 << int(Qt::LeftButton) << 100;
        QTest::newRow("normal size, 60 px below the top") << false << 60 << int(Qt::LeftButton) << 0;
        QTest::newRow("maximized") << true << 20 << int(Qt::LeftButton) << 0;
        QTest::newRow("right button") << false << 20 << int(Qt::RightButton) << 0;
    }

    void dragNeedsNormalSizeAndTheTopStrip()
    {
        QFETCH(bool, maximise);
        QFETCH(int, y);
        QFETCH(int, bouton);
        QFETCH(int, deplacement);
        MainWindow *fenetre = controller->mainWindow;
        // Only the flag that the mouse handling reads is set; the window itself is not maximized.
        fenetre->maximized = maximise;
        fenetre->move(40, 30);
        const QPoint depart = fenetre->pos();
        const auto b = Qt::MouseButton(bouton);
        envoyerSouris(fenetre, QEvent::MouseButtonPress, QPoint(300, y), b, b);
        // A move event has no button that caused it, only buttons held down, so the two arguments
        // differ from those of the press.
        envoyerSouris(fenetre, QEvent::MouseMove, QPoint(400, y), Qt::NoButton, b);
        QCOMPARE(fenetre->pos(), depart + QPoint(deplacement, 0));
        envoyerSouris(fenetre, QEvent::MouseButtonRelease, QPoint(400, y), b, Qt::NoButton);
    }

    void rightReleaseDoesNotEndADrag()
    {
        MainWindow *fenetre = controller->mainWindow;
        fenetre->maximized = false;
        envoyerSouris(fenetre, QEvent::MouseButtonPress, QPoint(300, 10), Qt::LeftButton, Qt::LeftButton);
        // The left button is still held while the right one is released, so the drag must go on
        // until the left release below.
        envoyerSouris(fenetre, QEvent::MouseButtonRelease, QPoint(300, 10), Qt::RightButton, Qt::LeftButton);
        QVERIFY(fenetre->dragging);
        envoyerSouris(fenetre, QEvent::MouseButtonRelease, QPoint(300, 10), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!fenetre->dragging);
    }

    void keysReachTheWindowWhateverHasTheFocus()
    {
        controller->mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller->mainWindow));
        // Set by hand, as Space is ignored while no file is open.
        controller->fileOpen = true;
        // A focused button would take Space as a click; the window takes it first.
        QPushButton *ajouter = controller->opaqueListe->boutonAjouter;
        ajouter->setFocus();
        PlaySdkDouble::clearCalls();
        QTest::keyClick(ajouter, Qt::Key_Space);
        QTest::keyClick(controller->mainWindow, Qt::Key_Space);
        // One key went to the button and one to the window, and each toggled the pause once: on,
        // then off.
        QCOMPARE(PlaySdkDouble::callsNamed({"Pause"}), (Calls{"Pause(1, 1)", "Pause(1, 0)"}));
        QCOMPARE(PlaySdkDouble::callsNamed({"CloseFile", "OpenFile"}), Calls{});
        // Letters do nothing; Escape only acts in full screen.
        QTest::keyClick(ajouter, Qt::Key_A);
        QTest::keyClick(ajouter, Qt::Key_Escape);
        QVERIFY(!controller->fullScreen);
        // Escape is now sent to a child widget, so leaving full screen does not depend on the
        // window itself getting the key.
        controller->BasculerPleinEcran();
        QTest::keyClick(controller->centralWidget, Qt::Key_Escape);
        QVERIFY(!controller->fullScreen);
    }

    void spaceWithoutAFileDoesNothing()
    {
        // A new controller has no file open, so the key must reach neither the component nor the
        // paused flag.
        PlaySdkDouble::clearCalls();
        QTest::keyClick(controller->mainWindow, Qt::Key_Space);
        QCOMPARE(PlaySdkDouble::callsNamed({"Pause"}), Calls{});
        QVERIFY(!controller->paused);
    }

    void otherWindowsKeepTheirKeys()
    {
        controller->mainWindow->show();
        // The dialog is a child of the main window but a window of its own. Its text holds a
        // space, which would be missing if the player's pause key were taken here too.
        QDialog dialogue(controller->mainWindow);
        auto *saisie = new QLineEdit(&dialogue);
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
        saisie->setFocus();
        QTest::keyClicks(saisie, QStringLiteral("a b.k5"));
        QCOMPARE(saisie->text(), QStringLiteral("a b.k5"));
    }
};

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Has to be set before the application is built. Without it, a widget that becomes a native
    // window makes its siblings native as well.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    TestController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_controller.moc"
