// The recording's start read out of its file's name, in the forms recorders
// and their export tools write, and the numbers that only look like dates.
#include "ClockFromName.h"

#include <QtTest>

namespace {

// Any later year is taken for a wrong clock.
const int LatestYear = 2030;

} // namespace

// Qt Test runs readsTheStart once for each row of readsTheStart_data, pairing the two by the _data
// suffix, so a new form of name needs only a new row.
class TestClockFromName : public QObject {
    Q_OBJECT

private slots:
    void readsTheStart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty when the name gives no start

        QTest::newRow("fourteen digits") << "20240315140500.mp4" << "2024-03-15 14:05:00";
        // Seventeen digits are a start with three of milliseconds, which the expected text leaves
        // out because std::tm holds whole seconds.
        QTest::newRow("with milliseconds") << "20240315140500123.mp4" << "2024-03-15 14:05:00";
        QTest::newRow("date and time apart") << "20240315_140500.mp4" << "2024-03-15 14:05:00";
        QTest::newRow("ISO's basic form") << "20240315T140500.mkv" << "2024-03-15 14:05:00";
        QTest::newRow("dashes") << "2024-03-15_14-05-00.mp4" << "2024-03-15 14:05:00";
        QTest::newRow("a space and dots") << "2024-03-15 14.05.00.avi" << "2024-03-15 14:05:00";
        QTest::newRow("after a channel") << "ch01_20240315140500.mp4" << "2024-03-15 14:05:00";
        // Two valid times stand in this name, and the first one, the start, must win.
        QTest::newRow("after an address and a channel, before the end")
            << "192.168.1.64_01_20240315140500_20240315141000.mp4" << "2024-03-15 14:05:00";
        QTest::newRow("start and end, dashed") << "cam2_2024-03-15_14-05-00_2024-03-15_14-10-00.dav"
                                               << "2024-03-15 14:05:00";
        // The serial number is itself fourteen digits long, but reads as year 9876, month 54. The
        // search must go on past it to the real start.
        QTest::newRow("after a serial number") << "SN98765432109876_20240315140500.mp4" << "2024-03-15 14:05:00";
        // The folder's digits are a valid date and come first, so this row fails if the whole path
        // is searched.
        QTest::newRow("a folder's date is not the file's") << "/records/20230101000000/cam_20240315140500.mp4"
                                                           << "2024-03-15 14:05:00";
        QTest::newRow("leap day") << "20240229120000.mp4" << "2024-02-29 12:00:00";
        // This row and the next hold both limits as inclusive; the rows for 1989 and 2031 below
        // lie just outside them.
        QTest::newRow("last second of the latest year") << "20301231235959.mp4" << "2030-12-31 23:59:59";
        QTest::newRow("first second of 1990") << "19900101000000.mp4" << "1990-01-01 00:00:00";

        QTest::newRow("serial number, no valid date") << "12345678901234.mp4" << "";
        QTest::newRow("an address alone") << "192.168.1.64.mp4" << "";
        QTest::newRow("an address and a channel") << "192.168.1.64_01.mp4" << "";
        QTest::newRow("month 13") << "20241315140500.mp4" << "";
        QTest::newRow("hour 25") << "20240315250500.mp4" << "";
        QTest::newRow("minute 60") << "20240315146000.mp4" << "";
        QTest::newRow("second 60") << "20240315140560.mp4" << "";
        QTest::newRow("day 0") << "20240300140500.mp4" << "";
        QTest::newRow("30 February") << "20240230120000.mp4" << "";
        QTest::newRow("29 February of a common year") << "20230229120000.mp4" << "";
        QTest::newRow("31 April") << "20240431120000.mp4" << "";
        QTest::newRow("before 1990") << "19891231235959.mp4" << "";
        QTest::newRow("after the latest year") << "20310101000000.mp4" << "";
        QTest::newRow("a date without a time") << "2024-03-15.mp4" << "";
        QTest::newRow("no seconds") << "202403151405.mp4" << "";
        // The first fourteen digits would make a valid start, but a run of sixteen is neither
        // fourteen nor seventeen long.
        QTest::newRow("sixteen digits") << "2024031514050012.mp4" << "";
        // Without the leading 1 this is a valid start, so the digit before a match counts as well
        // as those after it.
        QTest::newRow("inside a longer number") << "120240315140500.mp4" << "";
        QTest::newRow("time separators mixed") << "2024-03-15_14.05-00.mp4" << "";
        QTest::newRow("date separators mixed") << "2024-03.15_14-05-00.mp4" << "";
        QTest::newRow("a dashed date run into the time") << "2024-03-15140500.mp4" << "";
        QTest::newRow("no digits") << "parking.k5" << "";
    }

    void readsTheStart()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        std::tm wall{};
        const bool found = ClockFromName::find(path.toStdString(), LatestYear, wall);
        // tm_year counts from 1900 and tm_mon from 0, so March 2024 is held as 124 and 2. When
        // nothing is found wall is not read, and the null string compares equal to the row's empty
        // one.
        const QString read = found ? QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", wall.tm_year + 1900,
                                                       wall.tm_mon + 1, wall.tm_mday, wall.tm_hour, wall.tm_min,
                                                       wall.tm_sec)
                                   : QString();
        QCOMPARE(read, expected);
    }
};

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestClockFromName)
#include "tst_clock_from_name.moc"
