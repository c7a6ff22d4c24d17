// The playback component playing real recordings, into real X windows.
#include "K5_PlaySDK.h"
#include "RecorderExports.h"
#include "PictureSnapshot.h"
#include "RendererProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

namespace {

const qint64 Origin = 1463061807;

QByteArray recording(const QString &name)
{
    return QFile::encodeName(QStringLiteral(RECORDINGS_DIR "/") + name);
}

// What the display callback saw, and the JPEG it was asked to write.
struct CallbackProbe {
    std::mutex mutex;
    int calls = 0;
    int32_t values[8] = {};
    QThread *thread = nullptr;
    QByteArray jpegPath;         // written from inside the callback when set
    int jpegResult = -1;
    bool staleToken = false;     // pass a token that names no current picture
};
CallbackProbe probe;

void recordingCallback(int32_t port, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                       int32_t a6, int32_t a7, int32_t a8)
{
    std::lock_guard<std::mutex> lock(probe.mutex);
    ++probe.calls;
    const int32_t values[8] = {port, a2, a3, a4, a5, a6, a7, a8};
    std::copy(values, values + 8, probe.values);
    probe.thread = QThread::currentThread();
    if (!probe.jpegPath.isEmpty() && probe.jpegResult != 1) {
        const int32_t token = probe.staleToken ? a3 + 1000 : a3;
        probe.jpegResult = K5_MP4Play_ConvertToJpgFileEx(a2, token, a4, a5, a6, a7, a8,
                                                         probe.jpegPath.constData());
    }
}

void resetProbe(const QByteArray &jpegPath = QByteArray(), bool staleToken = false)
{
    std::lock_guard<std::mutex> lock(probe.mutex);
    probe.calls = 0;
    probe.thread = nullptr;
    probe.jpegPath = jpegPath;
    probe.jpegResult = -1;
    probe.staleToken = staleToken;
}

int probeCalls()
{
    std::lock_guard<std::mutex> lock(probe.mutex);
    return probe.calls;
}

int probeJpegResult()
{
    std::lock_guard<std::mutex> lock(probe.mutex);
    return probe.jpegResult;
}

// A callback that takes its time, to see whether its removal waits for it.
struct SlowCallback {
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<bool> removesItself{false};
    std::atomic<bool> closesItsPort{false};
};
SlowCallback slow;

void slowCallback(int32_t port, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    ++slow.running;
    if (slow.removesItself)
        K5_MP4Play_SetDisplayCallBack(port, nullptr);
    if (slow.closesItsPort)
        K5_MP4Play_CloseFile(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ++slow.calls;
    --slow.running;
}

// Snapshots written from inside the callback, each with the values and the
// clock the callback had for it.
struct SnapshotProbe {
    struct Shot {
        QString file;
        int32_t milliseconds;
        int32_t clock;
    };
    std::mutex mutex;
    QString folder;
    int wanted = 0;
    int refused = 0;
    QVector<Shot> shots;
};
SnapshotProbe snapshots;

// The callback writes the next `wanted` pictures it hears into `folder`.
void expectSnapshots(const QString &folder, int wanted)
{
    std::lock_guard<std::mutex> lock(snapshots.mutex);
    snapshots.folder = folder;
    snapshots.wanted = wanted;
    snapshots.refused = 0;
    snapshots.shots.clear();
}

void snapshotCallback(int32_t port, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                      int32_t a7, int32_t a8)
{
    std::lock_guard<std::mutex> lock(snapshots.mutex);
    if (snapshots.shots.size() >= snapshots.wanted)
        return;
    const int32_t clock = K5_MP4Play_GetPlayedOSDTime(port);
    const QString file = QDir(snapshots.folder).filePath(QString("%1.jpg").arg(snapshots.shots.size()));
    if (K5_MP4Play_ConvertToJpgFileEx(a2, a3, a4, a5, a6, a7, a8, QFile::encodeName(file).constData()))
        snapshots.shots.append({file, a6, clock});
    else
        ++snapshots.refused;
}

// The times of the pictures the display callback heard.
struct TimesProbe {
    std::mutex mutex;
    QVector<int32_t> milliseconds;
    QVector<qint64> heardAt; // wall milliseconds on `clock`
    QElapsedTimer clock;
};
TimesProbe times;

void timesCallback(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t a6, int32_t, int32_t)
{
    std::lock_guard<std::mutex> lock(times.mutex);
    times.milliseconds.append(a6);
    times.heardAt.append(times.clock.elapsed());
}

int timesHeard()
{
    std::lock_guard<std::mutex> lock(times.mutex);
    return times.milliseconds.size();
}

// Seeks the paused port to `target` (ms) and waits until the picture
// there is announced: the played time is the target at once, before the
// picture on screen is that of the target.
bool seekPausedTo(int32_t port, int target, int rate)
{
    {
        std::lock_guard<std::mutex> lock(times.mutex);
        times.milliseconds.clear();
    }
    if (K5_MP4Play_SetDisplayCallBack(port, timesCallback) != 1 || K5_MP4Play_SetPlayedTimeEx(port, target) != 1)
        return false;
    const bool there = QTest::qWaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(times.mutex);
            return !times.milliseconds.isEmpty() && std::abs(times.milliseconds.last() - target) < 1000 / rate;
        },
        10000);
    return K5_MP4Play_SetDisplayCallBack(port, nullptr) == 1 && there;
}

int snapshotsWritten()
{
    std::lock_guard<std::mutex> lock(snapshots.mutex);
    return snapshots.shots.size();
}

// The picture number that counter.k5 shows in blocks across its top half;
// -1 when a block is neither clearly white nor clearly dark.
int pictureNumber(const QImage &image)
{
    int number = 0;
    for (int bit = 0; bit < 10; ++bit) {
        const int level = qGray(image.pixel(int((bit + 0.5) * image.width() / 10), image.height() / 4));
        if (level > 90 && level < 170)
            return -1;
        number = number * 2 + (level >= 170 ? 1 : 0);
    }
    return number;
}

QColor colourAt(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x * (image.width() - 1)), int(y * (image.height() - 1)));
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60
           && std::abs(a.blue() - b.blue()) < 60;
}

// A full decode's rate held for a port, as if its trial had measured it:
// this machine may decode every test recording in full at 16 times,
// and key pictures would then never be chosen. The port keeps a
// recording kind's rate until a file of another kind is opened, so one
// is opened on either side.
// An environment variable set for one test.
class HeldVariable {
public:
    HeldVariable(const char *name, const QByteArray &value) : name(name) { qputenv(name, value); }
    ~HeldVariable() { qunsetenv(name); }
    HeldVariable(const HeldVariable &) = delete;
    HeldVariable &operator=(const HeldVariable &) = delete;

private:
    const char *name;
};

class HeldDecodeRate {
public:
    HeldDecodeRate(int32_t port, const char *perSecond) : port(port)
    {
        qputenv("K5_PLAYSDK_DECODE_RATE", perSecond);
        forget();
    }
    ~HeldDecodeRate()
    {
        qunsetenv("K5_PLAYSDK_DECODE_RATE");
        forget();
    }

private:
    void forget()
    {
        K5_MP4Play_OpenFile(port, recording("cif.k5").constData());
        K5_MP4Play_CloseFile(port);
    }
    int32_t port;
};

} // namespace

class TestPlaySdk : public QObject {
    Q_OBJECT

    int32_t port = -1;
    int32_t second = -1;
    std::unique_ptr<QWidget> window;
    // Recorders' exports that ffmpeg does not write, made for these tests.
    QTemporaryDir exports;

    // "made:" names one of those exports.
    QByteArray source(const QString &name) const
    {
        return name.startsWith("made:") ? QFile::encodeName(exports.filePath(name.mid(5))) : recording(name);
    }

    // Played time once it has passed `atLeast`, waiting up to `ms`.
    int32_t waitForPlayed(int32_t port, int32_t atLeast, int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (K5_MP4Play_GetPlayedTime(port) < atLeast && clock.elapsed() < ms)
            QTest::qWait(20);
        return K5_MP4Play_GetPlayedTime(port);
    }

    // raw264.k5 250 times: 2500 s of raw H.264, too long to be read at
    // open. Its pictures are numbered again in each copy.
    static bool writeLongRawStream(const QString &path)
    {
        QFile source(QString::fromLocal8Bit(recording("raw264.k5")));
        QFile out(path);
        if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        const QByteArray once = source.readAll();
        for (int i = 0; i < 250; ++i) {
            if (out.write(once) != once.size())
                return false;
        }
        return true;
    }

    QImage lastGrab;

    QImage grabWindow()
    {
        lastGrab = window->screen()->grabWindow(window->winId()).toImage();
        return lastGrab;
    }

    // True once three grabs in a row pass the check: a new file briefly
    // shows the previous picture, then black, before its own.
    bool windowSettlesOn(const std::function<bool(const QImage &)> &check, int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        int inARow = 0;
        while (clock.elapsed() < ms) {
            inARow = check(grabWindow()) ? inARow + 1 : 0;
            if (inARow == 3)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    bool showsQuadrants(const QColor &topLeft, const QColor &topRight,
                        const QColor &bottomLeft, const QColor &bottomRight)
    {
        return windowSettlesOn([&](const QImage &image) {
            // Points clear of the burned-in clock at the top left.
            return near(colourAt(image, 0.25, 0.4), topLeft) && near(colourAt(image, 0.75, 0.4), topRight)
                   && near(colourAt(image, 0.25, 0.75), bottomLeft)
                   && near(colourAt(image, 0.75, 0.75), bottomRight);
        });
    }

    bool showsAt(double x, double y, const QColor &colour)
    {
        return windowSettlesOn([&](const QImage &image) { return near(colourAt(image, x, y), colour); });
    }

    // The middle of each edge of the window.
    bool edgesShow(const QColor &colour)
    {
        return windowSettlesOn([&](const QImage &image) {
            return near(colourAt(image, 0.5, 0.01), colour) && near(colourAt(image, 0.5, 0.99), colour)
                   && near(colourAt(image, 0.01, 0.5), colour) && near(colourAt(image, 0.99, 0.5), colour);
        });
    }

    int runHelper(const QStringList &arguments, QByteArray *errors = nullptr)
    {
        QProcess helper;
        helper.setProcessChannelMode(errors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        helper.start(EXIT_HELPER, arguments);
        const bool ended = helper.waitForFinished(60000);
        if (errors)
            *errors = helper.readAllStandardError();
        if (!ended || helper.exitStatus() != QProcess::NormalExit)
            return -1;
        return helper.exitCode();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qgetenv("QT_QPA_PLATFORM") != "offscreen", "these tests need an X display");
        port = K5_MP4Play_GetFreePort();
        second = K5_MP4Play_GetFreePort();
        QVERIFY(port >= 0 && second >= 0 && port != second);
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_NativeWindow);
        window->setStyleSheet("background: black");
        window->setGeometry(0, 0, 640, 480);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Numbered like counter.k5, a key every two seconds; their clocks
        // start at Origin, from the dates in the stream or from the file's
        // modification time less its length.
        QVERIFY(exports.isValid());
        QVERIFY(RecorderExports::counterStream(exports.filePath("counter.264"), 8, false));
        QFile counter(exports.filePath("counter.264"));
        QVERIFY(counter.open(QIODevice::ReadOnly));
        const QByteArray pictures = counter.readAll();
        const QDateTime start = QDateTime::fromSecsSinceEpoch(Origin, Qt::UTC);
        const QByteArray whole = RecorderExports::dhav(pictures, start, 25, QSize(640, 360));
        // 4 s, then 4 s more 10 minutes later.
        const QByteArray gap = RecorderExports::dhav(pictures, start, 25, QSize(640, 360), false, 100, 600);
        for (const auto &dhav : {qMakePair(QString("whole.dav"), whole),
                                 qMakePair(QString("cut.dav"), RecorderExports::cutInside(whole, 140)),
                                 qMakePair(QString("gap.dav"), gap),
                                 qMakePair(QString("long.dav"), RecorderExports::dhav(pictures + pictures + pictures + pictures,
                                                                                      start, 25, QSize(640, 360)))}) {
            QFile out(exports.filePath(dhav.first));
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(dhav.second), qint64(dhav.second.size()));
        }
        QVERIFY(RecorderExports::cutAvi(exports.filePath("counter.264"), exports.filePath("cut.avi"), 150));
        const utimbuf written{time_t(Origin + 6), time_t(Origin + 6)};
        QCOMPARE(utime(QFile::encodeName(exports.filePath("cut.avi")).constData(), &written), 0);
        QCOMPARE(QProcess::execute(MAKE_PROGRAM_STREAM, {"--gap", "100", "600", exports.filePath("gap.ps"),
                                                         exports.filePath("counter.264"), "h264", "25"}),
                 0);
        const utimbuf gapWritten{time_t(Origin + 608), time_t(Origin + 608)};
        QCOMPARE(utime(QFile::encodeName(exports.filePath("gap.ps")).constData(), &gapWritten), 0);
    }

    void init() { K5_MP4Play_StopSound(); }

    // What the window showed when a picture check failed, for the log.
    void cleanup()
    {
        if (QTest::currentTestFailed() && !lastGrab.isNull()) {
            const QString file = QDir::temp().filePath(QString("tst_playsdk-%1.png").arg(QTest::currentTestFunction()));
            lastGrab.save(file);
            qWarning("window grab saved as %s", qPrintable(file));
        }
        lastGrab = QImage();
    }

    void playsAndPauses()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("long.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_PlaySound(port), 1);
        QVERIFY(waitForPlayed(port, 2) >= 2);

        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        QTest::qWait(300);
        const int32_t pausedAt = K5_MP4Play_GetPlayedTime(port);
        QTest::qWait(1500);
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), pausedAt);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin + pausedAt);

        QCOMPARE(K5_MP4Play_Pause(port, 0), 1);
        QVERIFY(waitForPlayed(port, pausedAt + 1) > pausedAt);
    }

    void speedStepsChangeTheRate_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("x4") << 2;
        QTest::newRow("x8") << 3;
        QTest::newRow("1/2") << -1;
    }

    void speedStepsChangeTheRate()
    {
        QFETCH(int, step);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("long.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        for (int i = 0; i < std::abs(step); ++i)
            QCOMPARE(step > 0 ? K5_MP4Play_Fast(port) : K5_MP4Play_Slow(port), 1);
        K5_MP4Play_PlaySound(port);

        const double rate = std::ldexp(1.0, step);
        const int32_t start = waitForPlayed(port, 1);
        const int32_t span = step > 0 ? 12 : 2;
        QElapsedTimer clock;
        clock.start();
        const int32_t reached = waitForPlayed(port, start + span, int(span / rate * 1000 * 3 + 2000));
        const double seconds = clock.elapsed() / 1000.0;
        QVERIFY2(reached >= start + span, "playback stalled");
        // Whole-second positions: allow a second either way, and some slack.
        const double measured = (reached - start) / seconds;
        QVERIFY2(measured > rate * 0.6 && measured < rate * 1.6,
                 qPrintable(QString("rate %1, expected %2").arg(measured).arg(rate)));
    }

    // Recordings as cameras encode them, stepped up while they play: the
    // played time reaches the length, and the pictures the callback hears
    // come in order from the first picture on and reach its second half.
    // How densely they come depends on how fast this machine decodes, under
    // sanitizers and load as well: the benchmarks measure that.
    void heavyRecordingsPlayToTheEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("picture"); // milliseconds
        for (int step : {0, 3, 4}) {
            const QString speed = QString(" at %1x").arg(1 << step);
            QTest::newRow(qPrintable("4K H.265" + speed)) << "uhd.k5" << step << 67;
            QTest::newRow(qPrintable("1080p H.264 with B-pictures" + speed)) << "bframes.k5" << step << 40;
        }
    }

    void heavyRecordingsPlayToTheEnd()
    {
        QFETCH(QString, name);
        QFETCH(int, step);
        QFETCH(int, picture);
        {
            std::lock_guard<std::mutex> lock(times.mutex);
            times.milliseconds.clear();
        }
        // Set once the last test's picture is gone, which a callback set
        // earlier hears of at once.
        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 1);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, timesCallback), 1);
        const int32_t length = K5_MP4Play_GetFileTime(port);
        QCOMPARE(length, 8);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_PlaySound(port), 1);
        QTRY_VERIFY_WITH_TIMEOUT(timesHeard() > 0, 10000);
        for (int i = 0; i < step; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), length, length * 4000 + 20000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        K5_MP4Play_CloseFile(port);

        std::lock_guard<std::mutex> lock(times.mutex);
        const QVector<int32_t> heard = times.milliseconds;
        QVERIFY2(heard.first() < picture, qPrintable(QString("first picture heard at %1 ms").arg(heard.first())));
        for (int i = 1; i < heard.size(); ++i) {
            QVERIFY2(heard[i] >= heard[i - 1],
                     qPrintable(QString("%1 ms heard after %2 ms").arg(heard[i]).arg(heard[i - 1])));
        }
        // At the end the position runs on with the sound still buffered:
        // a time past the length is the end.
        QVERIFY2(heard.last() >= length * 1000 / 2,
                 qPrintable(QString("the last picture heard was at %1 ms").arg(heard.last())));
    }

    // At the top step, on footage too heavy for a full decode, key
    // pictures: each shown as the clock (the start, or the seek's target,
    // plus 16 times the wall time since) reaches it, never ahead of it, in
    // a container as in a raw stream, and every key from the target to the
    // end announced. A raw stream's keys keep their own times: it no longer
    // ends at once. In a transport stream with keys 5 s apart the port
    // steps from key to key itself, and so it does in a recorder's
    // frame-dated export, whose demuxer times the pictures after a seek
    // wrongly.
    void topStepKeepsToTheClock_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("target"); // milliseconds; -1: from the start
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("keyEvery"); // seconds
        QTest::addColumn<int>("rate");     // pictures a second
        QTest::newRow("MP4, after a seek") << "uhd.k5" << 2000 << 8 << 1 << 15;
        QTest::newRow("raw stream, from the start") << "uhdraw.k5" << -1 << 8 << 1 << 15;
        QTest::newRow("raw stream, after a seek") << "uhdraw.k5" << 2000 << 8 << 1 << 15;
        QTest::newRow("MPEG-TS, keys 5 s apart, from the start") << "keys5.k5" << -1 << 30 << 5 << 15;
        QTest::newRow("MPEG-TS, keys 5 s apart, after a seek") << "keys5.k5" << 2000 << 30 << 5 << 15;
        QTest::newRow("frame-dated, keys 2 s apart, from the start") << "made:long.dav" << -1 << 32 << 2 << 25;
        QTest::newRow("frame-dated, keys 2 s apart, after a seek") << "made:long.dav" << 9000 << 32 << 2 << 25;
    }

    void topStepKeepsToTheClock()
    {
        QFETCH(QString, name);
        QFETCH(int, target);
        QFETCH(int, length);
        QFETCH(int, keyEvery);
        QFETCH(int, rate);
        // Four times the recordings' pictures a second: every picture up to
        // 4 times, key pictures at 8 and 16.
        const HeldDecodeRate held(port, QByteArray::number(4 * rate).constData());
        // Half a second of wall time, as the recording counts it at 16 times.
        constexpr double Lead = 16 * 0.5;
        {
            std::lock_guard<std::mutex> lock(times.mutex);
            times.milliseconds.clear();
            times.heardAt.clear();
            times.clock.start();
        }
        QCOMPARE(K5_MP4Play_OpenFile(port, source(name).constData()), 1);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, timesCallback), 1);
        // A raw stream's length is estimated until its pictures are counted.
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetFileTime(port), length, 10000);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QTRY_VERIFY_WITH_TIMEOUT(timesHeard() > 0, 10000);

        int first = 0;
        qint64 startWall = 0;
        double startSeconds = 0;
        if (target >= 0) {
            std::lock_guard<std::mutex> lock(times.mutex);
            first = times.milliseconds.size();
            startWall = times.clock.elapsed();
            startSeconds = target / 1000.0;
            QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, target), 1);
        } else {
            std::lock_guard<std::mutex> lock(times.mutex);
            startWall = times.heardAt.first();
            startSeconds = times.milliseconds.first() / 1000.0;
        }
        const auto clockAt = [&](qint64 wall) { return startSeconds + 16 * (wall - startWall) / 1000.0; };
        QElapsedTimer waited;
        waited.start();
        int32_t played = 0;
        while ((played = K5_MP4Play_GetPlayedTime(port)) != length && waited.elapsed() < 30000) {
            qint64 now = 0;
            {
                std::lock_guard<std::mutex> lock(times.mutex);
                now = times.clock.elapsed();
            }
            // Until a seek lands, the time from before it.
            if (target < 0 || now - startWall > 200)
                QVERIFY2(played <= clockAt(now) + Lead,
                         qPrintable(QString("played %1 s with the clock at %2 s").arg(played).arg(clockAt(now))));
            QTest::qWait(10);
        }
        QCOMPARE(played, length);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        K5_MP4Play_CloseFile(port);

        std::lock_guard<std::mutex> lock(times.mutex);
        QSet<int> keysHeard;
        for (int i = first; i < times.milliseconds.size(); ++i) {
            const double seconds = times.milliseconds[i] / 1000.0;
            const qint64 wall = times.heardAt[i];
            if (i > first && (target < 0 || wall - startWall > 200)) {
                QVERIFY2(times.milliseconds[i] >= times.milliseconds[i - 1],
                         qPrintable(QString("%1 ms heard after %2 ms").arg(times.milliseconds[i]).arg(times.milliseconds[i - 1])));
                QVERIFY2(seconds <= clockAt(wall) + Lead,
                         qPrintable(QString("picture at %1 s shown with the clock at %2 s").arg(seconds).arg(clockAt(wall))));
            }
            if (std::abs(seconds - std::round(seconds)) < 0.02)
                keysHeard.insert(int(std::round(seconds)));
            // Each announcement is one of the recording's pictures, whose
            // times are whole steps of its rate: not a time the sound has
            // reached past the last key decoded. The milliseconds are cut,
            // not rounded.
            const double pictures = times.milliseconds[i] * rate / 1000.0;
            QVERIFY2(std::abs(pictures - std::round(pictures)) * 1000 / rate < 2.0,
                     qPrintable(QString("%1 ms announced: no picture is there").arg(times.milliseconds[i])));
        }
        // The last key stays on screen to the end, also where the sound
        // plays on past it.
        for (int key = (std::max(target, 1) + keyEvery * 1000 - 1) / (keyEvery * 1000) * keyEvery; key < length;
             key += keyEvery)
            QVERIFY2(keysHeard.contains(key), qPrintable(QString("the key picture at %1 s was not announced").arg(key)));
    }

    // Light footage with a key every 10 s (counter.k5: 640×360, no sound)
    // at the top step after a seek while playing: the pictures are
    // announced in order, and wherever key pictures alone are decoded, each
    // of them is. A full decode may leave a key undrawn among the 400
    // pictures a second (mpv draws one a refresh), never a second of
    // footage. A seek after the end plays on to the end again.
    void lightFootageAtTheTopStepLeavesNoHole()
    {
        constexpr int Length = 120;
        {
            std::lock_guard<std::mutex> lock(times.mutex);
            times.milliseconds.clear();
        }
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("counter.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, timesCallback), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), Length);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        QTRY_VERIFY_WITH_TIMEOUT(timesHeard() > 0, 10000);
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, 45000), 1);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), Length, 60000);

        const auto heardSince = [](int32_t from) {
            std::lock_guard<std::mutex> lock(times.mutex);
            const auto first = std::find_if(times.milliseconds.begin(), times.milliseconds.end(),
                                            [from](int32_t ms) { return ms >= from && ms < from + 1000; });
            return QVector<int32_t>(first, times.milliseconds.end());
        };
        const QVector<int32_t> afterSeek = heardSince(45000);
        QVERIFY2(!afterSeek.isEmpty(), "no picture at the seek's target announced");
        for (int i = 1; i < afterSeek.size(); ++i)
            QVERIFY2(afterSeek[i] >= afterSeek[i - 1],
                     qPrintable(QString("%1 ms announced after %2 ms").arg(afterSeek[i]).arg(afterSeek[i - 1])));
        const auto isKey = [](int32_t ms) { return std::abs(ms - (ms + 5000) / 10000 * 10000) <= 1; };
        for (int i = 1; i < afterSeek.size(); ++i) {
            const int32_t from = afterSeek[i - 1], to = afterSeek[i];
            if (to - from <= 1000)
                continue;
            const int32_t nextKey = (from + 1 + 9999) / 10000 * 10000;
            QVERIFY2(isKey(to) && nextKey >= to - 1,
                     qPrintable(QString("from %1 ms to %2 ms, past the key at %3 ms").arg(from).arg(to).arg(nextKey)));
        }
        QVERIFY2(std::any_of(afterSeek.begin(), afterSeek.end(), [](int32_t ms) { return ms >= 110000 - 1; }),
                 "nothing announced from the last key on");

        {
            std::lock_guard<std::mutex> lock(times.mutex);
            times.milliseconds.clear();
        }
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, 100000), 1);
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port) < Length, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), Length, 30000);
        const QVector<int32_t> afterEnd = heardSince(100000);
        QVERIFY2(std::any_of(afterEnd.begin(), afterEnd.end(), [](int32_t ms) { return ms >= 115000; }),
                 "no picture after the seek from the end announced near the end");
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        K5_MP4Play_CloseFile(port);
    }

    void seeksExactly_data()
    {
        QTest::addColumn<QString>("name");
        // Targets in milliseconds, one after the other; one before the
        // start is clamped to it.
        QTest::addColumn<QList<int>>("targets");
        QTest::newRow("40 s") << "long.k5" << QList<int>{20500, 7000, -5000};
        QTest::newRow("25 hours, near the end") << "day.k5" << QList<int>{89990000, 45000000, 89998000};
    }

    void seeksExactly()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, targets);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        for (int target : targets) {
            const int32_t seconds = std::max(target, 0) / 1000;
            QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, target), 1);
            QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), seconds, 5000);
            QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin + seconds);
        }
    }

    // A click on the position bar while only key pictures are decoded
    // still shows the very picture asked for, between two keys.
    void seekAtTheTopStepShowsTheExactPicture_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("paused") << true;
        QTest::newRow("playing") << false;
    }

    void seekAtTheTopStepShowsTheExactPicture()
    {
        QFETCH(bool, paused);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("uhd.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        // Picture 81 of 15 a second, between the keys 75 and 90.
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, 5400), 1);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), 5, 10000);
        // The 16:9 picture lies in the middle of the 4:3 window.
        QVERIFY(windowSettlesOn([](const QImage &image) { return pictureNumber(image.copy(0, 60, 640, 360)) == 81; }));
        if (!paused) {
            QCOMPARE(K5_MP4Play_Pause(port, 0), 1);
            QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), 8, 20000);
        }
        K5_MP4Play_CloseFile(port);
    }

    void endKeepsTheLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        QTest::newRow("MP4") << "hd.k5" << 6;
        // The sound runs on past the last picture.
        QTest::newRow("MPEG-TS") << "noclock.k5" << 4;
        QTest::newRow("25 hours") << "day.k5" << 90000;
        // Sought by byte, and from the end back to the start.
        QTest::newRow("raw H.264") << "raw264.k5" << 10;
        QTest::newRow("MP4 cut short behind its index") << "cutindex.k5" << 4;
    }

    void endKeepsTheLength()
    {
        QFETCH(QString, name);
        QFETCH(int, length);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, (length - 2) * 1000), 1);
        // Until the very end the played time stays below the length.
        QElapsedTimer clock;
        clock.start();
        int32_t played = 0;
        while ((played = K5_MP4Play_GetPlayedTime(port)) < length && clock.elapsed() < 10000) {
            QVERIFY(played <= length - 1);
            QTest::qWait(20);
        }
        QCOMPARE(played, K5_MP4Play_GetFileTime(port));
        QTest::qWait(1200);
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), length);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin + length);
        // A seek back from the end plays again, with no call to play.
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, 0), 1);
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port) < length, 5000);
        QVERIFY(waitForPlayed(port, 2) >= 2);
    }

    // The sound goes on for 3 s after the last picture: mpv's position
    // follows it, and the display callback hears of no picture there, while
    // the played time runs on to the length.
    void soundOutlastingThePictures()
    {
        const QString file = exports.filePath("outlast.ts");
        QVERIFY(RecorderExports::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=4", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=48000:duration=7", "-c:v", "libx264", "-preset",
                                         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mpegts", file}));
        {
            std::lock_guard<std::mutex> lock(times.mutex);
            times.milliseconds.clear();
        }
        QCOMPARE(K5_MP4Play_OpenFile(port, QFile::encodeName(file).constData()), 1);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, timesCallback), 1);
        const int32_t length = K5_MP4Play_GetFileTime(port);
        QCOMPARE(length, 7);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_PlaySound(port), 1);
        QTRY_VERIFY_WITH_TIMEOUT(timesHeard() > 0, 10000);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), length, 20000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        K5_MP4Play_CloseFile(port);

        std::lock_guard<std::mutex> lock(times.mutex);
        const QVector<int32_t> heard = times.milliseconds;
        // The pictures start 21 ms after the sound, 40 ms apart.
        QVERIFY2(heard.last() >= 3500 && heard.last() <= 4021,
                 qPrintable(QString("the last picture heard was at %1 ms").arg(heard.last())));
    }

    // Recordings as recorders write them: raw H.264 and H.265 without
    // container or times, an MP4 cut short behind an index that lists more,
    // program streams with a stream map, a recorder's frame-dated format,
    // an AVI cut by a power loss. Each is numbered like counter.k5,
    // and its clock starts at its modification time less its length.
    void recorderFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rate"); // pictures a second, as the player counts them
        // About 60 %, between two key pictures, where a picture starts: mpv
        // reports the target as the position until it shows the picture.
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("first"); // the number its first picture shows
        QTest::newRow("raw H.264, 30/s from its parameter sets") << "raw264.k5" << 10 << 30 << 6200 << 0;
        QTest::newRow("raw H.265 with B-pictures, no timing: 25/s") << "raw265.k5" << 12 << 25 << 7400 << 0;
        QTest::newRow("raw H.264 cut inside a picture") << "rawcut.k5" << 6 << 25 << 3800 << 0;
        QTest::newRow("raw H.264 starting inside a group") << "rawmid.k5" << 9 << 30 << 5600 << 30;
        QTest::newRow("MP4 cut short, index first") << "cutindex.k5" << 4 << 25 << 2600 << 0;
        QTest::newRow("program stream, H.264 and G.711") << "ps264.k5" << 8 << 25 << 4800 << 0;
        QTest::newRow("program stream, H.265 and AAC") << "ps265.k5" << 8 << 25 << 4800 << 0;
        // Its dates count whole seconds; the target lies in its last one.
        QTest::newRow("frame-dated, 8 s") << "made:whole.dav" << 8 << 25 << 7400 << 0;
        QTest::newRow("frame-dated, cut inside picture 140") << "made:cut.dav" << 6 << 25 << 5400 << 0;
        // Far past the pictures libavformat's probe reads; numbered 0 to 199
        // four times over.
        QTest::newRow("frame-dated, 32 s") << "made:long.dav" << 32 << 25 << 25400 << -600;
        // Keys at 0, 2 and 4 s.
        QTest::newRow("AVI cut without its index") << "made:cut.avi" << 6 << 25 << 2600 << 0;
    }

    void recorderFormats()
    {
        QFETCH(QString, name);
        QFETCH(int, length);
        QFETCH(int, rate);
        QFETCH(int, target);
        QFETCH(int, first);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        expectSnapshots(folder.path(), 0);
        QCOMPARE(K5_MP4Play_OpenFile(port, source(name).constData()), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), length);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);

        QVERIFY(seekPausedTo(port, target, rate));
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), target / 1000);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin + target / 1000);

        // The paused picture is the one at the target, and so is its snapshot.
        {
            std::lock_guard<std::mutex> lock(snapshots.mutex);
            snapshots.wanted = 1;
        }
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, snapshotCallback), 1);
        QTRY_COMPARE_WITH_TIMEOUT(snapshotsWritten(), 1, 10000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        {
            std::lock_guard<std::mutex> lock(snapshots.mutex);
            QCOMPARE(snapshots.refused, 0);
            const SnapshotProbe::Shot &shot = snapshots.shots.first();
            QImage image;
            QVERIFY(image.load(shot.file, "JPEG"));
            QCOMPARE(image.size(), QSize(640, 360));
            QCOMPARE(pictureNumber(image), first + int(int64_t(target) * rate / 1000));
            QCOMPARE(qint64(shot.clock), Origin + target / 1000);
        }

        // On to the end, which the played time reaches.
        QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Pause(port, 0), 1);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), length, 15000);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin + length);
        K5_MP4Play_CloseFile(port);
    }

    // Recordings of 4 s, then 4 s more 10 minutes later, as motion-triggered
    // recorders leave them: the bar counts footage, a seek past the gap
    // shows the exact picture and the clock the recorder's time there, and
    // playback goes on across the gap without waiting for it.
    void gapsCountFootageOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("frame-dated") << "made:gap.dav";
        QTest::newRow("program stream") << "made:gap.ps";
    }

    void gapsCountFootageOnly()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        expectSnapshots(folder.path(), 0);
        QCOMPARE(K5_MP4Play_OpenFile(port, source(name).constData()), 1);
        QCOMPARE(K5_MP4Play_GetFileTime(port), 8);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);

        // 2.2 s into the footage after the gap: picture 155, between two keys.
        QVERIFY(seekPausedTo(port, 6200, 25));
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), 6);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin + 606);
        {
            std::lock_guard<std::mutex> lock(snapshots.mutex);
            snapshots.wanted = 1;
        }
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, snapshotCallback), 1);
        QTRY_COMPARE_WITH_TIMEOUT(snapshotsWritten(), 1, 10000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        {
            std::lock_guard<std::mutex> lock(snapshots.mutex);
            const SnapshotProbe::Shot &shot = snapshots.shots.first();
            QImage image;
            QVERIFY(image.load(shot.file, "JPEG"));
            QCOMPARE(pictureNumber(image), 155);
            QCOMPARE(shot.milliseconds, 6200);
            QCOMPARE(qint64(shot.clock), Origin + 606);
        }
        QVERIFY(windowSettlesOn([](const QImage &image) { return pictureNumber(image.copy(0, 60, 640, 360)) == 155; }));

        // From 2 s at 4 times, across the gap: waiting for it would take
        // two and a half minutes.
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, 2000), 1);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), 2, 5000);
        QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Fast(port), 1);
        QCOMPARE(K5_MP4Play_Pause(port, 0), 1);
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port) >= 5, 15000);
        QVERIFY(qint64(K5_MP4Play_GetPlayedOSDTime(port)) >= Origin + 605);
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port), 8, 15000);
        QCOMPARE(qint64(K5_MP4Play_GetPlayedOSDTime(port)), Origin + 608);
        K5_MP4Play_CloseFile(port);
    }

    // A raw stream longer than the component reads at open: the probe
    // port's length comes from samples, the play port shares the count
    // that makes it exact, and seeks and snapshots find the numbered
    // picture far into it. The numbers start again with each copy.
    void longRawStreamIsSharedAndSought()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
        const QString path = folder.filePath("long.264");
        QVERIFY(writeLongRawStream(path));
        const int length = 250 * 10;
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(K5_MP4Play_OpenFile(second, name.constData()), 1);
        QVERIFY(std::abs(K5_MP4Play_GetFileTime(second) - length) <= length / 100);
        QCOMPARE(K5_MP4Play_OpenFile(port, name.constData()), 1);
        // The count takes a fraction of a second here, some seconds in the
        // sanitized builds.
        QTRY_COMPARE_WITH_TIMEOUT(K5_MP4Play_GetFileTime(port), length, 30000);
        QCOMPARE(K5_MP4Play_GetFileTime(second), length);
        K5_MP4Play_CloseFile(second);
        expectSnapshots(folder.path(), 0);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        const int target = 2034 * 1000 + 200;
        QVERIFY(seekPausedTo(port, target, 30));
        QCOMPARE(K5_MP4Play_GetPlayedTime(port), target / 1000);
        {
            std::lock_guard<std::mutex> lock(snapshots.mutex);
            snapshots.wanted = 1;
        }
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, snapshotCallback), 1);
        QTRY_COMPARE_WITH_TIMEOUT(snapshotsWritten(), 1, 10000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        {
            std::lock_guard<std::mutex> lock(snapshots.mutex);
            QCOMPARE(snapshots.refused, 0);
            QImage image;
            QVERIFY(image.load(snapshots.shots.first().file, "JPEG"));
            QCOMPARE(pictureNumber(image), int(int64_t(target) * 30 / 1000 % 300));
        }
        K5_MP4Play_CloseFile(port);
        qunsetenv("XDG_CACHE_HOME");
    }

    // A seek into a raw stream that its count has not reached lands by the
    // estimate on a key, and is made exact once the count passes the
    // picture shown: the played time never goes back, and the picture on
    // screen is then the one its time names. The count is held to 3 MB a
    // second, as from a slow disk, so that the seek comes first.
    void seekBeforeTheCountReachesIt()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const HeldVariable cache("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
        const HeldVariable slow("K5_PLAYSDK_INDEX_RATE", "3000000");
        // The finished count is kept there, and only then.
        const QDir kept(folder.filePath("cache/TarnelPlayer/stream-index"));
        const auto counted = [&kept] { return !kept.entryList(QDir::Files).isEmpty(); };
        const QString path = folder.filePath("long.264");
        QVERIFY(writeLongRawStream(path));
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(K5_MP4Play_OpenFile(port, name.constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        // Three fifths in: the count reaches it some 3 s after the open.
        const int target = 1500 * 1000 + 500;
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, target), 1);
        QVector<int32_t> played;
        QElapsedTimer waited;
        waited.start();
        while (!counted() && waited.elapsed() < 60000) {
            played.append(K5_MP4Play_GetPlayedTime(port));
            QTest::qWait(10);
        }
        QVERIFY(counted());
        QVERIFY2(played.size() > 100 && played.last() > played.first(),
                 "the count ended before the seek had played a second");
        // Played on after the count, from where the exact seek put it.
        QVERIFY(waitForPlayed(port, played.last() + 1) > played.last());
        played.append(K5_MP4Play_GetPlayedTime(port));
        QString heard;
        for (int32_t seconds : played)
            heard += QString::number(seconds) + ' ';
        QVERIFY2(std::abs(played.first() - target / 1000) <= 1, qPrintable(heard));
        for (int i = 1; i < played.size(); ++i)
            QVERIFY2(played[i] >= played[i - 1], qPrintable(heard));

        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        {
            std::lock_guard<std::mutex> lock(times.mutex);
            times.milliseconds.clear();
            times.heardAt.clear();
        }
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, timesCallback), 1);
        QTRY_VERIFY_WITH_TIMEOUT(timesHeard() > 0, 5000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        int32_t shown = 0;
        {
            std::lock_guard<std::mutex> lock(times.mutex);
            shown = times.milliseconds.last();
        }
        const int number = int(int64_t(shown) * 30 / 1000 % 300);
        QVERIFY2(windowSettlesOn([number](const QImage &image) { return pictureNumber(image) == number; }),
                 qPrintable(QString("%1 ms announced, picture %2 on screen").arg(shown).arg(pictureNumber(lastGrab))));
        K5_MP4Play_CloseFile(port);
    }

    void twoPortsAtOnce()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("long.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_OpenFile(second, recording("long.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_Play(second, 0), 1);
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(second, 20000), 1);
        QVERIFY(waitForPlayed(second, 21) >= 21);
        QCOMPARE(K5_MP4Play_Pause(second, 1), 1);
        QVERIFY(waitForPlayed(port, 2) >= 2);
        const int32_t pausedAt = K5_MP4Play_GetPlayedTime(second);
        QVERIFY(K5_MP4Play_GetPlayedTime(port) < 20);
        QVERIFY(waitForPlayed(port, 4) >= 4);
        QCOMPARE(K5_MP4Play_GetPlayedTime(second), pausedAt);
        K5_MP4Play_CloseFile(second);
    }

    void zoomShowsOneQuadrant()
    {
        const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("quadrants.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(showsQuadrants(red, green, blue, yellow));

        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, 500, 500, 500, 500), 1);
        QVERIFY(showsQuadrants(yellow, yellow, yellow, yellow));
        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, 500, 0, 500, 500), 1);
        QVERIFY(showsQuadrants(green, green, green, green));
        // Outside the frame: clamped back into it.
        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, -300, 800, 500, 500), 1);
        QVERIFY(showsQuadrants(blue, blue, blue, blue));
        QCOMPARE(K5_MP4Play_LocalZoom(port, 0, 0, 0, 0, 0), 1);
        QVERIFY(showsQuadrants(red, green, blue, yellow));

        // Opening a file shows the whole picture again.
        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, 0, 0, 500, 500), 1);
        QVERIFY(showsQuadrants(red, red, red, red));
        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("quadrants.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(showsQuadrants(red, green, blue, yellow));
    }

    // The colours as stored, on every output and at every size: the
    // loose check of the other tests lets pure red pass as (248,48,0).
    void showsTheColoursAsStored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("640x480, no colour tags") << "quadrants.k5";
        QTest::newRow("640x360, no colour tags") << "wide.k5";
        QTest::newRow("640x480, full range") << "fullrange.k5";
        QTest::newRow("640x480, 525-line primaries named") << "ntsc.k5";
        QTest::newRow("640x480, raw H.264") << "rawquadrants.k5";
    }

    void showsTheColoursAsStored()
    {
        QFETCH(QString, name);
        const auto exactly = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
                   && std::abs(a.blue() - b.blue()) <= 8;
        };
        const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        const auto quadrants = [&](const QImage &image) {
            return exactly(colourAt(image, 0.25, 0.4), red) && exactly(colourAt(image, 0.75, 0.4), green)
                   && exactly(colourAt(image, 0.25, 0.75), blue) && exactly(colourAt(image, 0.75, 0.75), yellow);
        };
        const auto seen = [&] {
            QStringList colours;
            for (const QPointF &point : {QPointF(0.25, 0.4), QPointF(0.75, 0.4), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
                const QColor colour = colourAt(lastGrab, point.x(), point.y());
                colours << QString("(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
            }
            return colours.join(' ').toLatin1();
        };
        QVERIFY2(windowSettlesOn(quadrants), seen().constData());
        window->resize(1276, 650);
        QVERIFY2(windowSettlesOn(quadrants), seen().constData());
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, 2000), 1);
        QTRY_VERIFY_WITH_TIMEOUT(K5_MP4Play_GetPlayedTime(port) >= 2, 5000);
        QVERIFY2(windowSettlesOn(quadrants), seen().constData());
        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, 0, 0, 500, 500), 1);
        QVERIFY2(windowSettlesOn([&](const QImage &image) { return exactly(colourAt(image, 0.75, 0.75), red); }),
                 seen().constData());
        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
        window->resize(640, 480);
    }

    void zoomFillsAWindowOfAnotherShape_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QSize>("resizedTo");
        QTest::addColumn<QPointF>("band"); // where the unzoomed picture leaves black
        QTest::newRow("16:9 picture, 4:3 window")
            << "wide.k5" << QSize(640, 480) << QSize(480, 480) << QPointF(0.5, 0.01);
        QTest::newRow("4:3 picture, 16:9 window")
            << "quadrants.k5" << QSize(640, 360) << QSize(800, 300) << QPointF(0.01, 0.5);
    }

    void zoomFillsAWindowOfAnotherShape()
    {
        QFETCH(QString, name);
        QFETCH(QSize, windowSize);
        QFETCH(QSize, resizedTo);
        QFETCH(QPointF, band);
        window->resize(windowSize);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        // Unzoomed the picture keeps its shape, with black bands.
        QVERIFY(showsAt(band.x(), band.y(), Qt::black));

        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, 500, 500, 500, 500), 1);
        QVERIFY(edgesShow(Qt::yellow));
        window->resize(resizedTo);
        QVERIFY(edgesShow(Qt::yellow));
        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, 500, 0, 500, 500), 1);
        QVERIFY(edgesShow(Qt::green));

        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
        window->resize(640, 480);
    }

    void closeShowsBlack()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("quadrants.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(showsAt(0.75, 0.75, Qt::yellow));
        QCOMPARE(K5_MP4Play_CloseFile(port), 1);
        QVERIFY(showsAt(0.75, 0.75, Qt::black));
    }

    void callbackWritesThePausedPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << "hd.k5" << QSize(1280, 720);
        QTest::newRow("anamorphic, stretched to 768x576") << "anamorphic.k5" << QSize(768, 576);
    }

    void callbackWritesThePausedPicture()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString jpeg = folder.filePath(QStringLiteral("prise été.jpg"));

        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_LocalZoom(port, 1, 0, 0, 250, 250), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        QTest::qWait(300);

        resetProbe(QFile::encodeName(jpeg));
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        // Paused: the picture on display is announced at once.
        QTRY_COMPARE_WITH_TIMEOUT(probeJpegResult(), 1, 5000);
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            QCOMPARE(probe.values[0], port);
            QVERIFY(probe.thread != nullptr && probe.thread != QThread::currentThread());
        }
        QImage image;
        QVERIFY(image.load(jpeg, "JPEG"));
        QCOMPARE(image.size(), size);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        K5_MP4Play_LocalZoom(port, 0, 0, 0, 1000, 1000);
    }

    // The first picture of a load is announced even when nothing follows it.
    void firstPictureIsAnnounced()
    {
        K5_MP4Play_CloseFile(port);
        resetProbe();
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(probeCalls(), 1, 5000);
        QTest::qWait(500);
        QCOMPARE(probeCalls(), 1);
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            QCOMPARE(probe.values[1], port);
            QCOMPARE(probe.values[5], 0); // milliseconds into the recording
        }
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
    }

    void valuesOfAnEarlierLoadWriteNothing()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray target = QFile::encodeName(folder.filePath("snap.jpg"));
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("long.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        resetProbe();
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        QTRY_VERIFY_WITH_TIMEOUT(probeCalls() >= 2, 5000);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        int32_t old[8];
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            std::copy(probe.values, probe.values + 8, old);
        }
        const auto convertOld = [&] {
            return K5_MP4Play_ConvertToJpgFileEx(old[1], old[2], old[3], old[4], old[5], old[6], old[7],
                                                 target.constData());
        };
        // Still the picture on display: the values are good.
        QCOMPARE(convertOld(), 1);
        QVERIFY(QFile::remove(QString::fromLocal8Bit(target)));

        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(convertOld(), 0);
        resetProbe();
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        QTRY_VERIFY_WITH_TIMEOUT(probeCalls() >= 2, 5000);
        QCOMPARE(convertOld(), 0);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    }

    // A snapshot asked for on a picture is of that picture, though later
    // ones have been announced since, as long as the load lasts.
    void earlierPictureOfTheLoadIsWritten()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = folder.filePath("snap.jpg");
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("counter.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        resetProbe();
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        QTRY_VERIFY_WITH_TIMEOUT(probeCalls() >= 2, 5000);
        int32_t earlier[8];
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            std::copy(probe.values, probe.values + 8, earlier);
        }
        QTRY_VERIFY_WITH_TIMEOUT(probeCalls() >= 6, 5000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        QCOMPARE(K5_MP4Play_ConvertToJpgFileEx(earlier[1], earlier[2], earlier[3], earlier[4], earlier[5], earlier[6],
                                               earlier[7], QFile::encodeName(target).constData()),
                 1);
        QImage image;
        QVERIFY(image.load(target, "JPEG"));
        QCOMPARE(pictureNumber(image), int(std::lround(earlier[5] * 25 / 1000.0)));
        K5_MP4Play_CloseFile(port);
    }

    void removingTheCallbackWaitsForIt_data()
    {
        QTest::addColumn<bool>("byItself");
        QTest::addColumn<bool>("closing");
        QTest::newRow("callback removed") << false << false;
        QTest::newRow("port closed") << false << true;
        QTest::newRow("callback removed by itself") << true << false;
        QTest::newRow("port closed by the callback") << true << true;
    }

    void removingTheCallbackWaitsForIt()
    {
        QFETCH(bool, byItself);
        QFETCH(bool, closing);
        slow.calls = 0;
        slow.removesItself = byItself && !closing;
        slow.closesItsPort = byItself && closing;
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("long.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, slowCallback), 1);
        QTRY_COMPARE_WITH_TIMEOUT(slow.running.load(), 1, 5000);
        if (byItself) {
            QTRY_COMPARE_WITH_TIMEOUT(slow.calls.load(), 1, 5000);
        } else {
            QCOMPARE(closing ? K5_MP4Play_CloseFile(port) : K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
            QCOMPARE(slow.running.load(), 0);
        }
        const int calls = slow.calls;
        QTest::qWait(800);
        QCOMPARE(slow.calls.load(), calls);
        QCOMPARE(slow.running.load(), 0);
        K5_MP4Play_SetDisplayCallBack(port, nullptr);
        K5_MP4Play_CloseFile(port);
        slow.removesItself = slow.closesItsPort = false;
    }

    void snapshotFiles_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("nameTaken");
        QTest::addColumn<int>("mode");
        QTest::newRow("umask 022") << 022 << false << 0644;
        QTest::newRow("umask 077") << 077 << false << 0600;
        QTest::newRow("name already taken") << 022 << true << 0;
    }

    void snapshotFiles()
    {
        QFETCH(int, mask);
        QFETCH(bool, nameTaken);
        QFETCH(int, mode);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString jpeg = folder.filePath("snap.jpg");
        if (nameTaken) {
            QFile mine(jpeg);
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("mine");
        }
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);

        const mode_t previous = umask(mask);
        resetProbe(QFile::encodeName(jpeg));
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        QTRY_VERIFY_WITH_TIMEOUT(probeJpegResult() >= 0, 5000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        umask(previous);

        QCOMPARE(probeJpegResult(), nameTaken ? 0 : 1);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"snap.jpg"});
        QFile written(jpeg);
        QVERIFY(written.open(QIODevice::ReadOnly));
        if (nameTaken) {
            QCOMPARE(written.readAll(), QByteArray("mine"));
        } else {
            struct stat status;
            QCOMPARE(stat(QFile::encodeName(jpeg).constData(), &status), 0);
            QCOMPARE(int(status.st_mode & 0777), mode);
        }
    }

    void callbackFollowsPlayback()
    {
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("long.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        resetProbe();
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        QTRY_VERIFY_WITH_TIMEOUT(probeCalls() >= 10, 5000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        QTest::qWait(200);
        const int calls = probeCalls();
        QTest::qWait(500);
        QCOMPARE(probeCalls(), calls);
    }

    void conversionFailuresLeaveNoFile_data()
    {
        QTest::addColumn<bool>("missingFolder");
        QTest::addColumn<bool>("staleToken");
        QTest::newRow("missing folder") << true << false;
        QTest::newRow("folder where no file can be made") << false << false;
        QTest::newRow("values naming no current picture") << false << true;
    }

    void conversionFailuresLeaveNoFile()
    {
        QFETCH(bool, missingFolder);
        QFETCH(bool, staleToken);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString target = folder.filePath("snap.jpg");
        if (missingFolder)
            target = folder.filePath("absent/snap.jpg");
        else if (!staleToken)
            target = "/proc/snap.jpg"; // not even root makes files there

        QCOMPARE(K5_MP4Play_OpenFile(port, recording("hd.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
        resetProbe(QFile::encodeName(target), staleToken);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, recordingCallback), 1);
        QTRY_COMPARE_WITH_TIMEOUT(probeJpegResult(), 0, 5000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // Each snapshot shows the picture whose values the callback received,
    // and the clock read in the callback is that picture's, at every pace.
    void snapshotShowsThePictureItIsNamedAfter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("wanted");
        const QSize small(640, 360);
        QTest::newRow("1x") << "counter.k5" << 25 << small << 0 << false << 3;
        QTest::newRow("paused") << "counter.k5" << 25 << small << 0 << true << 1;
        QTest::newRow("4x") << "counter.k5" << 25 << small << 2 << false << 4;
        QTest::newRow("16x") << "counter.k5" << 25 << small << 4 << false << 4;
        // Where only the key pictures are decoded.
        QTest::newRow("4K H.265 at 16x") << "uhd.k5" << 15 << QSize(3840, 2160) << 4 << false << 2;
    }

    void snapshotShowsThePictureItIsNamedAfter()
    {
        QFETCH(QString, name);
        QFETCH(int, rate);
        QFETCH(QSize, size);
        QFETCH(int, step);
        QFETCH(bool, paused);
        QFETCH(int, wanted);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        expectSnapshots(folder.path(), wanted);
        QCOMPARE(K5_MP4Play_OpenFile(port, recording(name).constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        for (int i = 0; i < step; ++i)
            QCOMPARE(K5_MP4Play_Fast(port), 1);
        if (paused) {
            QCOMPARE(K5_MP4Play_Pause(port, 1), 1);
            QVERIFY(seekPausedTo(port, 13360, rate));
            QCOMPARE(K5_MP4Play_GetPlayedTime(port), 13);
        }
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, snapshotCallback), 1);
        QTRY_COMPARE_WITH_TIMEOUT(snapshotsWritten(), wanted, 15000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        K5_MP4Play_CloseFile(port);

        std::lock_guard<std::mutex> lock(snapshots.mutex);
        QCOMPARE(snapshots.refused, 0);
        for (const SnapshotProbe::Shot &shot : snapshots.shots) {
            QImage image;
            QVERIFY(image.load(shot.file, "JPEG"));
            QCOMPARE(image.size(), size);
            const int number = pictureNumber(image);
            QCOMPARE(number, int(std::lround(shot.milliseconds * rate / 1000.0)));
            QCOMPARE(qint64(shot.clock), Origin + number / rate);
        }
        if (paused)
            QCOMPARE(pictureNumber(QImage(snapshots.shots[0].file)), 334);
    }

    // A recorder's frame-dated recording is decoded again from the last
    // key before the wanted picture, timed as its demuxer times it reading
    // the file from its start: the snapshot of a time shows the picture
    // the player showed at that time, before and after a gap that comes
    // inside a second (whose first picture the demuxer times at the second
    // itself) and with sound frames between the pictures.
    void frameDatedSnapshotShowsItsPicture_data()
    {
        QTest::addColumn<int>("startMs"); // the recorder's clock at the first picture, past a second
        QTest::addColumn<int>("gapAt");   // in pictures; -1 for none
        QTest::addColumn<bool>("withSound");
        QTest::addColumn<QVector<int>>("wanted");
        // 32 s: beyond the pictures libavformat's probe reads.
        QTest::newRow("whole") << 0 << -1 << false << QVector<int>{0, 37, 250, 555, 799};
        // Key pictures 0.52 s past a second, as recorders start anywhere.
        QTest::newRow("whole, from 0.52 s past a second") << 520 << -1 << false << QVector<int>{0, 11, 12, 250, 555, 799};
        QTest::newRow("a gap after a whole second") << 0 << 400 << false << QVector<int>{399, 400, 450, 799};
        QTest::newRow("a gap inside a second, with sound")
            << 0 << 411 << true << QVector<int>{410, 411, 412, 424, 425, 799};
    }

    void frameDatedSnapshotShowsItsPicture()
    {
        QFETCH(int, startMs);
        QFETCH(int, gapAt);
        QFETCH(bool, withSound);
        QFETCH(QVector<int>, wanted);
        QFile counter(exports.filePath("counter.264"));
        QVERIFY(counter.open(QIODevice::ReadOnly));
        const QByteArray eight = counter.readAll();
        QTemporaryDir folder;
        const QString path = folder.filePath("snapshots.dav");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const QByteArray frames = RecorderExports::dhav(eight + eight + eight + eight,
                                                            QDateTime::fromSecsSinceEpoch(Origin, Qt::UTC).addMSecs(startMs),
                                                            25, QSize(640, 360), false, gapAt, 600, withSound);
            QCOMPARE(out.write(frames), qint64(frames.size()));
        }
        // The recorder's clock gives picture k 40 k ms after the first, 600 s
        // more from the gap on; the demuxer gives the first picture of each
        // second that second, and the next ones its clock's steps from it.
        const auto demuxerMs = [gapAt, startMs](int picture) {
            const auto wall = [gapAt, startMs](int k) {
                return startMs + qint64(k) * 40 + (gapAt >= 0 && k >= gapAt ? 600000 : 0);
            };
            int first = picture;
            while (first > 0 && wall(first - 1) / 1000 == wall(picture) / 1000)
                --first;
            return wall(picture) / 1000 * 1000 + wall(picture) - wall(first);
        };
        for (const int picture : wanted) {
            const QString jpeg = folder.filePath(QString("picture-%1.jpg").arg(picture));
            QVERIFY2(PictureSnapshot::write(path.toStdString(), nullptr, demuxerMs(picture) / 1000.0, 640, 360,
                                            jpeg.toStdString(), [] { return true; }),
                     qPrintable(QString("picture %1").arg(picture)));
            QCOMPARE(pictureNumber(QImage(jpeg)), picture % 200);
        }
    }

    // A seek while playing is announced at the first picture it shows,
    // also where the sound starts before the pictures (by 21 ms here), and
    // mpv's position is the sound's, the seek's target, until the second
    // picture after it. Snapshots show the pictures they are named after.
    // At a sixteenth of the speed each picture stays 0.64 s: the callback,
    // which writes each snapshot before it returns, keeps up also in the
    // sanitized builds.
    void firstPictureAfterASeekWhilePlaying()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        expectSnapshots(folder.path(), 3);
        constexpr double FirstPicture = 0.021333; // the sound starts first
        QCOMPARE(K5_MP4Play_OpenFile(port, recording("soundfirst.k5").constData()), 1);
        QCOMPARE(K5_MP4Play_Play(port, window->winId()), 1);
        QVERIFY(waitForPlayed(port, 1) >= 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(K5_MP4Play_Slow(port), 1);
        // Between two pictures: 6.0213 s and 6.0613 s.
        QCOMPARE(K5_MP4Play_SetPlayedTimeEx(port, 6050), 1);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, snapshotCallback), 1);
        QTRY_COMPARE_WITH_TIMEOUT(snapshotsWritten(), 3, 10000);
        QCOMPARE(K5_MP4Play_SetDisplayCallBack(port, nullptr), 1);
        K5_MP4Play_CloseFile(port);

        std::lock_guard<std::mutex> lock(snapshots.mutex);
        QCOMPARE(snapshots.refused, 0);
        int landing = -1;
        for (const SnapshotProbe::Shot &shot : snapshots.shots) {
            QImage image;
            QVERIFY(image.load(shot.file, "JPEG"));
            const int number = pictureNumber(image);
            QCOMPARE(number, int(std::lround((shot.milliseconds / 1000.0 - FirstPicture) * 25)));
            // Pictures from before the seek may still be heard.
            if (landing < 0 && shot.milliseconds >= 6000)
                landing = shot.milliseconds;
        }
        QCOMPARE(landing, 6061);
    }

    void processExitsWhilePlaying_data()
    {
        const QString file = QString::fromLocal8Bit(recording("hd.k5"));
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window still there") << QStringList{file};
        QTest::newRow("window destroyed first") << QStringList{file, "--destroy"};
        QTest::newRow("file closed, window destroyed, then a new window") << QStringList{file, "--close-destroy"};
    }

    void processExitsWhilePlaying()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(runHelper(arguments), 0);
    }

    // Only the errors of a connection that is closing are dropped: after the
    // component has closed its output, an error on another connection still
    // reaches Xlib's default handler, which reports it and exits.
    void otherXErrorsAreStillReported()
    {
        QByteArray errors;
        QCOMPARE(runHelper({QString::fromLocal8Bit(recording("hd.k5")), "--other-error"}, &errors), 1);
        QVERIFY2(errors.contains("BadWindow"), errors.constData());
    }

    // In a process of its own, which must end normally after closing.
    void everyStepPlaysToTheEnd_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QString file = QString::fromLocal8Bit(recording("short.k5"));
        for (int step = -4; step <= 4; ++step) {
            const QString name = QString("step %1").arg(step);
            QTest::newRow(qPrintable(name + ", window")) << QStringList{file, "--step", QString::number(step)};
            QTest::newRow(qPrintable(name + ", no window"))
                << QStringList{file, "--step", QString::number(step), "--no-window"};
        }
    }

    void everyStepPlaysToTheEnd()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(runHelper(arguments), 0);
    }

    void recognisesRenderersOnTheCpu_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("Mesa's old rasterizer") << "Software Rasterizer" << true;
        QTest::newRow("Apple") << "Apple Software Renderer" << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("AMD") << "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)" << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1050/PCIe/SSE2" << false;
        QTest::newRow("none") << "" << false;
    }

    void recognisesRenderersOnTheCpu()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(RendererProbe::isSoftware(renderer.toStdString()), software);
    }

    // Xvfb has no GPU: the question must reach its CPU renderer, or the
    // component would pick the costlier output without a word.
    void asksTheDisplaysRenderer()
    {
        const std::string renderer = RendererProbe::queryRenderer();
        QVERIFY2(!renderer.empty(), "no OpenGL context on this display");
        QVERIFY2(RendererProbe::isSoftware(renderer), renderer.c_str());
        QVERIFY(RendererProbe::softwareRenderer());
    }
};

QTEST_MAIN(TestPlaySdk)
#include "tst_playsdk.moc"
