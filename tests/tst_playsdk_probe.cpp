// What the playback component reports of a file right after opening it,
// and how it refuses what it cannot play. No display needed.
#include "K5_PlaySDK.h"

#include <QFileInfo>
#include <QtTest>

namespace {

const qint64 Origin = 1463061807; // the clock origin burned into the test recordings

QByteArray recording(const QString &name)
{
    return QFile::encodeName(QStringLiteral(RECORDINGS_DIR "/") + name);
}

} // namespace

class TestPlaySdkProbe : public QObject {
    Q_OBJECT

    int32_t port = -1;

private slots:
    void initTestCase()
    {
        port = K5_MP4Play_GetFreePort();
        QVERIFY(port >= 0);
    }

    void opensRecordings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("origin");

        QTest::newRow("H.264 + AAC in MP4") << "hd.k5" << 6 << 1280 << 720 << Origin;
        QTest::newRow("MPEG-4 in Matroska, no audio") << "cif.k5" << 5 << 352 << 288 << Origin;
        QTest::newRow("anamorphic 720x576 at 16:15") << "anamorphic.k5" << 4 << 768 << 576 << Origin;
        // No creation_time: the file's modification time less its length.
        QTest::newRow("MPEG-TS without creation_time") << "noclock.k5" << 4 << 640 << 360 << Origin;
        QTest::newRow("spaces and accents in the path")
            << QStringLiteral("Caméra été/entrée n°1.k5") << 5 << 352 << 288 << Origin;
        QTest::newRow("25 hours at one picture a second") << "day.k5" << 90000 << 160 << 90 << Origin;
    }

    void opensRecordings()
    {
        QFETCH(QString, name);
        QFETCH(int, length);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, origin);

        const QByteArray path = recording(name);
        QCOMPARE(K5_MP4Play_OpenFile(port, path.constData()), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), length);
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), 0);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), origin);
        int32_t w = -1, h = -1;
        QCOMPARE(K5_MP4Play_GetPictureSize(port, &w, &h), 1);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty file") << "empty.k5";
        QTest::newRow("truncated file") << "truncated.k5";
        QTest::newRow("text file") << "x.k5";
        QTest::newRow("directory") << "d.k5";
        QTest::newRow("missing file") << "nothing-here.k5";
    }

    void refusesBadInput()
    {
        QFETCH(QString, name);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);

        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 0);
        // The port is left closed...
        QCOMPARE(K5_MP4Play_GetFileTime(port), 0);
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), 0);
        int32_t w = -1, h = -1;
        QCOMPARE(K5_MP4Play_GetPictureSize(port, &w, &h), 0);
        QCOMPARE(w, 0);
        QCOMPARE(h, 0);
        // ...and usable.
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("cif.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), 5);
    }

    void closeEmptiesThePort()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), 0);
        QCOMPARE(K5_MP4Play_GetPlayedOSDTime(port), 0);
        QCOMPARE(K5_MP4Play_CloseFile(port), 0);
    }

    void callsOnUnknownPortsFail()
    {
        for (int32_t bad : {-1, 9999}) {
            QCOMPARE(K5_MP4Play_OpenFile(bad, recording("hd.k5").constData()), 0);
            QCOMPARE(K5_MP4Play_Play(bad, 0), 0);
            QCOMPARE(K5_MP4Play_GetFileTime(bad), 0);
            int32_t w = -1, h = -1;
            QCOMPARE(K5_MP4Play_GetPictureSize(bad, &w, &h), 0);
            QCOMPARE(w, 0);
            QCOMPARE(h, 0);
        }
        QCOMPARE(K5_MP4Play_OpenFile(port, nullptr), 0);
    }

    void speedStepsStopAtTheEnds()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Fast(port), 0);
        // Opening a file brings the speed back to normal: four steps down remain.
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("cif.k5").constData()), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Slow(port), 1);
        QCOMPARE(K5_MP4Play_Slow(port), 0);
    }

    // Last: it uses up the process's ports.
    void portPoolRunsOut()
    {
        QSet<int32_t> seen{port};
        for (;;) {
            const int32_t next = K5_MP4Play_GetFreePort();
            if (next < 0)
                break;
            QVERIFY2(!seen.contains(next), "a port was handed out twice");
            seen.insert(next);
        }
        QVERIFY(seen.size() >= 16);
        QCOMPARE(K5_MP4Play_GetFreePort(), -1);
    }
};

QTEST_GUILESS_MAIN(TestPlaySdkProbe)
#include "tst_playsdk_probe.moc"
