// What the playback component reports of a file right after opening it,
// and how it refuses what it cannot play. No display needed.
#include "K5_PlaySDK.h"
#include "MediaProbe.h"
#include "StreamIndex.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const qint64 Origin = 1463061807; // the clock origin burned into the test recordings

// RECORDINGS_DIR must be a string literal, since the compiler joins it to "/" here. encodeName
// turns the path into the file system's own bytes, as the component takes a plain char pointer;
// the row with accents in its path depends on that.
QByteArray recording(const QString &name)
{
    return QFile::encodeName(QStringLiteral(RECORDINGS_DIR "/") + name);
}

} // namespace

// The tests share one port and run in the order they are declared. Each opens what it needs over
// whatever the one before left open, so none has to close the port afterwards. A new test must
// open its own file too, and must stand before portPoolRunsOut.
class TestPlaySdkProbe : public QObject {
    Q_OBJECT

    int32_t port = -1;

private slots:
    // Qt Test runs this once before the others. A failure here stops the run, so no test goes on
    // with port still at -1.
    void initTestCase()
    {
        port = K5_MP4Play_GetFreePort();
        QVERIFY(port >= 0);
    }

    // Lengths are whole seconds. QFETCH finds the columns by these names, so a column renamed here
    // must be renamed in opensRecordings as well.
    void opensRecordings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("origin");

        QTest::newRow("H.264 + AAC in MP4") << "hd.k5" << 6 << 1280 << 720 << Origin;
        QTest::newRow("MPEG-4 in Matroska, no audio") << "cif.k5" << 5 << 352 << 288 << Origin;
        // The size expected is the one shown, not the one stored: 720 * 16 / 15 = 768 wide, with
        // the height left at 576.
        QTest::newRow("anamorphic 720x576 at 16:15") << "anamorphic.k5" << 4 << 768 << 576 << Origin;
        // No creation_time: the file's modification time less its length.
        QTest::newRow("MPEG-TS without creation_time") << "noclock.k5" << 4 << 640 << 360 << Origin;
        QTest::newRow("spaces and accents in the path")
            << QStringLiteral("Caméra été/entrée n°1.k5") << 5 << 352 << 288 << Origin;
        // 25 * 3600 = 90000 seconds: a length beyond one day must not wrap round to a time of day.
        QTest::newRow("25 hours at one picture a second") << "day.k5" << 90000 << 160 << 90 << Origin;
        // Raw streams: the pictures counted at their rate.
        QTest::newRow("raw H.264, 300 pictures at 30/s") << "raw264.k5" << 10 << 640 << 360 << Origin;
        QTest::newRow("raw H.265, 300 pictures at 25/s") << "raw265.k5" << 12 << 640 << 360 << Origin;
        // 151 pictures at 25/s last 6.04 seconds, reported as 6; the cut picture still counts.
        QTest::newRow("raw H.264 cut inside its 151st picture") << "rawcut.k5" << 6 << 640 << 360 << Origin;
        QTest::newRow("raw H.265, 90 pictures at 30/s") << "raw265rate.k5" << 3 << 640 << 360 << Origin;
        // Its index lists 8 seconds; the file holds 3.96.
        QTest::newRow("MP4 cut short behind its index") << "cutindex.k5" << 4 << 640 << 360 << Origin;
        QTest::newRow("program stream, H.264 and G.711") << "ps264.k5" << 8 << 640 << 360 << Origin;
        QTest::newRow("program stream, H.265 and AAC") << "ps265.k5" << 8 << 640 << 360 << Origin;
    }

    // Nothing is played between the opening and the checks, so the played time must be 0 and the
    // clock must stand exactly at the file's origin. Each row opens over the file of the row
    // before.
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
        // Starting from -1 shows that the call wrote both values.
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

    // A good file is opened first, so that the checks after the refusal prove that the old file
    // was dropped. On a port that was empty from the start they would pass without proving
    // anything.
    void refusesBadInput()
    {
        QFETCH(QString, name);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);

        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 0);
        // The port is left closed...
        QCOMPARE(K5_MP4Play_GetFileTime(port), 0);
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), 0);
        int32_t w = -1, h = -1;
        // A refused call still has to write its outputs: both go from -1 to 0, so a caller never
        // reads a stale size.
        QCOMPARE(K5_MP4Play_GetPictureSize(port, &w, &h), 0);
        QCOMPARE(w, 0);
        QCOMPARE(h, 0);
        // ...and usable.
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("cif.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), 5);
    }

    // The index of a raw stream: its pictures, their rate, its keys.
    void indexesRawStreams_data()
    {
        // The rate is what the index must work out, and rateFromStream tells whether it was read
        // in the stream or is the fallback of 25/s. keyEvery is the distance between keys, counted
        // in pictures.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("h265");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("rateFromStream");
        QTest::addColumn<int>("keyEvery");
        QTest::newRow("H.264, 30/s in its VUI") << "raw264.k5" << false << 300 << 30.0 << true << 30;
        // The first picture of each H.265 group is shown after one it
        // skips: its key's first picture shown is still a multiple of 30.
        QTest::newRow("H.265, no timing: 25/s") << "raw265.k5" << true << 300 << 25.0 << false << 30;
        QTest::newRow("H.264 cut inside a picture") << "rawcut.k5" << false << 151 << 25.0 << true << 25;
        // Pictures before the first key are not shown, so not counted.
        QTest::newRow("H.264 starting inside a group") << "rawmid.k5" << false << 270 << 30.0 << true << 30;
        QTest::newRow("H.265, 30/s in its SPS's VUI") << "raw265rate.k5" << true << 90 << 30.0 << true << 30;
    }

    // Checks the totals first, then the place of each key, then the two lookups that a seek needs:
    // from a time to a picture, and from a picture to the key where decoding must begin.
    void indexesRawStreams()
    {
        QFETCH(QString, name);
        QFETCH(bool, h265);
        QFETCH(int, pictures);
        QFETCH(double, rate);
        QFETCH(bool, rateFromStream);
        QFETCH(int, keyEvery);
        StreamIndex index;
        QVERIFY(index.scan(recording(name).toStdString(), h265 ? StreamIndex::Codec::H265 : StreamIndex::Codec::H264));
        QCOMPARE(int(index.pictures()), pictures);
        // The rate is kept as a fraction; the cast comes before the division so that it isn't done
        // in whole numbers.
        QCOMPARE(double(index.rateNumerator()) / index.rateDenominator(), rate);
        QCOMPARE(index.rateFromStream(), rateFromStream);
        QCOMPARE(index.seconds(), pictures / rate);
        // The whole file is accounted for, including the bytes of a last picture that was cut.
        QCOMPARE(index.bytes(), QFileInfo(recording(name)).size());
        const auto &keys = index.keys();
        // The division rounds up, as a last group that is not full still has its key: 151 pictures
        // with a key every 25 give (151 + 24) / 25 = 7 keys, the last at picture 150.
        QCOMPARE(int(keys.size()), (pictures + keyEvery - 1) / keyEvery);
        for (size_t i = 0; i < keys.size(); ++i) {
            QCOMPARE(int(keys[i].picture), int(i) * keyEvery);
            QVERIFY(i == 0 || keys[i].offset > keys[i - 1].offset);
        }
        // Decoding starts at the file's start, or at the first key.
        if (name == "rawmid.k5") {
            StreamIndex whole;
            QVERIFY(whole.scan(recording("raw264.k5").toStdString(), StreamIndex::Codec::H264));
            // rawmid.k5 is compared as the tail of raw264.k5: adding the bytes it lacks to its
            // first key's offset must give the second key of the whole file. That skips one group
            // of 30, hence 270 pictures instead of 300.
            QCOMPARE(keys[0].offset + whole.bytes() - index.bytes(), whole.keys()[1].offset);
        } else {
            QCOMPARE(keys[0].offset, 0);
        }
        // Each picture is found after the key before it.
        QCOMPARE(int(index.pictureAt(-1)), 0);
        // Times outside the stream are held to its first and last pictures.
        QCOMPARE(int(index.pictureAt(1e9)), pictures - 1);
        // With a key every 30 pictures at 30/s this asks for 33 / 30 + 0.0005 = 1.1005 s and
        // expects picture 33. The half millisecond keeps a rounding error in the division from
        // landing on picture 32.
        QCOMPARE(int(index.pictureAt((keyEvery + 3) / rate + 0.0005)), keyEvery + 3);
        // The picture just before a key belongs to the previous key, and a key picture to itself.
        // Further on, with keys every 30, picture 65 goes back to the key at 60.
        QCOMPARE(int(index.keyFor(keyEvery - 1).picture), 0);
        QCOMPARE(int(index.keyFor(keyEvery).picture), keyEvery);
        QCOMPARE(int(index.keyFor(2 * keyEvery + 5).picture), 2 * keyEvery);
    }

    // A stream cut anywhere in the start code or parameter sets before a
    // key picture holds exactly the pictures before that key.
    void cutBeforeAKey_data()
    {
        // The file has ten keys, numbered from 0, so 1, 5 and 9 try an early one, a middle one and
        // the last. A cut 0 bytes past falls exactly on the key's offset; the others leave a few
        // stray bytes at the end.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("past");
        for (int key : {1, 5, 9})
            for (int past : {0, 1, 2, 3, 4, 6})
                QTest::addRow("key %d, %d bytes into it", key, past) << key << past;
    }

    // Takes the offset of a key from a scan of the whole file, copies the bytes up to there plus a
    // few more, and scans the copy.
    void cutBeforeAKey()
    {
        QFETCH(int, key);
        QFETCH(int, past);
        StreamIndex whole;
        QVERIFY(whole.scan(recording("raw264.k5").toStdString(), StreamIndex::Codec::H264));
        const StreamIndex::Key cutAt = whole.keys().at(size_t(key));
        QFile source(recording("raw264.k5"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile cut(folder.filePath("cut.264"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(source.read(cutAt.offset + past));
        // Closing writes out what QFile still buffers; the scan opens the file by its name and
        // would otherwise miss it.
        cut.close();

        StreamIndex index;
        QVERIFY(index.scan(cut.fileName().toStdString(), StreamIndex::Codec::H264));
        // For key 5 of raw264.k5, at picture 150, the copy must hold 150 pictures and 5 keys: the
        // stray bytes add no picture, yet they count in bytes().
        QCOMPARE(index.pictures(), cutAt.picture);
        QCOMPARE(int(index.keys().size()), key);
        QCOMPARE(index.bytes(), cutAt.offset + past);
    }

    void refusesWhatHoldsNoPicture_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the content holds zero bytes: without it, QByteArray would
        // stop at the first one and the row would be empty.
        QTest::newRow("start codes only") << QByteArray("\0\0\0\1\0\0\1\0\0\1", 10);
        QTest::newRow("a parameter set cut in its header") << QByteArray("\0\0\0\1", 4);
    }

    // The scan must return false both for a file without a picture and for a file that does not
    // exist.
    void refusesWhatHoldsNoPicture()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile file(folder.filePath("none.264"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        StreamIndex index;
        QVERIFY(!index.scan(file.fileName().toStdString(), StreamIndex::Codec::H264));
        QVERIFY(!index.scan(folder.filePath("absent.264").toStdString(), StreamIndex::Codec::H264));
    }

    // Program and transport streams seek to any picture, key or not: a seek
    // starts early enough to meet the key before its target. Other
    // containers seek to keys themselves.
    void seekPrerollCoversTheKeys_data()
    {
        // The bounds are in seconds. A range leaves room for a margin above the distance between
        // keys, while 0 to 0 demands exactly no preroll.
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("atLeast");
        QTest::addColumn<double>("atMost");
        QTest::newRow("program stream, H.264, a key a second") << "ps264.k5" << 1.0 << 2.0;
        QTest::newRow("program stream, H.265, a key a second") << "ps265.k5" << 1.0 << 2.0;
        // One key in four seconds: from the start.
        QTest::newRow("MPEG-TS with a single key") << "noclock.k5" << 3.9 << 30.0;
        QTest::newRow("MP4") << "hd.k5" << 0.0 << 0.0;
        QTest::newRow("raw H.264") << "raw264.k5" << 0.0 << 0.0;
    }

    void seekPrerollCoversTheKeys()
    {
        QFETCH(QString, name);
        QFETCH(double, atLeast);
        QFETCH(double, atMost);
        MediaInfo info;
        QVERIFY(MediaProbe::probe(recording(name).toStdString(), info));
        // The message gives the value found, which QVERIFY2 alone would not show.
        QVERIFY2(info.seekPreroll >= atLeast && info.seekPreroll <= atMost, qPrintable(QString::number(info.seekPreroll)));
    }

    void closeEmptiesThePort()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), 0);
        QCOMPARE(K5_MP4Play_GetPlayedOSDTime(port), 0);
        // Closing a port that is already empty is reported as a failure, not passed over.
        QCOMPARE(K5_MP4Play_CloseFile(port), 0);
    }

    // Each call must answer 0 for a port below the range or far above it, and the size must still
    // be cleared. A null path is refused in the same way on a valid port.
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

    // Normal speed has four steps on either side; the fifth call returns 0. The file is only
    // opened here, not played, so the steps have to work before any playback.
    void speedStepsStopAtTheEnds()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Fast(port), 0);
        // Opening a file brings the speed back to normal: four steps down remain.
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("cif.k5").constData()), 1);
        // Had the raised speed outlived the opening, eight steps down would be possible and the
        // fifth would succeed.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Slow(port), 1);
        QCOMPARE(K5_MP4Play_Slow(port), 0);
    }

    // Last: it uses up the process's ports.
    void portPoolRunsOut()
    {
        // Seeded with the port taken in initTestCase, so that handing that one out again is caught
        // too.
        QSet<int32_t> seen{port};
        for (;;) {
            const int32_t next = K5_MP4Play_GetFreePort();
            if (next < 0)
                break;
            // A failed check leaves the function, so a pool that repeats its ports cannot keep
            // this loop running.
            QVERIFY2(!seen.contains(next), "a port was handed out twice");
            seen.insert(next);
        }
        // The 16 include the test's own port.
        QVERIFY(seen.size() >= 16);
        QCOMPARE(K5_MP4Play_GetFreePort(), -1);
    }
};

// Runs with a QCoreApplication, which needs no display.
QTEST_GUILESS_MAIN(TestPlaySdkProbe)
#include "tst_playsdk_probe.moc"
