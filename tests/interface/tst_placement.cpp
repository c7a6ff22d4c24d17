// Where the window goes in each mode, for arrangements of screens and
// panels that the test machine does not have.
#include "PlacementFenetre.h"

#include <QtTest>

using Ecrans = QVector<PlacementFenetre::Ecran>;
Q_DECLARE_METATYPE(Ecrans)
Q_DECLARE_METATYPE(PlacementFenetre::Mode)

namespace {

// Two screens side by side: a laptop's on the left, a larger one on the
// right, which has a 40-pixel panel along its top.
const Ecrans DeuxEcrans = {{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)},
                           {QRect(1366, 0, 1920, 1080), QRect(1366, 40, 1920, 1040)}};

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void eachModesPlace_data()
    {
        QTest::addColumn<Ecrans>("ecrans");
        QTest::addColumn<int>("primaire");
        QTest::addColumn<PlacementFenetre::Mode>("mode");
        QTest::addColumn<QRect>("fenetre");
        QTest::addColumn<QRect>("normale");
        QTest::addColumn<QRect>("attendue");
        const Ecrans seul = {{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)}};
        const Ecrans panneau = {{QRect(0, 0, 1920, 1080), QRect(0, 40, 1920, 1040)}};
        const QRect normale(60, 40, 1050, 650);
        using P = PlacementFenetre;

        // One screen at the origin: the geometries the player always had.
        QTest::newRow("one screen, maximised") << seul << 0 << P::Maximise << normale << normale
                                               << QRect(0, 0, 1366, 768);
        QTest::newRow("one screen, full screen") << seul << 0 << P::PleinEcran << QRect(0, 0, 1366, 768) << normale
                                                 << QRect(0, 0, 1366, 768);
        QTest::newRow("one screen, normal") << seul << 0 << P::Normal << QRect(0, 0, 1366, 768) << normale
                                            << normale;
        // A top panel: the maximised window starts below it.
        QTest::newRow("top panel, maximised") << panneau << 0 << P::Maximise << normale << normale
                                              << QRect(0, 40, 1920, 1040);
        QTest::newRow("top panel, full screen over it") << panneau << 0 << P::PleinEcran << normale << normale
                                                        << QRect(0, 0, 1920, 1080);
        // The screen that holds the window, not the primary one.
        QTest::newRow("right-hand screen, maximised")
            << DeuxEcrans << 0 << P::Maximise << QRect(1500, 200, 1050, 650) << normale
            << QRect(1366, 40, 1920, 1040);
        QTest::newRow("right-hand screen, full screen")
            << DeuxEcrans << 0 << P::PleinEcran << QRect(1500, 200, 1050, 650) << normale
            << QRect(1366, 0, 1920, 1080);
        QTest::newRow("left-hand screen with the right one primary, full screen")
            << DeuxEcrans << 1 << P::PleinEcran << QRect(100, 100, 1050, 650) << normale
            << QRect(0, 0, 1366, 768);
        // Straddling both, the window belongs where its centre lies.
        QTest::newRow("straddling, centre on the right")
            << DeuxEcrans << 0 << P::Maximise << QRect(1000, 100, 1050, 650) << normale
            << QRect(1366, 40, 1920, 1040);
        QTest::newRow("straddling, centre on the left")
            << DeuxEcrans << 1 << P::Maximise << QRect(500, 100, 1050, 650) << normale
            << QRect(0, 0, 1366, 768);
        // Back to normal size from the right-hand screen, with the normal
        // place on the left-hand one: on the screen the window is on.
        QTest::newRow("restored onto the window's screen")
            << DeuxEcrans << 0 << P::Normal << QRect(1366, 40, 1920, 1040) << normale
            << QRect(1366, 40, 1050, 650);
        QTest::newRow("restored where it was on the same screen")
            << DeuxEcrans << 0 << P::Normal << QRect(1366, 40, 1920, 1040) << QRect(1400, 300, 1050, 650)
            << QRect(1400, 300, 1050, 650);
        // The screen it stood on is gone, or shrank away from under it.
        QTest::newRow("on no screen, maximised on the primary one")
            << seul << 0 << P::Maximise << QRect(1366, 40, 1920, 1040) << normale << QRect(0, 0, 1366, 768);
        QTest::newRow("on no screen, normal size on the primary one")
            << DeuxEcrans << 1 << P::Normal << QRect(4000, 40, 1050, 650) << QRect(4000, 40, 1050, 650)
            << QRect(1366, 40, 1050, 650);
        // Only partly on a screen, centre outside every screen: the screen
        // it overlaps most.
        QTest::newRow("centre below the screens")
            << DeuxEcrans << 0 << P::Maximise << QRect(1400, 900, 1050, 650) << normale
            << QRect(1366, 40, 1920, 1040);
        // A resolution change: the same mode on the screen's new size.
        QTest::newRow("screen now 1280x720, maximised")
            << Ecrans{{QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720)}} << 0 << P::Maximise
            << QRect(0, 0, 1920, 1080) << normale << QRect(0, 0, 1280, 720);
        QTest::newRow("screen back to 1920x1080, full screen")
            << Ecrans{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}} << 0 << P::PleinEcran
            << QRect(0, 0, 1280, 720) << normale << QRect(0, 0, 1920, 1080);
    }

    void eachModesPlace()
    {
        QFETCH(Ecrans, ecrans);
        QFETCH(int, primaire);
        QFETCH(PlacementFenetre::Mode, mode);
        QFETCH(QRect, fenetre);
        QFETCH(QRect, normale);
        QFETCH(QRect, attendue);
        QCOMPARE(PlacementFenetre(ecrans, primaire).Cible(mode, fenetre, normale), attendue);
    }

    void startAndFirstRestore_data()
    {
        QTest::addColumn<Ecrans>("ecrans");
        QTest::addColumn<int>("primaire");
        QTest::addColumn<QRect>("maximisee");
        QTest::addColumn<QPoint>("normale");
        QTest::newRow("primary on the left") << DeuxEcrans << 0 << QRect(0, 0, 1366, 768) << QPoint(0, 0);
        QTest::newRow("primary on the right, under its panel")
            << DeuxEcrans << 1 << QRect(1366, 40, 1920, 1040) << QPoint(1366, 40);
    }

    // The player starts maximised on the primary screen, and its first
    // restore stays there.
    void startAndFirstRestore()
    {
        QFETCH(Ecrans, ecrans);
        QFETCH(int, primaire);
        QFETCH(QRect, maximisee);
        QFETCH(QPoint, normale);
        const PlacementFenetre placement(ecrans, primaire);
        QCOMPARE(placement.Depart(), maximisee);
        QCOMPARE(placement.PositionNormaleInitiale(), normale);
        QCOMPARE(placement.EcranDe(placement.Depart()), primaire);
    }
};

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
