// How footage time, stream time and the clock go together in recordings
// whose timestamps jump over what the recorder did not record.
#include "RecordedSpans.h"

#include <QtTest>

namespace {

using Jumps = std::vector<RecordedSpans::Jump>;

// A minute without a gap; 10 s, then 10 s more 10 minutes later; 4 s, 8 s
// from 100 s on and 6 s from 500 s on.
RecordedSpans layout(const QString &name)
{
    // A jump is a pair of stream times, where a span ends and where the next begins. Here the
    // spans are 0 to 10 and 610 to 620, so 620 s of stream hold 10 + 10 = 20 s of footage.
    if (name == "one gap")
        return RecordedSpans(620, Jumps{{10, 610}});
    // The second jump leaves from 108 in stream time, not from 12, the footage played by then: the
    // spans last 4, 108 - 100 = 8 and 506 - 500 = 6 s.
    if (name == "two gaps")
        return RecordedSpans(506, Jumps{{4, 100}, {108, 500}});
    // A jump back, as a clock set back makes, or one past the end, is none.
    if (name == "jumps that lead nowhere")
        return RecordedSpans(60, Jumps{{30, 20}, {40, 70}});
    // Reached by "no gap" and by every name not matched above, so a misspelt name in a table tests
    // a recording without gaps instead of failing.
    return RecordedSpans(60);
}

} // namespace

// Each test runs once per row of the table function named after it with _data. A row carries a
// layout's name, not the object, and the test builds its own RecordedSpans from it, so rows share
// no state.
class TestRecordedSpans : public QObject {
    Q_OBJECT

private slots:
    void lengths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("spans");
        QTest::addColumn<double>("footage");
        QTest::addColumn<double>("stream");
        QTest::newRow("no gap") << "no gap" << 1 << 60.0 << 60.0;
        QTest::newRow("one gap") << "one gap" << 2 << 20.0 << 620.0;
        QTest::newRow("two gaps") << "two gaps" << 3 << 18.0 << 506.0;
        // Both jumps are dropped, 30 to 20 for going back and 40 to 70 for passing the end at 60,
        // which leaves one span of the full length.
        QTest::newRow("jumps that lead nowhere") << "jumps that lead nowhere" << 1 << 60.0 << 60.0;
    }

    void lengths()
    {
        QFETCH(QString, name);
        QFETCH(int, spans);
        QFETCH(double, footage);
        QFETCH(double, stream);
        const RecordedSpans made = layout(name);
        QCOMPARE(int(made.spans().size()), spans);
        QCOMPARE(made.hasGaps(), spans > 1);
        QCOMPARE(made.footageLength(), footage);
        QCOMPARE(made.streamLength(), stream);
    }

    // Where a seek to a footage time goes in the stream.
    void streamAt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("footage");
        QTest::addColumn<double>("stream");
        QTest::newRow("no gap: its own time") << "no gap" << 3.5 << 3.5;
        QTest::newRow("no gap: before the start") << "no gap" << -1.0 << 0.0;
        QTest::newRow("no gap: past the end") << "no gap" << 99.0 << 60.0;
        QTest::newRow("one gap: the first span") << "one gap" << 4.0 << 4.0;
        // A footage time where two spans meet belongs to the later one: 10 gives 610, not 10, so a
        // seek there lands on recorded pictures beyond the gap.
        QTest::newRow("one gap: the end of the first span") << "one gap" << 10.0 << 610.0;
        QTest::newRow("one gap: into the second span") << "one gap" << 12.5 << 612.5;
        QTest::newRow("one gap: before the start") << "one gap" << -2.0 << 0.0;
        QTest::newRow("one gap: past the end") << "one gap" << 25.0 << 620.0;
        QTest::newRow("two gaps: the first span") << "two gaps" << 2.0 << 2.0;
        QTest::newRow("two gaps: the second span's start") << "two gaps" << 4.0 << 100.0;
        QTest::newRow("two gaps: into the second span") << "two gaps" << 7.0 << 103.0;
        QTest::newRow("two gaps: the third span's start") << "two gaps" << 12.0 << 500.0;
        // The first two spans hold 4 + 8 = 12 s, so 15.25 lies 3.25 s into the third, at 500 +
        // 3.25.
        QTest::newRow("two gaps: into the third span") << "two gaps" << 15.25 << 503.25;
        QTest::newRow("two gaps: past the end") << "two gaps" << 30.0 << 506.0;
    }

    void streamAt()
    {
        QFETCH(QString, name);
        QFETCH(double, footage);
        QFETCH(double, stream);
        // QCOMPARE allows doubles a relative error only, so rows expecting 0.0 need exactly zero.
        QCOMPARE(layout(name).streamAt(footage), stream);
    }

    // What the played time and the clock say at a place in the stream.
    void footageAndClockAt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("stream");
        QTest::addColumn<double>("footage");
        QTest::addColumn<double>("clock");
        QTest::newRow("no gap: its own time") << "no gap" << 3.5 << 3.5 << 3.5;
        QTest::newRow("no gap: before the start") << "no gap" << -1.0 << 0.0 << 0.0;
        QTest::newRow("no gap: past the end") << "no gap" << 70.0 << 60.0 << 60.0;
        QTest::newRow("one gap: the last picture before it") << "one gap" << 9.96 << 9.96 << 9.96;
        // Inside a gap the footage time stands still at the 10 s already played, while the clock
        // runs on with the stream.
        QTest::newRow("one gap: inside it") << "one gap" << 300.0 << 10.0 << 300.0;
        QTest::newRow("one gap: the first picture after it") << "one gap" << 610.0 << 10.0 << 610.0;
        QTest::newRow("one gap: after it") << "one gap" << 615.5 << 15.5 << 615.5;
        // Each value stops at its own end, footage at 20 and clock at 620.
        QTest::newRow("one gap: past the end") << "one gap" << 700.0 << 20.0 << 620.0;
        QTest::newRow("two gaps: the second span") << "two gaps" << 102.0 << 6.0 << 102.0;
        QTest::newRow("two gaps: inside the second gap") << "two gaps" << 499.0 << 12.0 << 499.0;
        QTest::newRow("two gaps: the third span") << "two gaps" << 505.0 << 17.0 << 505.0;
    }

    void footageAndClockAt()
    {
        QFETCH(QString, name);
        QFETCH(double, stream);
        QFETCH(double, footage);
        QFETCH(double, clock);
        const RecordedSpans made = layout(name);
        QCOMPARE(made.footageAt(stream), footage);
        QCOMPARE(made.clockAt(stream), clock);
    }
};

QTEST_APPLESS_MAIN(TestRecordedSpans)
#include "tst_recorded_spans.moc"
