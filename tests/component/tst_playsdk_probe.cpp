// What the playback component reports of a file right after opening it,
// and how it refuses what it cannot play. No display needed.
#include "DecodeTrial.h"
#include "DhavFrames.h"
#include "GapFinder.h"
#include "K5_PlaySDK.h"
#include "KeyLocator.h"
#include "MediaProbe.h"
#include "RecorderExports.h"
#include "ReadCounter.h"
#include "RecorderHeaderStream.h"
#include "SeekCommand.h"
#include "StreamIndex.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <mpv/client.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <utime.h>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

namespace {

const qint64 Origin = 1463061807; // the clock origin burned into the test recordings

QByteArray recording(const QString &name)
{
    return QFile::encodeName(QStringLiteral(RECORDINGS_DIR "/") + name);
}

// The codec of the sound that mpv plays from the probed file, as the port
// gives it to mpv; empty until mpv has opened the sound.
QString mpvAudioCodec(mpv_handle *handle)
{
    char *name = mpv_get_property_string(handle, "audio-codec-name");
    const QString codec = QString::fromUtf8(name ? name : "");
    mpv_free(name);
    return codec;
}

// The probe reads no more than 16 MB, and finds one gap: the second span
// starting at `secondSpan` in the stream, `footage` seconds in all.
void opensWithinTheBound(const QString &path, double secondSpan, double footage)
{
    MediaInfo info;
    const qint64 before = bytesReadSoFar();
    QVERIFY(MediaProbe::probe(path.toStdString(), info));
    const qint64 read = bytesReadSoFar() - before;
    QVERIFY2(read <= 16 << 20, qPrintable(QString::number(read)));
    QCOMPARE(int(info.spans.spans().size()), 2);
    QVERIFY2(qAbs(info.spans.spans()[1].streamStart - secondSpan) < 0.001,
             qPrintable(QString::number(info.spans.spans()[1].streamStart)));
    QVERIFY2(qAbs(info.spans.footageLength() - footage) < 0.001, qPrintable(QString::number(info.spans.footageLength())));
}

// The process's local time zone, for as long as it is in scope.
class LocalZone {
public:
    explicit LocalZone(const char *zone) : before(qgetenv("TZ")), wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (wasSet)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    const QByteArray before;
    const bool wasSet;
};

// Where the first picture of a file lies in mpv's count, which starts at
// the file's start; -1 where libavformat cannot tell.
double firstPictureOffset(const QString &file)
{
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, file.toUtf8().constData(), nullptr, nullptr) != 0)
        return -1;
    double offset = -1;
    const int index = avformat_find_stream_info(input, nullptr) >= 0
                          ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    if (index >= 0) {
        const AVStream *video = input->streams[index];
        offset = video->start_time * av_q2d(video->time_base) - input->start_time / double(AV_TIME_BASE);
    }
    avformat_close_input(&input);
    return offset;
}

} // namespace

class TestPlaySdkProbe : public QObject {
    Q_OBJECT

    int32_t port = -1;
    QTemporaryDir made;

private slots:
    void initTestCase()
    {
        port = K5_MP4Play_GetFreePort();
        QVERIFY(port >= 0);
        // Two seconds, a key picture a second, for the clock's sources.
        QVERIFY(made.isValid());
        QVERIFY(RecorderExports::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-c:v", "libx264", "-preset",
                        "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", made.filePath("source.mp4")}));
        QVERIFY(RecorderExports::ffmpeg({"-i", made.filePath("source.mp4"), "-c", "copy", "-bsf:v", "h264_mp4toannexb,h264_metadata=aud=insert", "-f",
                        "h264", made.filePath("source.264")}));
        // Recorders' exports: numbered pictures, a key every two seconds.
        QVERIFY(RecorderExports::counterStream(made.filePath("counter.264"), 8, false));
        QVERIFY(RecorderExports::counterStream(made.filePath("counter.265"), 2, true));
        for (const char *law : {"alaw", "mulaw"}) {
            QVERIFY(RecorderExports::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2", "-c:a",
                                             QString("pcm_%1").arg(law), "-f", law, made.filePath(law)}));
        }
        QFile counter(made.filePath("counter.264"));
        QVERIFY(counter.open(QIODevice::ReadOnly));
        const QByteArray pictures = counter.readAll();
        const QDateTime start(QDate(2024, 3, 15), QTime(14, 5), Qt::UTC);
        const QByteArray whole = RecorderExports::dhav(pictures, start, 25, QSize(640, 360));
        const QMap<QString, QByteArray> dhavs{
            {"whole.dav", whole},
            {"cut.dav", RecorderExports::cutInside(whole, 140)},
            {"gap.dav", RecorderExports::dhav(pictures, start, 25, QSize(640, 360), false, 100, 600)},
        };
        for (auto dhav = dhavs.begin(); dhav != dhavs.end(); ++dhav) {
            QFile out(made.filePath(dhav.key()));
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(dhav.value()), qint64(dhav.value().size()));
        }
        QVERIFY(RecorderExports::cutAvi(made.filePath("counter.264"), made.filePath("cut.avi"), 150));
        // Pictures of about 40 KB, as a camera's under noise: a sample costs
        // about 100 KB, so a tight budget holds few of them.
        QVERIFY(RecorderExports::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=8,noise=alls=15:allf=t",
                                         "-c:v", "libx264", "-preset", "ultrafast", "-qp", "30", "-g", "50", "-pix_fmt",
                                         "yuv420p", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264",
                                         made.filePath("heavy.264")}));
        // A recorder's 1080p under noise, 6 MB a second: a second of it is
        // more than a third of what an open may read.
        QVERIFY(RecorderExports::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=2,noise=alls=12:allf=t",
                                         "-c:v", "libx264", "-preset", "ultrafast", "-qp", "29", "-g", "50", "-pix_fmt",
                                         "yuv420p", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264",
                                         made.filePath("heavy1080.264")}));
        QCOMPARE(QProcess::execute(MAKE_PROGRAM_STREAM, {"--gap", "100", "600", made.filePath("heavygap.ps"),
                                                         made.filePath("heavy.264"), "h264", "25"}),
                 0);
        QFile heavy(made.filePath("heavy.264"));
        QVERIFY(heavy.open(QIODevice::ReadOnly));
        {
            // 32 s, twice what an open may read, the gap halfway.
            const QByteArray eight = heavy.readAll();
            QFile longer(made.filePath("heavylong.264"));
            QVERIFY(longer.open(QIODevice::WriteOnly));
            for (int i = 0; i < 4; ++i)
                QCOMPARE(longer.write(eight), qint64(eight.size()));
            QFile longerDhav(made.filePath("heavylonggap.dav"));
            QVERIFY(longerDhav.open(QIODevice::WriteOnly));
            const QByteArray frames =
                RecorderExports::dhav(eight + eight + eight + eight, start, 25, QSize(640, 360), false, 400, 600);
            QCOMPARE(longerDhav.write(frames), qint64(frames.size()));
            QVERIFY(heavy.seek(0));
        }
        QCOMPARE(QProcess::execute(MAKE_PROGRAM_STREAM, {"--gap", "400", "600", made.filePath("heavylonggap.ps"),
                                                         made.filePath("heavylong.264"), "h264", "25"}),
                 0);
        QVERIFY(RecorderExports::ffmpeg({"-copyts", "-i", made.filePath("heavylonggap.ps"), "-c", "copy", "-f", "mpegts",
                                         made.filePath("heavylonggap.ts")}));
        QFile heavyDhav(made.filePath("heavygap.dav"));
        QVERIFY(heavyDhav.open(QIODevice::WriteOnly));
        const QByteArray heavyGap = RecorderExports::dhav(heavy.readAll(), start, 25, QSize(640, 360), false, 100, 600);
        QCOMPARE(heavyDhav.write(heavyGap), qint64(heavyGap.size()));
        heavyDhav.close();
        for (const QString &gap : {QString(), QString("600")}) {
            const QStringList arguments{made.filePath(gap.isEmpty() ? "whole.ps" : "gap.ps"), made.filePath("counter.264"),
                                        "h264", "25"};
            QCOMPARE(QProcess::execute(MAKE_PROGRAM_STREAM,
                                       gap.isEmpty() ? arguments : QStringList{"--gap", "100", gap} + arguments),
                     0);
        }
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
        // Raw streams: the pictures counted at their rate.
        QTest::newRow("raw H.264, 300 pictures at 30/s") << "raw264.k5" << 10 << 640 << 360 << Origin;
        QTest::newRow("raw H.265, 300 pictures at 25/s") << "raw265.k5" << 12 << 640 << 360 << Origin;
        QTest::newRow("raw H.264 cut inside its 151st picture") << "rawcut.k5" << 6 << 640 << 360 << Origin;
        QTest::newRow("raw H.265, 90 pictures at 30/s") << "raw265rate.k5" << 3 << 640 << 360 << Origin;
        // Its index lists 8 seconds; the file holds 3.96.
        QTest::newRow("MP4 cut short behind its index") << "cutindex.k5" << 4 << 640 << 360 << Origin;
        QTest::newRow("program stream, H.264 and G.711") << "ps264.k5" << 8 << 640 << 360 << Origin;
        QTest::newRow("program stream, H.265 and AAC") << "ps265.k5" << 8 << 640 << 360 << Origin;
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

    // The clock's origin from the best source the file has; each file
    // carries the lesser sources too, with other dates. Recorders' dates
    // are read as local time, here Paris's.
    void takesTheClockFromTheBestSource_data()
    {
        QTest::addColumn<QString>("kind");             // the container, or "dhav"
        QTest::addColumn<QString>("streamStart");      // the recorder's wall time of the first picture; empty for none
        QTest::addColumn<QByteArray>("containerDate"); // as the container holds it; empty for none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // UTC

        const QString noStart;
        const QByteArray noDate;
        QTest::newRow("the stream's dates") << "dhav" << "2024-03-15 14:05:00" << noDate << "ch01_20230102030405.dav"
                                            << "2024-03-15T13:05:00Z";
        QTest::newRow("the stream's dates in summer time")
            << "dhav" << "2024-07-15 14:05:00" << noDate << "ch01_20230102030405.dav" << "2024-07-15T12:05:00Z";
        // Timestamps from 2024 on: the stream's dates, before the container's.
        QTest::newRow("a start that can only be a date") << "mkv" << "2024-03-15 14:05:00"
                                                         << QByteArray("2023-01-02T03:04:05Z")
                                                         << "ch01_20230102030405.mkv" << "2024-03-15T13:05:00Z";
        QTest::newRow("MP4's date, UTC") << "mp4" << noStart << QByteArray("2024-03-15T14:05:00Z")
                                         << "ch01_20230102030405.mp4" << "2024-03-15T14:05:00Z";
        QTest::newRow("Matroska's date, UTC") << "mkv" << noStart << QByteArray("2024-03-15T14:05:00Z")
                                              << "ch01_20230102030405.mkv" << "2024-03-15T14:05:00Z";
        QTest::newRow("AVI's date, local") << "avi" << noStart << QByteArray("Fri Mar 15 14:05:00 2024\n\0", 26)
                                           << "ch01_20230102030405.avi" << "2024-03-15T13:05:00Z";
        QTest::newRow("AVI's date, year first") << "avi" << noStart << QByteArray("2024/03/15 14:05:00\n\0", 21)
                                                << "ch01_20230102030405.avi" << "2024-03-15T13:05:00Z";
        QTest::newRow("a container date before 1990 gives way to the name")
            << "mp4" << noStart << QByteArray("1985-01-01T00:00:00Z") << "ch01_20240315140500.mp4"
            << "2024-03-15T13:05:00Z";
        QTest::newRow("the name's date, local") << "ts" << noStart << noDate
                                                << "192.168.1.64_01_20240315140500_20240315141000.k5"
                                                << "2024-03-15T13:05:00Z";
        QTest::newRow("the name's date in summer time")
            << "ts" << noStart << noDate << "2024-07-15 14.05.00.k5" << "2024-07-15T12:05:00Z";
        // Two seconds long.
        QTest::newRow("modification time less the length") << "ts" << noStart << noDate << "parking.k5"
                                                             << "2022-06-01T10:00:00Z";
    }

    void takesTheClockFromTheBestSource()
    {
        QFETCH(QString, kind);
        QFETCH(QString, streamStart);
        QFETCH(QByteArray, containerDate);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const LocalZone paris("Europe/Paris");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(name);
        // The fields alone: which zone they stand for is what is tested.
        QDateTime wallStart = QDateTime::fromString(streamStart, "yyyy-MM-dd hh:mm:ss");
        wallStart.setTimeSpec(Qt::UTC);
        QCOMPARE(wallStart.isValid(), !streamStart.isEmpty());

        if (kind == "dhav") {
            QFile source(made.filePath("source.264"));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.write(RecorderExports::dhav(source.readAll(), wallStart, 25, QSize(160, 90))) > 0);
        } else {
            QStringList arguments{"-i", made.filePath("source.mp4"), "-c", "copy"};
            // Timestamps from 1970 by the recorder's wall time, as a
            // recorder's own format counts them.
            if (wallStart.isValid())
                arguments << "-output_ts_offset" << QString::number(wallStart.toSecsSinceEpoch());
            if (!containerDate.isEmpty() && kind != "avi")
                arguments << "-metadata" << "creation_time=" + QString::fromLatin1(containerDate);
            arguments << "-f" << (kind == "mkv" ? "matroska" : kind == "ts" ? "mpegts" : kind) << path;
            QVERIFY(RecorderExports::ffmpeg(arguments));
            if (kind == "avi")
                QVERIFY(RecorderExports::putAviDate(path, containerDate));
        }
        // Last written two seconds after the start that this source gives.
        const utimbuf written{1654077602, 1654077602}; // 2022-06-01 10:00:02 UTC
        QCOMPARE(utime(QFile::encodeName(path).constData(), &written), 0);

        QCOMPARE(K5_MP4Play_OpenFile(port, QFile::encodeName(path).constData()), 1);
        const QDateTime clock = QDateTime::fromSecsSinceEpoch(K5_MP4Play_GetPlayedOSDTime(port), Qt::UTC);
        QCOMPARE(clock.toString(Qt::ISODate), expected);
        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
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

    // The index of a raw stream: its pictures, their rate, its keys.
    void indexesRawStreams_data()
    {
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
        QCOMPARE(double(index.rateNumerator()) / index.rateDenominator(), rate);
        QCOMPARE(index.rateFromStream(), rateFromStream);
        QCOMPARE(index.seconds(), pictures / rate);
        QCOMPARE(index.bytes(), QFileInfo(recording(name)).size());
        const auto &keys = index.keys();
        QCOMPARE(int(keys.size()), (pictures + keyEvery - 1) / keyEvery);
        for (size_t i = 0; i < keys.size(); ++i) {
            QCOMPARE(int(keys[i].picture), int(i) * keyEvery);
            QVERIFY(i == 0 || keys[i].offset > keys[i - 1].offset);
        }
        // Decoding starts at the file's start, or at the first key.
        if (name == "rawmid.k5") {
            StreamIndex whole;
            QVERIFY(whole.scan(recording("raw264.k5").toStdString(), StreamIndex::Codec::H264));
            QCOMPARE(keys[0].offset + whole.bytes() - index.bytes(), whole.keys()[1].offset);
        } else {
            QCOMPARE(keys[0].offset, 0);
        }
        // Each picture is found after the key before it.
        QCOMPARE(int(index.pictureAt(-1)), 0);
        QCOMPARE(int(index.pictureAt(1e9)), pictures - 1);
        QCOMPARE(int(index.pictureAt((keyEvery + 3) / rate + 0.0005)), keyEvery + 3);
        QCOMPARE(int(index.keyFor(keyEvery - 1).picture), 0);
        QCOMPARE(int(index.keyFor(keyEvery).picture), keyEvery);
        QCOMPARE(int(index.keyFor(2 * keyEvery + 5).picture), 2 * keyEvery);
    }

    // A stream cut anywhere in the start code or parameter sets before a
    // key picture holds exactly the pictures before that key.
    void cutBeforeAKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("past");
        for (int key : {1, 5, 9})
            for (int past : {0, 1, 2, 3, 4, 6})
                QTest::addRow("key %d, %d bytes into it", key, past) << key << past;
    }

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
        cut.close();

        StreamIndex index;
        QVERIFY(index.scan(cut.fileName().toStdString(), StreamIndex::Codec::H264));
        QCOMPARE(index.pictures(), cutAt.picture);
        QCOMPARE(int(index.keys().size()), key);
        QCOMPARE(index.bytes(), cutAt.offset + past);
    }

    void refusesWhatHoldsNoPicture_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("start codes only") << QByteArray("\0\0\0\1\0\0\1\0\0\1", 10);
        QTest::newRow("a parameter set cut in its header") << QByteArray("\0\0\0\1", 4);
    }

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
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("atLeast");
        QTest::addColumn<double>("atMost");
        QTest::newRow("program stream, H.264, a key a second") << "ps264.k5" << 1.0 << 2.0;
        QTest::newRow("program stream, H.265, a key a second") << "ps265.k5" << 1.0 << 2.0;
        // One key in four seconds: from the start.
        QTest::newRow("MPEG-TS with a single key") << "noclock.k5" << 3.9 << 30.0;
        // Two seconds between keys.
        QTest::newRow("AVI cut without its index") << "made:cut.avi" << 2.0 << 4.0;
        QTest::newRow("MP4") << "hd.k5" << 0.0 << 0.0;
        QTest::newRow("raw H.264") << "raw264.k5" << 0.0 << 0.0;
    }

    void seekPrerollCoversTheKeys()
    {
        QFETCH(QString, name);
        QFETCH(double, atLeast);
        QFETCH(double, atMost);
        MediaInfo info;
        const QString path = name.startsWith("made:") ? made.filePath(name.mid(5)) : QString::fromUtf8(recording(name));
        QVERIFY(MediaProbe::probe(path.toStdString(), info));
        // Left to the first play, where there is anything to look for.
        QCOMPARE(info.seekPrerollPending, atMost > 0);
        QCOMPARE(info.seekPreroll, 0.0);
        const double preroll = MediaProbe::lookSeekPreroll(path.toStdString());
        QVERIFY2(preroll >= atLeast && preroll <= atMost, qPrintable(QString::number(preroll)));
    }

    // The last two key pictures of recordings with sound, from an index
    // where the file has one, else from its packets read back from the end,
    // further back where the last 12 s hold one key only; as mpv counts
    // time, from the start of the file, which the sound may begin.
    void lastKeysOfRecordings_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("keyEvery"); // pictures, at 25 a second
        QTest::addColumn<int>("bPictures"); // at most, in a row
        QTest::addColumn<double>("beforeLast");
        QTest::addColumn<double>("last");
        QTest::newRow("MP4, its index") << "mp4" << "aac" << 9 << 50 << 0 << 6.0 << 8.0;
        QTest::newRow("MPEG-TS") << "mpegts" << "aac" << 9 << 50 << 0 << 6.0 << 8.0;
        // Its last picture comes without a time.
        QTest::newRow("program stream") << "mpeg" << "mp2" << 9 << 50 << 0 << 6.0 << 8.0;
        QTest::newRow("program stream, B-pictures") << "mpeg" << "mp2" << 9 << 50 << 3 << 6.0 << 8.0;
        QTest::newRow("Matroska, no index read") << "matroska" << "aac" << 9 << 50 << 0 << 6.0 << 8.0;
        QTest::newRow("MPEG-TS, 25-s keys, read back further") << "mpegts" << "aac" << 70 << 625 << 0 << 25.0 << 50.0;
        QTest::newRow("one key") << "mp4" << "aac" << 4 << 1000 << 0 << -1.0 << 0.0;
        QTest::newRow("MPEG-TS, one key") << "mpegts" << "aac" << 30 << 1000 << 0 << -1.0 << 0.0;
    }

    void lastKeysOfRecordings()
    {
        QFETCH(QString, format);
        QFETCH(QString, sound);
        QFETCH(int, seconds);
        QFETCH(int, keyEvery);
        QFETCH(int, bPictures);
        QFETCH(double, beforeLast);
        QFETCH(double, last);
        const QString file =
            made.filePath(QString("keys-%1-%2-%3-%4").arg(format).arg(seconds).arg(keyEvery).arg(bPictures));
        QVERIFY(RecorderExports::ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=size=160x90:rate=25:duration=%1").arg(seconds),
                                         "-f", "lavfi", "-i", QString("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds),
                                         "-c:v", "libx264", "-preset", "ultrafast", "-bf", QString::number(bPictures), "-sc_threshold", "0", "-g",
                                         QString::number(keyEvery), "-pix_fmt", "yuv420p", "-c:a", sound, "-f", format, file}));
        MediaInfo info;
        QVERIFY(MediaProbe::probe(file.toStdString(), info));
        QVERIFY(info.audioCodec != 0);
        const double offset = firstPictureOffset(file);
        QVERIFY(offset >= 0 && offset < 0.5);
        if (beforeLast >= 0)
            beforeLast += offset;
        last += offset;

        KeyLocator keys;
        const KeyLocator::LastKeys found = keys.lastKeys(file.toStdString(), info);
        QVERIFY2(std::abs(found.beforeLast - beforeLast) < 0.01 && std::abs(found.last - last) < 0.01,
                 qPrintable(QString("%1 and %2, not %3 and %4").arg(found.beforeLast).arg(found.last).arg(beforeLast).arg(last)));
        // The index read for the last keys also places the next key.
        QCOMPARE(keys.keyAfter(file.toStdString(), info, 0.5) > 0, keyEvery < 25 * seconds);
    }

    // Where the sound goes on for a second or more after the pictures, the
    // end of the last picture, in mpv's count; nowhere else, and not where
    // the container's own timestamps do not give the video's length.
    void picturesEndWhereTheSoundOutlastsThem_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("sound"); // empty: none
        QTest::addColumn<double>("pictureSeconds");
        QTest::addColumn<double>("soundSeconds");
        QTest::addColumn<double>("end"); // -1: none
        QTest::newRow("MP4") << "mp4" << "aac" << 4.0 << 6.0 << 4.0;
        QTest::newRow("MPEG-TS") << "mpegts" << "aac" << 4.0 << 6.0 << 4.0;
        QTest::newRow("program stream") << "mpeg" << "mp2" << 4.0 << 6.0 << 4.0;
        // An MP4's index gives the end exactly; a transport stream's is
        // estimated, and given only where the sound goes on for a second.
        QTest::newRow("MP4, the same lengths") << "mp4" << "aac" << 4.0 << 4.0 << 4.0;
        QTest::newRow("MP4, half a second of sound more") << "mp4" << "aac" << 4.0 << 4.5 << 4.0;
        QTest::newRow("MPEG-TS, the same lengths") << "mpegts" << "aac" << 4.0 << 4.0 << -1.0;
        QTest::newRow("MPEG-TS, half a second of sound more") << "mpegts" << "aac" << 4.0 << 4.5 << -1.0;
        QTest::newRow("no sound") << "mp4" << "" << 4.0 << 0.0 << -1.0;
        QTest::newRow("Matroska") << "matroska" << "aac" << 4.0 << 6.0 << -1.0;
    }

    void picturesEndWhereTheSoundOutlastsThem()
    {
        QFETCH(QString, format);
        QFETCH(QString, sound);
        QFETCH(double, pictureSeconds);
        QFETCH(double, soundSeconds);
        QFETCH(double, end);
        const QString file = made.filePath(QString("outlast-%1-%2-%3").arg(format).arg(pictureSeconds).arg(soundSeconds));
        QStringList arguments{"-f", "lavfi", "-i", QString("testsrc2=size=160x90:rate=25:duration=%1").arg(pictureSeconds)};
        if (!sound.isEmpty())
            arguments << "-f" << "lavfi" << "-i" << QString("sine=frequency=440:sample_rate=8000:duration=%1").arg(soundSeconds)
                      << "-c:a" << sound;
        arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-f" << format << file;
        QVERIFY(RecorderExports::ffmpeg(arguments));
        MediaInfo info;
        QVERIFY(MediaProbe::probe(file.toStdString(), info));
        if (end < 0) {
            QCOMPARE(info.picturesEnd, -1.0);
            return;
        }
        const double offset = firstPictureOffset(file);
        QVERIFY(offset >= 0 && offset < 0.5);
        QVERIFY2(std::abs(info.picturesEnd - (offset + end)) < 0.02,
                 qPrintable(QString("%1, not %2").arg(info.picturesEnd).arg(offset + end)));
    }

    // Transport and program streams and frame-dated recordings allow breaks
    // in their clock, which mpv then looks for between pictures far apart;
    // other containers and raw streams do not.
    void clockMayJumpWhereTheContainerAllowsBreaks_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("mayJump");
        QTest::newRow("MPEG-TS") << "mpegts" << true;
        QTest::newRow("program stream") << "mpeg" << true;
        QTest::newRow("frame-dated") << "dhav" << true;
        QTest::newRow("MP4") << "mp4" << false;
        QTest::newRow("Matroska") << "matroska" << false;
        QTest::newRow("raw H.264") << "h264" << false;
    }

    void clockMayJumpWhereTheContainerAllowsBreaks()
    {
        QFETCH(QString, format);
        QFETCH(bool, mayJump);
        // libavformat writes no frame-dated files: that one is made by hand.
        const QString file = format == "dhav" ? made.filePath("whole.dav") : made.filePath("jump." + format);
        if (format != "dhav")
            QVERIFY(RecorderExports::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=3", "-c:v",
                                             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", format, file}));
        MediaInfo info;
        QVERIFY(MediaProbe::probe(file.toStdString(), info));
        QCOMPARE(info.clockMayJump, mayJump);
    }

    // The trial decode gives a rate wherever pictures decode, in a
    // container or raw, and none where they do not or when it is called off.
    void trialDecodeGivesARate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("rate");
        QTest::newRow("MP4") << "counter.k5" << true << true;
        QTest::newRow("4K H.265") << "uhd.k5" << true << true;
        QTest::newRow("raw H.265") << "raw265.k5" << true << true;
        QTest::newRow("two seconds") << "short.k5" << true << true;
        QTest::newRow("called off") << "counter.k5" << false << false;
        QTest::newRow("no picture") << "empty.k5" << true << false;
        QTest::newRow("no file") << "absent.k5" << true << false;
    }

    void trialDecodeGivesARate()
    {
        QFETCH(QString, name);
        QFETCH(bool, wanted);
        QFETCH(bool, rate);
        const double perSecond =
            DecodeTrial::picturesPerSecond(recording(name).toStdString(), 0.3, 60, [wanted] { return wanted; });
        QVERIFY2(rate ? perSecond > 0 : perSecond == 0, qPrintable(QString::number(perSecond)));
    }

    // Recorders' exports whose containers tell their length wrongly: a
    // frame-dated recording, whose dates count whole seconds; an AVI cut
    // short, whose header names all it was to hold.
    void lengthOfExports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        QTest::newRow("frame-dated, 8 s") << "whole.dav" << 8;
        QTest::newRow("frame-dated, cut inside picture 140") << "cut.dav" << 6;
        // 4 s, then 4 s more 10 minutes later: the footage only.
        QTest::newRow("frame-dated, with a 10-min gap") << "gap.dav" << 8;
        QTest::newRow("program stream with a 10-min gap") << "gap.ps" << 8;
        QTest::newRow("AVI cut after 150 pictures") << "cut.avi" << 6;
        // A whole AVI, whose index lists every picture.
        QTest::newRow("an AVI whole") << "source.avi" << 2;
    }

    void lengthOfExports()
    {
        QFETCH(QString, name);
        QFETCH(int, length);
        if (name == "source.avi")
            QVERIFY(RecorderExports::ffmpeg({"-i", made.filePath("source.mp4"), "-c", "copy", made.filePath(name)}));
        QCOMPARE(K5_MP4Play_OpenFile(port, QFile::encodeName(made.filePath(name)).constData()), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), length);
        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
    }

    // Where the footage lies in recordings whose times jump 10 minutes
    // after 4 s, read whole, and read in samples halved until their bytes
    // are few; the second span starts exactly at the first picture after
    // the jump, and the first ends a picture after its last. Where the
    // budget holds fewer samples than asked for, as with heavy pictures,
    // those it holds are spread over the whole file.
    void findsGapsWithBoundedReads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("readThrough");
        QTest::addColumn<int>("samples");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QVector<double>>("starts"); // in the stream, of each span
        QTest::addColumn<double>("footage");
        const QVector<double> one{0.0};
        const QVector<double> two{0.0, 604.0};
        const qint64 ample = 16 << 20;
        for (const qint64 readThrough : {qint64(1) << 20, qint64(2048)}) {
            const QString how = readThrough > 4096 ? "read whole" : "halved";
            QTest::addRow("frame-dated with a gap, %s", qPrintable(how)) << "gap.dav" << readThrough << 8 << ample << two << 8.0;
            QTest::addRow("program stream with a gap, %s", qPrintable(how)) << "gap.ps" << readThrough << 8 << ample << two << 8.0;
            QTest::addRow("frame-dated without a gap, %s", qPrintable(how)) << "whole.dav" << readThrough << 8 << ample << one << 8.0;
            QTest::addRow("program stream without a gap, %s", qPrintable(how)) << "whole.ps" << readThrough << 8 << ample << one << 8.0;
        }
        // The file is 8 MB, the gap halfway; a sample of it costs about
        // 100 KB, 140 KB where the frames are found by reading on. Taken in
        // order, the samples the program stream's budget holds would not
        // reach the gap; the frame-dated search needs a second of pictures
        // before the jump on top of its samples.
        QTest::newRow("frame-dated with a gap, budget for a few samples")
            << "heavygap.dav" << qint64(1 << 20) << 64 << qint64(10 << 20) << two << 8.0;
        QTest::newRow("program stream with a gap, budget for a few samples")
            << "heavygap.ps" << qint64(512 << 10) << 64 << qint64(3 << 20) << two << 8.0;
    }

    void findsGapsWithBoundedReads()
    {
        QFETCH(QString, name);
        QFETCH(qint64, readThrough);
        QFETCH(int, samples);
        QFETCH(qint64, budget);
        QFETCH(QVector<double>, starts);
        QFETCH(double, footage);
        MediaInfo info;
        const std::string path = made.filePath(name).toStdString();
        QVERIFY(MediaProbe::probe(path, info));
        AVFormatContext *input = nullptr;
        QCOMPARE(avformat_open_input(&input, path.c_str(), nullptr, nullptr), 0);
        std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> closing(&input, avformat_close_input);
        QVERIFY(avformat_find_stream_info(input, nullptr) >= 0);
        GapFinder::Limits limits;
        limits.readThrough = readThrough;
        limits.samples = samples;
        limits.budget = budget;
        const RecordedSpans found = GapFinder::find(input, 0, QFileInfo(made.filePath(name)).size(),
                                                    info.spans.streamLength(), limits);
        QCOMPARE(int(found.spans().size()), starts.size());
        for (int i = 0; i < starts.size(); ++i)
            QVERIFY2(qAbs(found.spans()[size_t(i)].streamStart - starts[i]) < 0.001,
                     qPrintable(QString::number(found.spans()[size_t(i)].streamStart)));
        QVERIFY2(qAbs(found.footageLength() - footage) < 0.001, qPrintable(QString::number(found.footageLength())));
        // The probe finds the same within its own limits.
        QCOMPARE(info.spans.spans().size(), found.spans().size());
    }

    // An open reads no more than 16 MB from recordings of 24 to 64 s that
    // hold more, the probe and the search for gaps together, and the search
    // still finds the gap, wherever it lies.
    void openReadsABoundedAmount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source"); // for a frame-dated file made here: its pictures, so many times
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("gapAt");      // in pictures
        QTest::addColumn<double>("secondSpan");
        QTest::addColumn<double>("footage");
        QTest::newRow("program stream") << "heavylonggap.ps" << "" << 0 << 400 << 616.0 << 32.0;
        QTest::newRow("MPEG-TS") << "heavylonggap.ts" << "" << 0 << 400 << 616.0 << 32.0;
        QTest::newRow("frame-dated") << "heavylonggap.dav" << "" << 0 << 400 << 616.0 << 32.0;
        QTest::newRow("frame-dated, 24 s, gap after 1 s") << "longgap24-1.dav" << "heavy.264" << 3 << 25 << 601.0 << 24.0;
        QTest::newRow("frame-dated, 24 s, gap after 22 s")
            << "longgap24-22.dav" << "heavy.264" << 3 << 550 << 622.0 << 24.0;
        QTest::newRow("frame-dated, 64 s, gap after 3 s") << "longgap64-3.dav" << "heavy.264" << 8 << 75 << 603.0 << 64.0;
        QTest::newRow("frame-dated, 64 s, gap after 60 s")
            << "longgap64-60.dav" << "heavy.264" << 8 << 1500 << 660.0 << 64.0;
        // The demuxer times the first picture after the gap, at 608.44 s
        // on the recorder's clock, at its second: the footage before ends
        // at 8.44 s, the one after runs 8 s from 608 s.
        QTest::newRow("frame-dated 1080p, 6 MB a second, 16 s, gap inside a second")
            << "gap1080.dav" << "heavy1080.264" << 8 << 211 << 608.0 << 16.44;
    }

    void openReadsABoundedAmount()
    {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(int, copies);
        QFETCH(int, gapAt);
        QFETCH(double, secondSpan);
        QFETCH(double, footage);
        const QString path = made.filePath(name);
        if (copies > 0) {
            QFile heavy(made.filePath(source));
            QVERIFY(heavy.open(QIODevice::ReadOnly));
            const QByteArray once = heavy.readAll();
            QByteArray pictures;
            for (int i = 0; i < copies; ++i)
                pictures += once;
            const QByteArray frames = RecorderExports::dhav(pictures, QDateTime(QDate(2024, 3, 15), QTime(14, 5), Qt::UTC), 25,
                                                            QSize(640, 360), false, gapAt, 600);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(frames), qint64(frames.size()));
        }
        QVERIFY(QFileInfo(path).size() > 20 << 20);
        opensWithinTheBound(path, secondSpan, footage);
        if (copies > 0)
            QFile::remove(path);
    }

    // A frame-dated recording's pictures, read where they lie, have the
    // times libavformat's demuxer gives them when it reads the file from
    // its start: the first picture of each second at that second, the
    // next ones by their counts, which wrap. The search for gaps and the
    // length keep to those times.
    void frameDatedTimesAreTheDemuxers_data()
    {
        QTest::addColumn<int>("copies");     // of the 8-s numbered stream
        QTest::addColumn<int>("startMs");    // the recorder's clock at the first picture, past 14:05:00
        QTest::addColumn<int>("gapAt");      // in pictures; -1 for none
        QTest::addColumn<bool>("withSound");
        QTest::addColumn<int>("cutInside");  // the file ends in the middle of this picture; -1 for whole
        QTest::newRow("whole") << 1 << 0 << -1 << false << -1;
        QTest::newRow("a start inside a second") << 1 << 520 << -1 << false << -1;
        QTest::newRow("a gap inside a second") << 4 << 0 << 423 << false << -1;
        QTest::newRow("sound before every picture, a gap") << 4 << 520 << 311 << true << -1;
        QTest::newRow("counts that wrap") << 9 << 520 << -1 << false << -1;
        QTest::newRow("cut inside a picture, with sound") << 2 << 0 << -1 << true << 337;
    }

    void frameDatedTimesAreTheDemuxers()
    {
        QFETCH(int, copies);
        QFETCH(int, startMs);
        QFETCH(int, gapAt);
        QFETCH(bool, withSound);
        QFETCH(int, cutInside);
        QFile counter(made.filePath("counter.264"));
        QVERIFY(counter.open(QIODevice::ReadOnly));
        const QByteArray eight = counter.readAll();
        QByteArray pictures;
        for (int i = 0; i < copies; ++i)
            pictures += eight;
        const QDateTime start = QDateTime(QDate(2024, 3, 15), QTime(14, 5), Qt::UTC).addMSecs(startMs);
        QByteArray bytes = RecorderExports::dhav(pictures, start, 25, QSize(640, 360), false, gapAt, 600, withSound);
        if (cutInside >= 0)
            bytes = RecorderExports::cutInside(bytes, cutInside * (withSound ? 2 : 1) + (withSound ? 1 : 0));
        const QString path = made.filePath("times.dav");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(bytes), qint64(bytes.size()));
        }
        const DhavFrames::Read read = [&bytes](int64_t offset, uint8_t *into, size_t size) {
            if (offset < 0 || offset + int64_t(size) > bytes.size())
                return false;
            std::memcpy(into, bytes.constData() + offset, size);
            return true;
        };

        // The demuxer, from the start.
        AVFormatContext *input = nullptr;
        QCOMPARE(avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr), 0);
        std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> closing(&input, avformat_close_input);
        QVERIFY(avformat_find_stream_info(input, nullptr) >= 0);
        AVPacket *packet = av_packet_alloc();
        std::unique_ptr<AVPacket *, void (*)(AVPacket **)> freeing(&packet, av_packet_free);
        QVector<int64_t> times, places, keys;
        int sounds = 0;
        int64_t jumpTo = -1;
        double jumped = 0;
        while (av_read_frame(input, packet) >= 0) {
            const bool picture = input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            const int64_t pts = packet->pts, pos = packet->pos;
            const bool key = packet->flags & AV_PKT_FLAG_KEY;
            av_packet_unref(packet);
            if (!picture) {
                ++sounds;
                continue;
            }
            int64_t milliseconds = -1;
            QVERIFY2(DhavFrames::pictureTime(read, pos, 25, milliseconds),
                     qPrintable(QString("picture at byte %1").arg(pos)));
            QVERIFY2(milliseconds == pts,
                     qPrintable(QString("picture %1: %2 ms, the demuxer's %3").arg(times.size()).arg(milliseconds).arg(pts)));
            if (!times.isEmpty() && pts - times.back() > 10000) {
                jumpTo = pts;
                jumped = (pts - (times.back() + 40)) / 1000.0;
            }
            times << pts;
            places << pos;
            if (key)
                keys << pts;
        }
        const int whole = cutInside >= 0 ? cutInside : copies * 200;
        QVERIFY2(times.size() >= whole, qPrintable(QString::number(times.size())));
        QCOMPARE(sounds > 0, withSound);
        QCOMPARE(jumpTo >= 0, gapAt >= 0);
        const int64_t last = times[whole - 1];
        int64_t lastTime = -1;
        QVERIFY(DhavFrames::lastPictureTime(read, bytes.size(), 25, 8 << 20, lastTime));
        QCOMPARE(lastTime, last);

        // The key a snapshot decodes from: before every picture of the
        // second before the wanted picture's, as late as the keys allow.
        for (const int picture : {0, whole / 3, whole / 2 + 7, whole - 1}) {
            const int64_t second = times[picture] / 1000 - 1;
            DhavFrames::Frame key;
            QVERIFY2(DhavFrames::keyBefore(read, bytes.size(), second, key), qPrintable(QString::number(picture)));
            QCOMPARE(int(key.type), 0xfd);
            const int keyPicture = places.indexOf(key.start);
            QVERIFY(keyPicture >= 0 && keyPicture <= picture);
            QVERIFY(DhavFrames::second(key.date) < second || keyPicture == 0);
            // The latest frame dated before that second is at most two
            // seconds before the picture, and keys are 50 pictures apart.
            QVERIFY2(picture - keyPicture <= 100,
                     qPrintable(QString("key %1 pictures before").arg(picture - keyPicture)));
        }

        // The probe's length and spans, in the time mpv counts from the
        // file's start.
        MediaInfo info;
        QVERIFY(MediaProbe::probe(path.toStdString(), info));
        const double first = double(input->start_time) / AV_TIME_BASE;
        const double footage = (last + 40) / 1000.0 - first - jumped;
        QVERIFY2(qAbs(info.spans.footageLength() - footage) < 0.001,
                 qPrintable(QString("%1 s, the demuxer's %2 s").arg(info.spans.footageLength()).arg(footage)));
        QCOMPARE(int(info.spans.spans().size()), gapAt >= 0 ? 2 : 1);
        if (gapAt >= 0)
            QVERIFY(qAbs(info.spans.spans()[1].streamStart - (jumpTo / 1000.0 - first)) < 0.001);

        // The keys a turn to key pictures seeks, as mpv counts time.
        KeyLocator locator;
        for (const int picture : {0, 13, whole / 3, whole / 2 + 7, whole - 60}) {
            const double seconds = times[picture] / 1000.0 - first;
            double expected = -1;
            for (const int64_t key : keys) {
                const double at = key / 1000.0 - first;
                if (at > seconds + 0.001) {
                    expected = at <= seconds + KeyLocator::Farthest ? at : -1;
                    break;
                }
            }
            const double found = locator.keyAfter(path.toStdString(), info, seconds);
            QVERIFY2(qAbs(found - expected) < 0.0005,
                     qPrintable(QString("after %1 s: %2, the demuxer's %3").arg(seconds).arg(found).arg(expected)));
        }
        // A cut key is not a whole key.
        QVector<int64_t> wholeKeys;
        for (const int64_t key : keys) {
            if (key <= last)
                wholeKeys << key;
        }
        const KeyLocator::LastKeys lastKeys = locator.lastKeys(path.toStdString(), info);
        QVERIFY(wholeKeys.size() >= 2);
        QCOMPARE(qRound64(lastKeys.last * 1000), wholeKeys.back() - qRound64(first * 1000));
        QCOMPARE(qRound64(lastKeys.beforeLast * 1000), wholeKeys[wholeKeys.size() - 2] - qRound64(first * 1000));
        QFile::remove(path);
    }

    // A recorder that makes its files full-size beforehand leaves zeros
    // after the last frame when the power goes: the recording's length and
    // gaps are still those of its footage, read within the same bound, and
    // zeros inside the footage (pages never written) do not cut it short.
    void zerosAfterTheFootage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("holeAt");    // bytes into the footage; -1 for none
        QTest::addColumn<qint64>("holeBytes");
        QTest::addColumn<bool>("inserted");    // the hole comes between the footage's bytes, or over some
        QTest::addColumn<qint64>("fileBytes"); // with the zeros after; 0 for 20 MB after the footage
        QTest::newRow("program stream") << "heavylonggap.ps" << qint64(-1) << qint64(0) << false << qint64(0);
        QTest::newRow("MPEG-TS") << "heavylonggap.ts" << qint64(-1) << qint64(0) << false << qint64(0);
        QTest::newRow("frame-dated") << "heavylonggap.dav" << qint64(-1) << qint64(0) << false << qint64(0);
        // The middle of the file falls in the hole.
        QTest::newRow("MPEG-TS, 40 MB between a third and the rest")
            << "heavylonggap.ts" << qint64(11 << 20) << qint64(40 << 20) << true << qint64(0);
        // The halving meets the block on its way down from a file of
        // 544 MB, and the footage after it is short beside the zeros.
        QTest::newRow("MPEG-TS, 16 KB never written at 17 MB")
            << "heavylonggap.ts" << qint64((17 << 20) - (16 << 10)) << qint64(16 << 10) << false << qint64(544) * (1 << 20);
    }

    void zerosAfterTheFootage()
    {
        QFETCH(QString, name);
        QFETCH(qint64, holeAt);
        QFETCH(qint64, holeBytes);
        QFETCH(bool, inserted);
        QFETCH(qint64, fileBytes);
        QFile footage(made.filePath(name));
        QVERIFY(footage.open(QIODevice::ReadOnly));
        QByteArray bytes = footage.readAll();
        const QString path = made.filePath("padded-" + name);
        {
            QFile padded(path);
            QVERIFY(padded.open(QIODevice::WriteOnly));
            if (holeAt >= 0 && !inserted)
                bytes.replace(int(holeAt), int(holeBytes), QByteArray(int(holeBytes), '\0'));
            const int cut = holeAt >= 0 && inserted ? int(holeAt) : bytes.size();
            QCOMPARE(padded.write(bytes.left(cut)), qint64(cut));
            if (cut < bytes.size()) {
                QVERIFY(padded.resize(cut + holeBytes));
                QVERIFY(padded.seek(padded.size()));
                QCOMPARE(padded.write(bytes.mid(cut)), qint64(bytes.size() - cut));
            }
            QVERIFY(padded.resize(fileBytes > 0 ? fileBytes : padded.size() + (20 << 20)));
        }
        opensWithinTheBound(path, 616, 32);
        QFile::remove(path);
    }

    // Frame-dated recordings of heavy pictures keep the time of their first
    // picture, their gap and their length: the probe reads enough pictures
    // for H.264's timing, a frame read after the probe's last, earlier in
    // the same second, is not taken for a count that wrapped (65.5 s on),
    // and the last second is read whole (4.2 MB at 167 KB a picture).
    void heavyFrameDatedKeepTheirTimes_data()
    {
        QTest::addColumn<int>("qp");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("gapAt");          // a whole second's first picture
        QTest::addColumn<double>("footageShort"); // at most, in seconds
        QTest::newRow("58 KB a picture") << 28 << 150 << 100 << 0.0;
        QTest::newRow("94 KB a picture") << 24 << 150 << 100 << 0.0;
        QTest::newRow("167 KB a picture") << 16 << 75 << 25 << 0.0;
        // 6 MB a second: the probe ends inside the first.
        QTest::newRow("240 KB a picture, read through") << 8 << 50 << 25 << 0.0;
        // The samples leave too little of the budget for the second before
        // the jump: the jump is kept as read, the footage before it ending
        // up to a second early.
        QTest::newRow("240 KB a picture, sampled") << 8 << 75 << 25 << 1.0;
    }

    void heavyFrameDatedKeepTheirTimes()
    {
        QFETCH(int, qp);
        QFETCH(int, pictures);
        QFETCH(int, gapAt);
        QFETCH(double, footageShort);
        const QString stream = made.filePath(QString("qp%1.264").arg(qp));
        QVERIFY(RecorderExports::ffmpeg(
            {"-f", "lavfi", "-i", QString("testsrc2=size=640x360:rate=25,noise=alls=15:allf=t"), "-frames:v",
             QString::number(pictures), "-c:v", "libx264", "-preset", "ultrafast", "-qp", QString::number(qp), "-g", "50",
             "-pix_fmt", "yuv420p", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", stream}));
        QFile in(stream);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QDateTime start(QDate(2024, 3, 15), QTime(14, 5), Qt::UTC);
        const QByteArray frames = RecorderExports::dhav(in.readAll(), start, 25, QSize(640, 360), false, gapAt, 600);
        const QString path = made.filePath(QString("qp%1.dav").arg(qp));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(frames), qint64(frames.size()));
        out.close();

        MediaInfo info;
        QVERIFY(MediaProbe::probe(path.toStdString(), info));
        QCOMPARE(info.clockOrigin, start.toSecsSinceEpoch());
        QCOMPARE(int(info.spans.spans().size()), 2);
        QVERIFY2(qAbs(info.spans.spans()[1].streamStart - (gapAt / 25.0 + 600)) < 0.001,
                 qPrintable(QString::number(info.spans.spans()[1].streamStart)));
        const double footage = info.spans.footageLength();
        QVERIFY2(footage < pictures / 25.0 + 0.001 && footage > pictures / 25.0 - footageShort - 0.001,
                 qPrintable(QString::number(footage)));
    }

    // Program streams whose stream map names G.711 sound, from recorders
    // that write the header libavformat knows them by, and from others.
    void playsG711NamedInTheStreamMap_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("law");
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("codec");
        QTest::newRow("H.264 and A-law") << "h264" << "alaw" << false << int(AV_CODEC_ID_PCM_ALAW);
        QTest::newRow("H.265 and µ-law") << "h265" << "mulaw" << false << int(AV_CODEC_ID_PCM_MULAW);
        QTest::newRow("H.264 and A-law behind the header") << "h264" << "alaw" << true << int(AV_CODEC_ID_PCM_ALAW);
        QTest::newRow("H.265 and µ-law behind the header") << "h265" << "mulaw" << true << int(AV_CODEC_ID_PCM_MULAW);
    }

    void playsG711NamedInTheStreamMap()
    {
        QFETCH(QString, video);
        QFETCH(QString, law);
        QFETCH(bool, header);
        QFETCH(int, codec);
        const QString path = made.filePath(QString("%1-%2-%3.ps").arg(video, law).arg(header));
        QStringList arguments{path, made.filePath(video == "h264" ? "counter.264" : "counter.265"), video, "25",
                              made.filePath(law), law};
        if (header)
            arguments << "header";
        QCOMPARE(QProcess::execute(MAKE_PROGRAM_STREAM, arguments), 0);

        MediaInfo info;
        QVERIFY(MediaProbe::probe(path.toStdString(), info));
        QCOMPARE(info.audioCodec, codec);
        QCOMPARE(info.addRecorderHeader, !header);

        // mpv, given the file as the port gives it, decodes that sound.
        std::unique_ptr<mpv_handle, void (*)(mpv_handle *)> handle(mpv_create(), mpv_terminate_destroy);
        QVERIFY(handle);
        for (const char *option : {"config=no", "vo=null", "ao=null", "pause=yes"}) {
            const QByteArray pair(option);
            const int equals = pair.indexOf('=');
            QCOMPARE(mpv_set_option_string(handle.get(), pair.left(equals).constData(), pair.mid(equals + 1).constData()), 0);
        }
        QCOMPARE(mpv_initialize(handle.get()), 0);
        QCOMPARE(RecorderHeaderStream::install(handle.get()), true);
        const std::string source = SeekCommand::source(path.toStdString(), info);
        const char *load[] = {"loadfile", source.c_str(), nullptr};
        QCOMPARE(mpv_command(handle.get(), load), 0);
        const QString expected = codec == AV_CODEC_ID_PCM_ALAW ? "pcm_alaw" : "pcm_mulaw";
        QTRY_COMPARE_WITH_TIMEOUT(mpvAudioCodec(handle.get()), expected, 10000);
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
