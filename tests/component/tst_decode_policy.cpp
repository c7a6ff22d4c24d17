// Which pictures the component decodes at each speed, and the measure of a
// full decode that the choice rests on; no window, no recording.
#include "DecodeMeter.h"
#include "DecodePolicy.h"

#include <QtTest>

using Pictures = DecodePolicy::Pictures;
Q_DECLARE_METATYPE(Pictures)

namespace {

DecodePolicy::Rates rates(double perSecond, double capacity, double keptUp)
{
    DecodePolicy::Rates r;
    r.perSecond = perSecond;
    r.capacity = capacity;
    r.keptUp = keptUp;
    return r;
}

// Feeds the meter the pictures of a decode that plays `played` seconds of
// the recording per wall second, `perSecond` pictures of wall time, from
// wall time `from` for `seconds`. Returns how many measures completed.
int feed(DecodeMeter &meter, DecodePolicy::Rates &r, double speed, double played, double perSecond, double from,
         double seconds, double position = 0)
{
    int measures = 0;
    for (double wall = 0; wall <= seconds; wall += 1.0 / perSecond)
        measures += meter.shown(from + wall, position + wall * played, speed, r) ? 1 : 0;
    return measures;
}

} // namespace

class TestDecodePolicy : public QObject {
    Q_OBJECT

private slots:
    void choosesWhatToDecode_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("perSecond");
        QTest::addColumn<double>("capacity");
        QTest::addColumn<double>("keptUp");
        QTest::addColumn<Pictures>("expected");

        // 4K H.265 at 15/s whose full decode reached 54 pictures a second.
        QTest::newRow("4K, 1x") << 1.0 << 15.0 << 54.0 << 15.0 << Pictures::Every;
        QTest::newRow("4K, 2x: 30 needed") << 2.0 << 15.0 << 54.0 << 30.0 << Pictures::Every;
        QTest::newRow("4K, 4x: 60 needed") << 4.0 << 15.0 << 54.0 << 30.0 << Pictures::Keys;
        QTest::newRow("4K, 16x") << 16.0 << 15.0 << 54.0 << 30.0 << Pictures::Keys;
        // Light footage whose trial, slowed by the player's own start, gave
        // 380 a second: 16x shows every picture, not one per group.
        QTest::newRow("640x360, 16x: 400 needed, 380 estimated") << 16.0 << 25.0 << 380.0 << 25.0 << Pictures::Every;
        // 8x at 25/s needs 200 a second; 7.5x counts as keeping up.
        QTest::newRow("exactly 187.5 a second") << 8.0 << 25.0 << 187.5 << 25.0 << Pictures::Every;
        QTest::newRow("just short of 187.5 a second") << 8.0 << 25.0 << 187.0 << 25.0 << Pictures::Keys;
        QTest::newRow("slowest steps never skip") << 1.0 / 16 << 25.0 << 1.0 << 0.0 << Pictures::Every;
        QTest::newRow("a measured shortfall outweighs an old keeping up") << 8.0 << 25.0 << 150.0 << 400.0 << Pictures::Keys;
        // Nothing measured yet: 1x is taken as kept up with.
        QTest::newRow("fresh, 2x: tried") << 2.0 << 25.0 << 0.0 << 25.0 << Pictures::Every;
        QTest::newRow("fresh, 4x: tried") << 4.0 << 25.0 << 0.0 << 25.0 << Pictures::Every;
        QTest::newRow("fresh, 8x: keys") << 8.0 << 25.0 << 0.0 << 25.0 << Pictures::Keys;
        QTest::newRow("fresh, 16x: keys") << 16.0 << 25.0 << 0.0 << 25.0 << Pictures::Keys;
        QTest::newRow("kept up at 4x, 8x: tried") << 8.0 << 25.0 << 0.0 << 100.0 << Pictures::Every;
        QTest::newRow("kept up at 4x, 16x: keys") << 16.0 << 25.0 << 0.0 << 100.0 << Pictures::Keys;
        QTest::newRow("kept up at 8x, back at 4x") << 4.0 << 25.0 << 0.0 << 200.0 << Pictures::Every;
        QTest::newRow("no picture rate known") << 16.0 << 0.0 << 0.0 << 0.0 << Pictures::Every;
    }

    void choosesWhatToDecode()
    {
        QFETCH(double, speed);
        QFETCH(double, perSecond);
        QFETCH(double, capacity);
        QFETCH(double, keptUp);
        QFETCH(Pictures, expected);
        QCOMPARE(DecodePolicy::choose(speed, rates(perSecond, capacity, keptUp)), expected);
    }

    void namesMpvsSetting()
    {
        QCOMPARE(QString(DecodePolicy::skipFrame(Pictures::Every)), QString("default"));
        QCOMPARE(QString(DecodePolicy::skipFrame(Pictures::Keys)), QString("nonkey"));
    }

    void measuresAFullDecodeThatKeepsUp()
    {
        DecodeMeter meter;
        DecodePolicy::Rates r = rates(25, 0, 25);
        meter.restart(100);
        // 4x at 25/s: 100 pictures a second, the played time keeping pace.
        QCOMPARE(feed(meter, r, 4, 4, 100, 100, 3), 1);
        QCOMPARE(r.keptUp, 100.0);
        QCOMPARE(r.capacity, 0.0);
    }

    // 16x reached at just over 15x keeps up, as the top step's promise counts it;
    // a little less falls behind, and the keys are chosen.
    void keepingUpIsFifteenSixteenths_data()
    {
        QTest::addColumn<double>("played");
        QTest::addColumn<Pictures>("expected");
        QTest::newRow("16x") << 16.0 << Pictures::Every;
        QTest::newRow("15.1x") << 15.1 << Pictures::Every;
        QTest::newRow("14.7x") << 14.7 << Pictures::Keys;
    }

    void keepingUpIsFifteenSixteenths()
    {
        QFETCH(double, played);
        QFETCH(Pictures, expected);
        DecodeMeter meter;
        DecodePolicy::Rates r = rates(25, 0, 25);
        meter.restart(0);
        QCOMPARE(feed(meter, r, 16, played, 25 * played, 0, 2), 1);
        QCOMPARE(DecodePolicy::choose(16, r), expected);
    }

    void measuresAFullDecodeThatFallsBehind()
    {
        DecodeMeter meter;
        DecodePolicy::Rates r = rates(15, 0, 15);
        meter.restart(10);
        // 16x asked, 3.6x played: 54 pictures a second.
        QCOMPARE(feed(meter, r, 16, 3.6, 54, 10, 3), 1);
        QVERIFY2(qAbs(r.capacity - 54) < 1, qPrintable(QString::number(r.capacity)));
        QCOMPARE(r.keptUp, 15.0);
        QCOMPARE(DecodePolicy::choose(16, r), Pictures::Keys);
    }

    void leavesOutTheSettlingAfterARestart()
    {
        DecodeMeter meter;
        DecodePolicy::Rates r = rates(25, 0, 25);
        meter.restart(0);
        // A seek's burst lands 30 s on within the first moments...
        QCOMPARE(feed(meter, r, 4, 100, 100, 0, 0.2), 0);
        // ...and then the decode falls behind at 2x played of 4x.
        QCOMPARE(feed(meter, r, 4, 2, 50, 0.3, 2, 30), 1);
        QVERIFY2(qAbs(r.capacity - 50) < 1, qPrintable(QString::number(r.capacity)));
    }

    void startsAgainWhenThePositionGoesBack()
    {
        DecodeMeter meter;
        DecodePolicy::Rates r = rates(25, 0, 25);
        meter.restart(0);
        QCOMPARE(feed(meter, r, 4, 4, 100, 0.3, 0.5, 20), 0);
        // The playlist looped to the start of the recording: no measure
        // across the jump, then a whole span from the new position.
        QCOMPARE(feed(meter, r, 4, 4, 100, 0.81, 0.55, 0), 0);
        QCOMPARE(feed(meter, r, 4, 4, 100, 1.37, 0.2, 2.24), 1);
        QCOMPARE(r.keptUp, 100.0);
        QCOMPARE(r.capacity, 0.0);
    }

    void measuresOncePerRestart()
    {
        DecodeMeter meter;
        DecodePolicy::Rates r = rates(25, 0, 25);
        QCOMPARE(feed(meter, r, 2, 2, 50, 0, 2), 0); // never restarted
        meter.restart(0);
        QCOMPARE(feed(meter, r, 2, 2, 50, 0, 5), 1);
        QCOMPARE(r.keptUp, 50.0);
        meter.restart(10);
        QCOMPARE(feed(meter, r, 8, 8, 200, 10, 5, 20), 1);
        QCOMPARE(r.keptUp, 200.0);
    }

    void waitsForEnoughPictures()
    {
        DecodeMeter meter;
        DecodePolicy::Rates r = rates(25, 0, 25);
        meter.restart(0);
        // Two pictures a second: a span of 0.6 s holds too few to judge.
        QCOMPARE(feed(meter, r, 2, 0.5, 2, 0.3, 2.4), 0);
        QCOMPARE(feed(meter, r, 2, 0.5, 2, 3.2, 0.6, 1.45), 1);
        QCOMPARE(r.capacity, 12.5);
    }
};

QTEST_APPLESS_MAIN(TestDecodePolicy)
#include "tst_decode_policy.moc"
