// The video surface's fitting and mouse handling.
#include "AvecControleur.h"
#include "CentralWidget.h"
#include "MainWindow.h"
#include "OpaqueListe.h"
#include "MyController.h"
#include "PlaySdkDouble.h"

#include <QGridLayout>
#include <QMimeData>
#include <QPointer>
#include <QTextCodec>
#include <QUrl>
#include <QtTest>

#include "AideTests.h"

#include <memory>

using Calls = std::vector<std::string>;

namespace {


// Where the video widget and the visible bars stand in the surface's grid.
struct Placement {
    int row, column, rowSpan, columnSpan;
};

// A widget outside the grid gives {-1, -1, 0, 0}, because indexOf() answers -1 and no position is
// read. That matches no expected placement, so a missing bar fails the comparison instead of
// passing as column 0.
Placement placement(QGridLayout *grid, QWidget *widget)
{
    Placement p{-1, -1, 0, 0};
    const int index = grid->indexOf(widget);
    if (index >= 0)
        grid->getItemPosition(index, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
    return p;
}



} // namespace

// Calls Cadrer() directly with a surface size and a picture size, then reads back the grid and the
// hidden state of the bars. The expected numbers divide an axis into 1000 cells and round the
// video's share down. QtTest runs init() and cleanup() around each data row, so no fitting carries
// over to the next.
class TestSurface : public QObject {
    Q_OBJECT

    std::unique_ptr<CentralWidget> surface;
    // Cadrer() makes the surface the parent of this widget while the pointer here still owns it.
    // The video must therefore be destroyed, or taken out of the surface, first; otherwise the
    // surface would delete its child and the unique_ptr would delete it again.
    std::unique_ptr<QWidget> video;

private slots:
    void init()
    {
        surface = std::make_unique<CentralWidget>(1366, 768, nullptr);
        video = std::make_unique<QWidget>();
    }

    void cleanup()
    {
        video.reset();
        surface.reset();
    }

    void fitsWithBars_data()
    {
        QTest::addColumn<QSize>("zone");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("sideBars");
        QTest::addColumn<int>("videoCells");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("trailing");
        // At full height the picture is 930 * 1920 / 1080 = 1653.3 wide, 0.861 of 1920, hence 861
        // cells. The 139 left are split 69 and 70, the odd cell going to the trailing bar.
        QTest::newRow("1920x930, picture 1920x1080") << QSize(1920, 930) << QSize(1920, 1080) << true << 861 << 69 << 70;
        // Here the picture is wider in proportion than the surface, so the bars stand above and
        // below: 750 * 720 / 1280 = 421.9 high, 0.8437 of 500, hence 843 cells, and 157 split 78
        // and 79.
        QTest::newRow("750x500, picture 1280x720") << QSize(750, 500) << QSize(1280, 720) << false << 843 << 78 << 79;
        // 500 * 352 / 288 = 611.1 wide, 0.8148 of 750: 814 cells, and an even 186 for the bars.
        QTest::newRow("750x500, picture 352x288") << QSize(750, 500) << QSize(352, 288) << true << 814 << 93 << 93;
    }

    void fitsWithBars()
    {
        QFETCH(QSize, zone);
        QFETCH(QSize, image);
        QFETCH(bool, sideBars);
        QFETCH(int, videoCells);
        QFETCH(int, leading);
        QFETCH(int, trailing);
        surface->Cadrer(video.get(), zone.width(), zone.height(), image.width(), image.height());
        QGridLayout *grid = surface->gridLayout;
        QWidget *first = sideBars ? surface->leftBar : surface->topBar;
        QWidget *last = sideBars ? surface->rightBar : surface->bottomBar;
        const Placement v = placement(grid, video.get());
        const Placement a = placement(grid, first);
        const Placement b = placement(grid, last);
        if (sideBars) {
            // The three items must follow one another without gap or overlap: in the first data
            // row, columns 0 to 68, 69 to 929 and 930 to 999.
            QCOMPARE((QList<int>{a.column, a.columnSpan, v.column, v.columnSpan, b.column, b.columnSpan}),
                     (QList<int>{0, leading, leading, videoCells, leading + videoCells, trailing}));
        } else {
            QCOMPARE((QList<int>{a.row, a.rowSpan, v.row, v.rowSpan, b.row, b.rowSpan}),
                     (QList<int>{0, leading, leading, videoCells, leading + videoCells, trailing}));
        }
        // Only the two bars of this kind are in the grid and not hidden.
        QWidget *otherA = sideBars ? surface->topBar : surface->leftBar;
        QWidget *otherB = sideBars ? surface->bottomBar : surface->rightBar;
        // The test asks isHidden() and not isVisible() because the surface is not shown here, and
        // a child of an unshown widget is not visible even when nothing hid it.
        QVERIFY(!first->isHidden() && !last->isHidden());
        QVERIFY(otherA->isHidden() && otherB->isHidden());
        QCOMPARE(video->parentWidget(), surface.get());
    }

    // The first fitting uses the left and right bars, the second the other pair. The former bars
    // must leave the grid as well as be hidden, and the video must move to its new span of 843
    // rows.
    void aFittingOfTheOtherKindHidesTheFormerBars()
    {
        surface->Cadrer(video.get(), 750, 500, 352, 288);
        surface->Cadrer(video.get(), 750, 500, 1280, 720);
        QVERIFY(surface->leftBar->isHidden() && surface->rightBar->isHidden());
        QVERIFY(!surface->topBar->isHidden() && !surface->bottomBar->isHidden());
        QCOMPARE(surface->gridLayout->indexOf(surface->leftBar), -1);
        QCOMPARE(placement(surface->gridLayout, video.get()).rowSpan, 843);
    }

    void equalRatiosFillTheSurface()
    {
        surface->Cadrer(video.get(), 1600, 900, 1600, 900);
        for (QWidget *bar : {surface->leftBar, surface->rightBar, surface->topBar, surface->bottomBar})
            QVERIFY(bar->isHidden());
        QVERIFY(surface->gridLayout->indexOf(video.get()) >= 0);
    }

    // Fittings come five times a second: equal ones must not add to the grid,
    // whatever fitting came before.
    void repeatedEqualFittingsKeepTheGrid_data()
    {
        QTest::addColumn<QSize>("avant");
        QTest::newRow("first fitting") << QSize();
        // In a surface of 1600x900, 2000x900 is too wide in proportion and 1000x1000 too narrow,
        // so these two rows cover both kinds of bars.
        QTest::newRow("after bars above and below") << QSize(2000, 900);
        QTest::newRow("after bars left and right") << QSize(1000, 1000);
    }

    void repeatedEqualFittingsKeepTheGrid()
    {
        QFETCH(QSize, avant);
        surface->resize(1600, 900);
        if (avant.isValid())
            surface->Cadrer(video.get(), 1600, 900, avant.width(), avant.height());
        surface->Cadrer(video.get(), 1600, 900, 1600, 900);
        // Counted after the first equal fitting, since a QGridLayout does not give back rows and
        // columns when items leave it. Growth in the calls below would therefore add up and show.
        const int lignes = surface->gridLayout->rowCount();
        const int colonnes = surface->gridLayout->columnCount();
        for (int i = 0; i < 50; ++i)
            surface->Cadrer(video.get(), 1600, 900, 1600, 900);
        QCOMPARE(surface->gridLayout->rowCount(), lignes);
        QCOMPARE(surface->gridLayout->columnCount(), colonnes);
        QVERIFY(lignes <= 1000 && colonnes <= 1000);
        // Applies the layout at once; left to the event loop, the video could still have its old
        // rectangle when it is compared.
        surface->gridLayout->activate();
        QCOMPARE(video->geometry(), QRect(0, 0, 1600, 900));
    }

    // A picture a hair narrower than the surface leaves no cell to the left
    // bar: it stays out, and the picture starts at the left edge.
    void aBarWithoutCellsStaysOut()
    {
        surface->resize(1000, 500);
        surface->show();
        // A ratio of 1.999 in a surface of ratio 2 gives a width of 999.5, hence 999 cells. The
        // single cell left is split 0 and 1, so the right bar alone gets a place.
        surface->Cadrer(video.get(), 1000, 500, 19990, 10000);
        const Placement v = placement(surface->gridLayout, video.get());
        QCOMPARE((QList<int>{v.column, v.columnSpan}), (QList<int>{0, 999}));
        QVERIFY(surface->leftBar->isHidden());
        QCOMPARE(surface->gridLayout->indexOf(surface->leftBar), -1);
        surface->gridLayout->activate();
        QCOMPARE(video->x(), 0);
        QVERIFY(video->width() >= 998);
        QVERIFY(!surface->rightBar->isHidden());
    }

    void theBarsGoWithTheSurface()
    {
        surface->Cadrer(video.get(), 750, 500, 352, 288);
        // A QPointer turns null when its object dies, so the bars can be asked about afterwards.
        // The list is filled while the surface exists, and includes the top and bottom bars, which
        // this fitting leaves unused.
        const QList<QPointer<QWidget>> bars{surface->leftBar, surface->rightBar, surface->topBar, surface->bottomBar};
        video->setParent(nullptr);
        surface.reset();
        for (const QPointer<QWidget> &bar : bars)
            QVERIFY(bar.isNull());
    }

    void zeroSizesKeepTheVideoInTheSurface_data()
    {
        QTest::addColumn<QSize>("zone");
        QTest::addColumn<QSize>("image");
        QTest::newRow("no picture") << QSize(750, 500) << QSize(0, 0);
        QTest::newRow("picture without height") << QSize(750, 500) << QSize(640, 0);
        QTest::newRow("surface without width") << QSize(0, 500) << QSize(640, 480);
    }

    void zeroSizesKeepTheVideoInTheSurface()
    {
        QFETCH(QSize, zone);
        QFETCH(QSize, image);
        // First fitting: the video widget enters the grid and fills it.
        surface->Cadrer(video.get(), zone.width(), zone.height(), image.width(), image.height());
        QVERIFY(surface->gridLayout->indexOf(video.get()) >= 0);
        QCOMPARE(video->parentWidget(), surface.get());
        // After a real fitting, the last one stays.
        surface->Cadrer(video.get(), 750, 500, 352, 288);
        surface->Cadrer(video.get(), zone.width(), zone.height(), image.width(), image.height());
        // 814 is the share of 352x288 in 750x500; another number would mean that the zero sizes
        // had replaced that fitting.
        QCOMPARE(placement(surface->gridLayout, video.get()).columnSpan, 814);
    }
};

// Mouse input over the surface of a whole controller.
class TestSurfaceMouse : public QObject, private AvecControleur {
    Q_OBJECT

private slots:
    // Calls recorded while the controller is built are dropped, so the tests can compare whole
    // lists of calls caused by their own events.
    void init()
    {
        creerControleur();
        PlaySdkDouble::clearCalls();
    }

    void cleanup() { detruireControleur(); }

    void leftDragPans()
    {
        controller->zoomX = controller->zoomY = 100;
        controller->zoomWidth = controller->zoomHeight = 500;
        CentralWidget *surface = controller->centralWidget;
        envoyerSouris(surface, QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
        // A move names no button of its own and gives the held ones in the last argument. 30 right
        // and 10 up turn the offsets (100, 100) into (130, 90); the next move, 5 right and 10
        // down, gives (135, 100).
        envoyerSouris(surface, QEvent::MouseMove, {230, 190}, Qt::NoButton, Qt::LeftButton);
        envoyerSouris(surface, QEvent::MouseMove, {235, 200}, Qt::NoButton, Qt::LeftButton);
        envoyerSouris(surface, QEvent::MouseButtonRelease, {235, 200}, Qt::LeftButton, Qt::NoButton);
        envoyerSouris(surface, QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}),
                 (Calls{"LocalZoom(1, 1, 130, 90, 500, 500)", "LocalZoom(1, 1, 135, 100, 500, 500)"}));
    }

    void rightDragDoesNothing()
    {
        CentralWidget *surface = controller->centralWidget;
        envoyerSouris(surface, QEvent::MouseButtonPress, {200, 200}, Qt::RightButton, Qt::RightButton);
        envoyerSouris(surface, QEvent::MouseMove, {260, 200}, Qt::NoButton, Qt::RightButton);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{});
    }

    void doubleClickTogglesFullScreen_data()
    {
        QTest::addColumn<int>("bouton");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void doubleClickTogglesFullScreen()
    {
        QFETCH(int, bouton);
        const auto b = Qt::MouseButton(bouton);
        // init() has built a new controller for this data row, so the first double click enters
        // full screen and the second leaves it.
        envoyerSouris(controller->centralWidget, QEvent::MouseButtonDblClick, {100, 100}, b, b);
        QVERIFY(controller->fullScreen);
        envoyerSouris(controller->centralWidget, QEvent::MouseButtonDblClick, {100, 100}, b, b);
        QVERIFY(!controller->fullScreen);
    }

    void wheelZoomsAroundThePointer_data()
    {
        QTest::addColumn<QPoint>("dansFenetre");
        QTest::addColumn<QString>("zoom");
        // Points of the window at normal size, 1050 by 650: the first step
        // keeps nine tenths of the picture, moved towards the pointer as far
        // as the picture goes.
        QTest::newRow("middle") << QPoint(525, 415) << "LocalZoom(1, 1, 45, 45, 900, 900)";
        // A rectangle of 900 out of 1000 leaves offsets from 0 to 100, and the two corner rows
        // reach those ends.
        QTest::newRow("upper right") << QPoint(840, 220) << "LocalZoom(1, 1, 100, 0, 900, 900)";
        QTest::newRow("lower left") << QPoint(300, 540) << "LocalZoom(1, 1, 0, 100, 900, 900)";
    }

    void wheelZoomsAroundThePointer()
    {
        QFETCH(QPoint, dansFenetre);
        QFETCH(QString, zoom);
        controller->BasculerTaille();
        // Away from the desktop's corner, where the desktop's coordinates
        // would give another rectangle.
        controller->mainWindow->move(200, 100);
        controller->mainWindow->gridLayout->activate();
        PlaySdkDouble::clearCalls();
        CentralWidget *surface = controller->centralWidget;
        const QPoint position = surface->mapFrom(controller->mainWindow, dansFenetre);
        QVERIFY(surface->rect().contains(position));
        // An angle delta of 120, in eighths of a degree, is one notch of a common wheel, thus a
        // single zoom step.
        QWheelEvent molette(QPointF(position), QPointF(surface->mapToGlobal(position)), QPoint(), QPoint(0, 120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &molette);
        QCOMPARE(PlaySdkDouble::callsNamed({"LocalZoom"}), Calls{zoom.toStdString()});
    }

    void dropsKeepOnlyK5Files()
    {
        // The case of the extension counts: clip.K5 is refused like notes.txt. The one file kept
        // is opened twice, with 0 and then 1 as first argument.
        deposer(controller->centralWidget, {"/tmp/notes.txt", "/tmp/clip.K5", "/tmp/clip.k5"});
        QCOMPARE(PlaySdkDouble::callsNamed({"OpenFile"}),
                 (Calls{"OpenFile(0, /tmp/clip.k5)", "OpenFile(1, /tmp/clip.k5)"}));
    }
};

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    TestSurface surface;
    TestSurfaceMouse souris;
    // qExec() returns the number of failed tests. Combining both values with "or" keeps the result
    // non-zero when either class fails, and the second class runs even after failures in the
    // first.
    int result = QTest::qExec(&surface, argc, argv);
    result |= QTest::qExec(&souris, argc, argv);
    return result;
}

#include "tst_surface.moc"
