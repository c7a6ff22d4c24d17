// The port's states, driven through a fake engine: no window, no
// recording, no mpv. What the port asks of its engine, and what it tells
// its caller, as the engine's events come.
#include "FakeEngine.h"
#include "PlayerPort.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using Event = PlaybackEngine::Event;
using Kind = PlaybackEngine::Event::Kind;
using Calls = std::vector<std::string>;

namespace {

// A minute of 640x360 H.264 at 25 pictures a second.
bool probeMinute(const std::string &path, MediaInfo &info)
{
    info = MediaInfo();
    info.lengthSeconds = 60;
    info.spans = RecordedSpans(60);
    info.width = 640;
    info.height = 360;
    info.codec = 27;
    info.picturesPerSecond = 25;
    info.clockOrigin = 1463061807;
    return path != "absent.k5";
}

// Half a minute, then half a minute more 10 minutes later.
bool probeGappedMinute(const std::string &path, MediaInfo &info)
{
    probeMinute(path, info);
    info.spans = RecordedSpans(660, {{30, 630}});
    return true;
}

Event news(Kind kind, double seconds = 0, bool flag = false)
{
    Event made;
    made.kind = kind;
    made.seconds = seconds;
    made.flag = flag;
    return made;
}

Event started(int64_t entry)
{
    Event made = news(Kind::Started);
    made.entry = entry;
    return made;
}

// A callback that holds the engine's thread until released.
struct HeldCallback {
    std::atomic<int> calls{0};
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    PlayerPort *closesPort = nullptr;
    std::atomic<int> closeResult{-1};
    std::atomic<int> milliseconds{-1};
};
HeldCallback held;

void holdingCallback(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t milliseconds, int32_t, int32_t)
{
    held.milliseconds = milliseconds;
    ++held.calls;
    held.running = true;
    if (held.closesPort)
        held.closeResult = held.closesPort->close() ? 1 : 0;
    while (!held.release)
        std::this_thread::yield();
    held.finished = true;
    held.running = false;
}

// A trial decode that ends when the test says, with the rate it says.
struct Trial {
    std::atomic<int> made{0};
    std::atomic<bool> end{false};
    std::atomic<double> rate{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> returned{false};
};
Trial trial;

double tryDecode(const std::string &, const std::function<bool()> &stillWanted)
{
    ++trial.made;
    while (!trial.end) {
        if (!stillWanted()) {
            trial.stopped = true;
            return 0;
        }
        std::this_thread::yield();
    }
    trial.returned = true;
    return trial.rate;
}

// Key pictures every 16 s of recording.
double keyAfter(const std::string &, const MediaInfo &, double seconds) { return (std::floor(seconds / 16) + 1) * 16; }

std::atomic<int> picturesHeard{0};
void countingCallback(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { ++picturesHeard; }

// The pictures announced, in milliseconds of footage.
std::mutex heardMutex;
std::vector<int32_t> heard;
void hearingCallback(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t milliseconds, int32_t, int32_t)
{
    std::lock_guard<std::mutex> lock(heardMutex);
    heard.push_back(milliseconds);
}

// The minute's last two keys, as keyAfter places them.
std::atomic<int> lastKeysLooks{0};
KeyLocator::LastKeys lastKeysOfMinute(const std::string &, const MediaInfo &)
{
    ++lastKeysLooks;
    return {32, 48};
}

} // namespace

class TestPlayerPort : public QObject {
    Q_OBJECT

    FakeEngine *engine = nullptr;
    bool gapped = false; // the recording the port opens has a gap
    bool seeksToAnyPicture = false; // it is a program stream, whose seeks need a preroll
    bool clockMayJump = false; // ...or a transport stream, whose clock may jump
    bool withSound = false;
    double picturesEnd = -1; // of the recording the port opens
    double firstPicture = 0; // ...and its first picture's time
    std::atomic<int> prerollLooks{0};
    std::function<void()> duringLook; // what another thread does while the port reads the file
    std::unique_ptr<PlayerPort> port;

    // Opens and plays the minute; the engine has started the load and,
    // when `opened`, opened the file.
    void startPlaying(bool opened = true)
    {
        QVERIFY(port->open("minute.k5"));
        QVERIFY(port->play(0x2a));
        QVERIFY(engine);
        engine->deliver(started(engine->lastEntry()));
        if (opened)
            engine->deliver(news(Kind::FileLoaded));
    }

    static int count(const Calls &calls, const std::string &call)
    {
        return int(std::count(calls.begin(), calls.end(), call));
    }

    // The trial ends, the full decode keeping up with every step; what the
    // port asks of the engine then.
    Calls endTrialKeepingUp()
    {
        engine->clearCalls();
        trial.rate = 1500;
        trial.end = true;
        if (!QTest::qWaitFor([] { return trial.returned.load(); }, 5000))
            return {};
        engine->deliver(news(Kind::Other));
        return engine->calls();
    }

    static Calls::const_iterator newDecoderSeek(const Calls &calls)
    {
        return std::find_if(calls.begin(), calls.end(), [](const std::string &call) {
            return call.rfind("seek ", 0) == 0 && call.find(" new decoder") != std::string::npos;
        });
    }

    // Plays the minute with a trial, steps `steps` times from its first
    // picture, and hears of 14.5 s: the port turns to key pictures at the
    // key at 16 s.
    bool turnToTheKeyAt16(int steps, K5_DisplayCallBack callback = nullptr)
    {
        makePort(true);
        startPlaying();
        if (!QTest::qWaitFor([] { return trial.made.load() == 1; }, 5000))
            return false;
        if (callback && !port->setDisplayCallback(callback))
            return false;
        engine->deliver(news(Kind::Position, 0.0));
        for (int i = 0; i < steps; ++i) {
            if (!port->stepSpeed(1))
                return false;
        }
        engine->deliver(news(Kind::Position, 14.5));
        return pollUntil("seek 16 new decoder");
    }

    // Hands the port events, as the engine's polling does, until it asks
    // for `call`.
    bool pollUntil(const std::string &call)
    {
        for (int i = 0; i < 500; ++i) {
            if (count(engine->calls(), call) > 0)
                return true;
            engine->deliver(news(Kind::Other));
            QTest::qWait(10);
        }
        return false;
    }

private slots:
    void init()
    {
        engine = nullptr;
        held.calls = 0;
        held.running = held.release = held.finished = false;
        held.closesPort = nullptr;
        held.closeResult = -1;
        held.milliseconds = -1;
        picturesHeard = 0;
        heard.clear();
        lastKeysLooks = 0;
        withSound = false;
        picturesEnd = -1;
        firstPicture = 0;
        trial.made = 0;
        trial.end = trial.stopped = trial.returned = false;
        trial.rate = 0;
        gapped = false;
        seeksToAnyPicture = false;
        clockMayJump = false;
        prerollLooks = 0;
        duringLook = nullptr;
        makePort(false);
    }

    void makePort(bool withTrial)
    {
        port.reset();
        port = std::make_unique<PlayerPort>(3, PlayerPort::Backend{
            [this](const std::string &path, MediaInfo &info) {
                const bool found = gapped ? probeGappedMinute(path, info) : probeMinute(path, info);
                info.seekPrerollPending = seeksToAnyPicture;
                info.audioCodec = withSound ? 86018 : 0; // AAC
                info.picturesEnd = picturesEnd;
                info.firstPicture = firstPicture;
                info.clockMayJump = clockMayJump;
                return found;
            },
            [this](uintptr_t, PlaybackEngine::Listener listener) {
                auto made = std::make_unique<FakeEngine>(std::move(listener));
                engine = made.get();
                return std::unique_ptr<PlaybackEngine>(std::move(made));
            },
            withTrial ? &tryDecode : nullptr, &keyAfter, [this](const std::string &) {
                ++prerollLooks;
                if (duringLook)
                    std::exchange(duringLook, nullptr)();
                return 3.0 * prerollLooks;
            },
            &lastKeysOfMinute});
    }

    void cleanup()
    {
        held.release = true;
        port.reset();
    }

    // The engine can seek only once the file is open: a seek asked before
    // waits for it, and goes to the engine when the load it belongs to has
    // opened its file, not an earlier one.
    void seekWaitsForTheFile()
    {
        startPlaying(false);
        QVERIFY(port->seek(10000));
        QCOMPARE(count(engine->calls(), "seek 10"), 0);

        // A second load replaces the first before the first has opened.
        QVERIFY(port->play(0x2a));
        engine->deliver(news(Kind::FileLoaded));
        QVERIFY(port->seek(12000));
        QCOMPARE(count(engine->calls(), "seek 12"), 0);
        engine->deliver(started(engine->lastEntry()));
        engine->deliver(news(Kind::FileLoaded));
        QCOMPARE(count(engine->calls(), "seek 10"), 0);
        QCOMPARE(count(engine->calls(), "seek 12"), 1);

        // Once open, at once; beyond the length, to its end.
        engine->clearCalls();
        QVERIFY(port->seek(90000));
        QCOMPARE(engine->calls().back(), std::string("seek 60"));
    }

    // At 16 times, with nothing measured of the full decode, the key
    // pictures only. A seek decodes every picture until playback has gone
    // on from the target, so as to show the very picture asked for; then the
    // key pictures again. Steps taken while the file opens remake the
    // decoder once it is open.
    void exactUntilPlayingThenKeysAgain()
    {
        startPlaying(false);
        for (int i = 0; i < 4; ++i)
            QVERIFY(port->stepSpeed(1));
        QCOMPARE(engine->calls().back(), std::string("speed 16"));
        QCOMPARE(count(engine->calls(), "remake"), 0);
        engine->deliver(news(Kind::FileLoaded));
        const Calls opened = engine->calls();
        QCOMPARE(count(opened, "remake"), 1);
        QCOMPARE(opened[opened.size() - 2], std::string("decoder nonkey thread_type=slice"));

        engine->clearCalls();
        QVERIFY(port->seek(20000));
        QCOMPARE(engine->calls(), (Calls{"decoder default", "seek 20 new decoder"}));

        // Events from before the seek change nothing.
        engine->clearCalls();
        engine->deliver(news(Kind::Position, 5.0));
        engine->deliver(news(Kind::PlaybackRestarted));
        engine->deliver(news(Kind::Position, 12.0));
        QCOMPARE(engine->calls(), Calls{});
        // Landed: a new decoder would show the next key, at 32 s, at once;
        // the port waits for its clock to come near it, and seeks there
        // with a decoder of keys.
        engine->deliver(news(Kind::Position, 20.0));
        QCOMPARE(engine->calls(), Calls{"polling"});
        QVERIFY(pollUntil("seek 32 new decoder"));
        const Calls turned = engine->calls();
        QCOMPARE(turned[turned.size() - 2], std::string("decoder nonkey thread_type=slice"));

        // Back to 4 times: every picture, from where the key is.
        engine->deliver(news(Kind::Position, 32.0));
        engine->clearCalls();
        QVERIFY(port->stepSpeed(-1));
        QVERIFY(port->stepSpeed(-1));
        const Calls slower = engine->calls();
        QCOMPARE(slower.size(), size_t(4));
        QCOMPARE(Calls(slower.begin(), slower.begin() + 3), (Calls{"speed 8", "speed 4", "decoder default"}));
        QVERIFY2(slower.back().rfind("seek 32", 0) == 0 && slower.back().find(" new decoder") != std::string::npos,
                 slower.back().c_str());
    }

    // A decoder of keys ends at the last key. The played time goes on to
    // the length as the clock does, and a seek from there plays on.
    void endOfKeysComesWithTheClock()
    {
        startPlaying(false);
        for (int i = 0; i < 4; ++i)
            QVERIFY(port->stepSpeed(1));
        engine->deliver(news(Kind::FileLoaded));
        engine->deliver(news(Kind::Position, 0.0));
        engine->deliver(news(Kind::Position, 48.0));
        engine->deliver(news(Kind::EndReached, 0, true));
        QVERIFY(port->playedTime() < 60);
        QTRY_COMPARE_WITH_TIMEOUT(port->playedTime(), 60, 5000);

        engine->clearCalls();
        QVERIFY(port->seek(12000));
        QCOMPARE(engine->calls().back(), std::string("play"));
    }

    // In a file whose clock may jump, mpv would show each key 16 s after
    // the one on screen at once: the engine stands still, and the port
    // seeks to each key as its clock reaches it, with the decoder of keys
    // made once. The callback hears of each key once it is shown, at its
    // own time, and of no position mpv gives meanwhile, the seek's or the
    // sound's; a pause of the caller's leaves the engine
    // still when it ends. Past the last key the clock carries the played
    // time to the length, and a seek from there plays on.
    void keyStepsWhereTheClockMayJump()
    {
        clockMayJump = true;
        startPlaying();
        QVERIFY(port->setDisplayCallback(hearingCallback));
        engine->deliver(news(Kind::Position, 0.0));
        for (int i = 0; i < 4; ++i)
            QVERIFY(port->stepSpeed(1));
        engine->deliver(news(Kind::Position, 12.5));
        QVERIFY(pollUntil("seek 16 new decoder"));
        const Calls turned = engine->calls();
        const auto seek = std::find(turned.begin(), turned.end(), "seek 16 new decoder");
        QVERIFY(seek - turned.begin() >= 1);
        QCOMPARE(*(seek - 1), std::string("decoder nonkey thread_type=slice"));
        // The new decoder's seek lands playing, then the engine stands still.
        QCOMPARE(count(turned, "pause"), 0);
        engine->clearCalls();
        // mpv's position during the seek, the key shown, the sound's.
        engine->deliver(news(Kind::Position, 15.8));
        engine->deliver(news(Kind::PlaybackRestarted));
        QCOMPARE(count(engine->calls(), "pause"), 1);
        engine->deliver(news(Kind::Position, 20.7));

        engine->clearCalls();
        QVERIFY(port->pause(true));
        QVERIFY(port->pause(false));
        QCOMPARE(count(engine->calls(), "play"), 0);
        QVERIFY(pollUntil("seek 32"));
        engine->deliver(news(Kind::PlaybackRestarted));
        QVERIFY(pollUntil("seek 48"));
        engine->deliver(news(Kind::Position, 48.0));
        engine->deliver(news(Kind::PlaybackRestarted));
        engine->deliver(news(Kind::Position, 51.3));
        {
            std::lock_guard<std::mutex> lock(heardMutex);
            QCOMPARE(QVector<int>(heard.begin(), heard.end()), (QVector<int>{0, 12500, 16000, 32000, 48000}));
        }
        const Calls stepped = engine->calls();
        QCOMPARE(count(stepped, "play") + count(stepped, "remake"), 0);
        QCOMPARE(count(stepped, "seek 32") + count(stepped, "seek 48"), 2);
        for (int i = 0; i < 100 && port->playedTime() < 60; ++i) {
            engine->deliver(news(Kind::Other));
            QTest::qWait(20);
        }
        QCOMPARE(port->playedTime(), 60);

        engine->clearCalls();
        QVERIFY(port->seek(12000));
        // Asked to play before the seek, the engine would go on from the
        // key on screen and show the next at once.
        const Calls sought = engine->calls();
        const auto seek12 = std::find(sought.begin(), sought.end(), "seek 12 new decoder");
        QVERIFY(seek12 != sought.end());
        QCOMPARE(std::find(sought.begin(), sought.end(), "play"), seek12 + 1);
    }

    // With key pictures only and sound, mpv's position follows the sound
    // once the last key is decoded, while the key before it is still on
    // screen, and past the last. The port announces those two keys, at
    // their own times, also the one whose own position the sound overtook,
    // and nothing in between or after; the played time stays with the key
    // on screen while the clock stands (paused here, so that the wall time
    // the test takes does not count). With every picture decoded again, and
    // without sound, the positions are the pictures'. Each file is looked
    // at once.
    void soundAfterTheLastKeys_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QVector<double>>("positions");
        QTest::addColumn<QString>("then"); // "", "slower": to 4 times, "reopen": the file again, at 16 times
        QTest::addColumn<QVector<double>>("after");
        QTest::addColumn<QVector<int>>("announced"); // milliseconds
        QTest::addColumn<int>("played");
        QTest::addColumn<int>("looks");
        const QVector<double> none;
        QTest::newRow("the keys heard") << true << QVector<double>{16.0, 32.0, 40.7, 47.9, 48.0, 51.2, 55.0} << ""
                                        << none << QVector<int>{0, 16000, 32000, 48000} << 48 << 1;
        QTest::newRow("the last key overtaken") << true << QVector<double>{16.0, 32.0, 44.1, 48.2, 53.9} << ""
                                                << none << QVector<int>{0, 16000, 32000, 48000} << 48 << 1;
        QTest::newRow("both overtaken") << true << QVector<double>{16.0, 33.4, 49.6} << "" << none
                                        << QVector<int>{0, 16000, 32000, 48000} << 48 << 1;
        QTest::newRow("every picture again") << true << QVector<double>{16.0, 32.0} << "slower"
                                             << QVector<double>{40.5, 49.0} << QVector<int>{0, 16000, 32000, 40500, 49000}
                                             << 49 << 1;
        QTest::newRow("the file opened again") << true << QVector<double>{16.0, 32.0} << "reopen"
                                               << QVector<double>{33.0, 49.0} << QVector<int>{0, 16000, 32000, 0, 32000, 48000}
                                               << 48 << 2;
        QTest::newRow("no sound") << false << QVector<double>{16.0, 32.0, 48.0} << "" << none
                                  << QVector<int>{0, 16000, 32000, 48000} << 48 << 0;
    }

    void soundAfterTheLastKeys()
    {
        QFETCH(bool, sound);
        QFETCH(QVector<double>, positions);
        QFETCH(QString, then);
        QFETCH(QVector<double>, after);
        QFETCH(QVector<int>, announced);
        QFETCH(int, played);
        QFETCH(int, looks);
        withSound = sound;
        const auto playAtTheTopStep = [this] {
            for (int i = 0; i < 4; ++i)
                QVERIFY(port->stepSpeed(1));
            engine->deliver(news(Kind::FileLoaded));
            engine->deliver(news(Kind::Position, 0.0));
            QVERIFY(port->pause(true));
        };
        startPlaying(false);
        QVERIFY(port->setDisplayCallback(hearingCallback));
        playAtTheTopStep();
        for (double position : positions)
            engine->deliver(news(Kind::Position, position));
        if (then == "slower") {
            QVERIFY(port->stepSpeed(-1));
            QVERIFY(port->stepSpeed(-1));
        } else if (then == "reopen") {
            startPlaying(false);
            playAtTheTopStep();
        }
        for (double position : after)
            engine->deliver(news(Kind::Position, position));
        QCOMPARE(int(lastKeysLooks), looks);
        {
            std::lock_guard<std::mutex> lock(heardMutex);
            QCOMPARE(QVector<int>(heard.begin(), heard.end()), announced);
        }
        QCOMPARE(port->playedTime(), played);
    }

    // From the last picture's end on, mpv's position follows the sound, and
    // the last picture stays on screen: the played time goes on with it,
    // the callback hears of no picture there, not even at the end itself,
    // where the sound ends with the pictures.
    void positionsPastTheLastPicture_data()
    {
        QTest::addColumn<double>("picturesEnd");
        QTest::addColumn<QVector<int>>("announced"); // milliseconds
        QTest::newRow("the end known") << 40.0 << QVector<int>{0, 39960};
        QTest::newRow("the end not known") << -1.0
                                           << QVector<int>{0, 39960, 40000, 40010, 40500, 45000, 51200};
    }

    void positionsPastTheLastPicture()
    {
        QFETCH(double, picturesEnd);
        QFETCH(QVector<int>, announced);
        withSound = true;
        this->picturesEnd = picturesEnd;
        startPlaying();
        QVERIFY(port->setDisplayCallback(hearingCallback));
        for (double position : {0.0, 39.96, 40.0, 40.01, 40.5, 45.0, 51.2})
            engine->deliver(news(Kind::Position, position));
        {
            std::lock_guard<std::mutex> lock(heardMutex);
            QCOMPARE(QVector<int>(heard.begin(), heard.end()), announced);
        }
        QCOMPARE(port->playedTime(), 51);
    }

    // The picture a seek lands on is announced at its own time. Until the
    // seek lands mpv's position is its target, the picture from before on
    // screen; with sound it stays there while the first picture after the
    // seek is shown, until the second: that first picture is the one from
    // the target on, at the recording's rate. Events: "p<seconds>" a
    // position, "r" the seek landed.
    void firstPictureAfterASeek_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<double>("firstPicture");
        QTest::addColumn<double>("picturesEnd");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QVector<int>>("announced");
        QTest::addColumn<int>("played");
        QTest::newRow("sound, between two pictures")
            << true << 0.0 << -1.0 << false << 10050 << "p10.05 r p10.12 p10.16" << QVector<int>{10080, 10120, 10160} << 10;
        QTest::newRow("sound first, on the second's start")
            << true << 0.0213 << -1.0 << false << 10000 << "p10 r p10.0613" << QVector<int>{10021, 10061} << 10;
        QTest::newRow("sound first, before the next picture's start")
            << true << 0.0213 << -1.0 << false << 10999 << "p10.999 r p11.0613" << QVector<int>{11021, 11061} << 11;
        QTest::newRow("sound first, 4 ms past a picture")
            << true << 0.0213 << -1.0 << false << 10025 << "p10.025 r p10.0613" << QVector<int>{10021, 10061} << 10;
        QTest::newRow("sound, the landing heard before the target")
            << true << 0.0 << -1.0 << false << 10050 << "r p10.05 p10.12" << QVector<int>{10080, 10120} << 10;
        QTest::newRow("sound, a landing from before the seek heard first")
            << true << 0.0 << -1.0 << false << 10050 << "r p10.05 r p10.12" << QVector<int>{10080, 10120} << 10;
        QTest::newRow("sound, paused: mpv's own position follows")
            << true << 0.0213 << -1.0 << true << 10000 << "p10 r p10.0213" << QVector<int>{10021} << 10;
        QTest::newRow("no sound: mpv's own position follows")
            << false << 0.0 << -1.0 << false << 10050 << "p10.05 r p10.08 p10.12" << QVector<int>{10080, 10120} << 10;
        QTest::newRow("no sound, on a picture")
            << false << 0.0 << -1.0 << false << 10080 << "p10.08 r" << QVector<int>{10080} << 10;
        QTest::newRow("sound past the last picture")
            << true << 0.0 << 40.0 << false << 45000 << "p45 r p45.5" << QVector<int>{39960} << 45;
    }

    void firstPictureAfterASeek()
    {
        QFETCH(bool, sound);
        QFETCH(double, firstPicture);
        QFETCH(double, picturesEnd);
        QFETCH(bool, paused);
        QFETCH(int, target);
        QFETCH(QString, events);
        QFETCH(QVector<int>, announced);
        QFETCH(int, played);
        withSound = sound;
        this->firstPicture = firstPicture;
        this->picturesEnd = picturesEnd;
        startPlaying();
        QVERIFY(port->setDisplayCallback(hearingCallback));
        engine->deliver(news(Kind::Position, 3.2));
        engine->deliver(news(Kind::PlaybackRestarted));
        QVERIFY(port->pause(paused));
        {
            std::lock_guard<std::mutex> lock(heardMutex);
            heard.clear();
        }
        QVERIFY(port->seek(target));
        int before = port->playedTime();
        QCOMPARE(before, target / 1000);
        for (const QString &e : events.split(QLatin1Char(' '))) {
            if (e == QLatin1String("r"))
                engine->deliver(news(Kind::PlaybackRestarted));
            else
                engine->deliver(news(Kind::Position, e.mid(1).toDouble()));
            QVERIFY2(port->playedTime() >= before, qPrintable(e));
            before = port->playedTime();
        }
        QCOMPARE(port->playedTime(), played);
        std::lock_guard<std::mutex> lock(heardMutex);
        QCOMPARE(QVector<int>(heard.begin(), heard.end()), announced);
    }

    // The first picture of a recording whose sound starts before it is
    // announced at its own time, not the sound's.
    void firstPictureAfterTheSound()
    {
        withSound = true;
        firstPicture = 0.0213;
        startPlaying();
        QVERIFY(port->setDisplayCallback(hearingCallback));
        for (double position : {0.0, 0.0613})
            engine->deliver(news(Kind::Position, position));
        std::lock_guard<std::mutex> lock(heardMutex);
        QCOMPARE(QVector<int>(heard.begin(), heard.end()), (QVector<int>{21, 61}));
    }

    // Steps taken in quick succession, before anything of the full decode
    // was measured, decode the key pictures only; once the trial decode made
    // at the start says the full decode keeps up, every picture; where it
    // does not, still the key pictures.
    void quickStepsFollowTheTrial_data()
    {
        QTest::addColumn<double>("rate"); // pictures a second the trial reached
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("decoded");
        // 25 pictures a second: 8 times need 200, 16 times 400, with a quarter to spare.
        QTest::newRow("light, 16x") << 1500.0 << 4 << "default";
        QTest::newRow("light, 8x") << 300.0 << 3 << "default";
        QTest::newRow("heavy, 16x") << 300.0 << 4 << "nonkey thread_type=slice";
        QTest::newRow("heavy, 8x") << 120.0 << 3 << "nonkey thread_type=slice";
        QTest::newRow("nothing decoded, 16x") << 0.0 << 4 << "nonkey thread_type=slice";
    }

    void quickStepsFollowTheTrial()
    {
        QFETCH(double, rate);
        QFETCH(int, steps);
        QFETCH(QString, decoded);
        makePort(true);
        startPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(trial.made.load(), 1, 5000);
        for (int i = 0; i < steps; ++i)
            QVERIFY(port->stepSpeed(1));
        const Calls before = engine->calls();
        const auto lastDecoder = std::find_if(before.rbegin(), before.rend(), [](const std::string &call) {
            return call.rfind("decoder ", 0) == 0;
        });
        QVERIFY(lastDecoder != before.rend());
        QCOMPARE(*lastDecoder, std::string("decoder nonkey thread_type=slice"));
        engine->clearCalls();
        trial.rate = rate;
        trial.end = true;
        // The port polls the engine while the trial runs: with key
        // pictures alone the next picture can be many seconds away.
        QCOMPARE(count(before, "polling"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(trial.returned.load(), 5000);
        engine->deliver(news(Kind::Other));
        const bool change = decoded == "default";
        const Calls after = engine->calls();
        QCOMPARE(count(after, "decoder " + decoded.toStdString()), change ? 1 : 0);
        // No picture was shown yet: every picture from where the load
        // starts. A new decoder alone would go on after the key the decoder
        // of keys has decoded.
        QCOMPARE(count(after, "remake"), 0);
        const auto seek = newDecoderSeek(after);
        QCOMPARE(seek != after.end(), change);
        if (change)
            QVERIFY2(std::stod(seek->substr(5)) == 0, seek->c_str());

        // A file of the same kind is not tried again; the trial ends with
        // the file it was made for.
        QVERIFY(port->open("other.k5"));
        QVERIFY(port->play(0x2a));
        QCOMPARE(trial.made.load(), 1);
    }

    // The clock of a step runs from the first picture, not from the step
    // taken while the decoder was still starting: a turn back to every
    // picture seeks to where that clock is, and from the step's time it
    // would skip what was never shown.
    void clockRunsFromTheFirstPicture()
    {
        makePort(true);
        startPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(trial.made.load(), 1, 5000);
        for (int i = 0; i < 3; ++i)
            QVERIFY(port->stepSpeed(1));
        // A second without a picture: 8 s of recording by the step's time.
        QTest::qWait(1000);
        engine->deliver(news(Kind::Position, 0.0));
        const Calls calls = endTrialKeepingUp();
        const auto seek = newDecoderSeek(calls);
        QVERIFY(seek != calls.end());
        QVERIFY2(std::stod(seek->substr(5)) < 4, seek->c_str());
    }

    // Where the clock has run past the end while the decoder of keys fell
    // behind, the turn back to every picture shows the last picture: a
    // seek past the end would show none, and the callback would hear of
    // nothing after the key it had.
    void turnBackNeverPastTheEnd()
    {
        makePort(true);
        startPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(trial.made.load(), 1, 5000);
        engine->deliver(news(Kind::Position, 0.0));
        engine->deliver(news(Kind::Position, 40.0));
        for (int i = 0; i < 4; ++i)
            QVERIFY(port->stepSpeed(1));
        QVERIFY(pollUntil("seek 48 new decoder"));
        // The clock, at 16 times from 48 s, passes the minute's end.
        QTest::qWait(1000);
        const Calls calls = endTrialKeepingUp();
        const auto seek = newDecoderSeek(calls);
        QVERIFY(seek != calls.end());
        const double target = std::stod(seek->substr(5));
        QVERIFY2(target >= 48 && target <= 60 - 1.0 / 25, seek->c_str());
    }

    // Quick steps turn to key pictures at the next key, which the new
    // decoder can show before its position is heard. When the trial then
    // says the full decode keeps up, every picture goes on from that key:
    // from the picture last heard of, the key would come first and the
    // pictures before it after it.
    void turnBackAfterTheKeySought()
    {
        QVERIFY(turnToTheKeyAt16(3));
        const Calls calls = endTrialKeepingUp();
        QCOMPARE(count(calls, "decoder default"), 1);
        const auto seek = newDecoderSeek(calls);
        QVERIFY(seek != calls.end());
        QVERIFY2(std::stod(seek->substr(5)) >= 16, seek->c_str());
    }

    // A key the turn to key pictures sought is shown when the turn back to
    // every picture comes before it was heard of, and the clock has passed
    // it by little: from the clock the key was never shown (a raw stream at
    // 16 times from the start: the key at 2 s sought, then every picture
    // from 2.44 s).
    void turnBackShowsTheKeySought()
    {
        QVERIFY(turnToTheKeyAt16(4));
        // The clock, at 16 times from the first picture, passes the key.
        QTest::qWait(1200);
        const Calls calls = endTrialKeepingUp();
        const auto seek = newDecoderSeek(calls);
        QVERIFY(seek != calls.end());
        QCOMPARE(*seek, std::string("seek 16 new decoder"));
    }

    // A turn back to every picture seeks to the clock, between two
    // pictures: its first picture is announced at its own time, not at the
    // seek's target, which no picture has (the callback heard 0, 484, then
    // 480 ms at 16 times from the start).
    void turnBackAnnouncesItsFirstPicture()
    {
        QVERIFY(turnToTheKeyAt16(4, hearingCallback));
        engine->deliver(news(Kind::Position, 16.0));
        engine->deliver(news(Kind::PlaybackRestarted));
        // The clock, at 16 times from the first picture, passes the key.
        QTest::qWait(1200);
        const Calls calls = endTrialKeepingUp();
        const auto seek = newDecoderSeek(calls);
        QVERIFY(seek != calls.end());
        const double target = std::stod(seek->substr(5));
        QVERIFY2(target > 16, seek->c_str());
        const double first = std::ceil((target - 0.005) * 25) / 25;
        {
            std::lock_guard<std::mutex> lock(heardMutex);
            heard.clear();
        }
        for (double position : {target, -1.0, first + 0.04}) {
            engine->deliver(position < 0 ? news(Kind::PlaybackRestarted) : news(Kind::Position, position));
        }
        std::lock_guard<std::mutex> lock(heardMutex);
        QCOMPARE(heard.size(), size_t(2));
        QVERIFY2(std::abs(heard[0] - first * 1000) <= 1, qPrintable(QString::number(heard[0])));
        QVERIFY2(std::abs(heard[1] - (first + 0.04) * 1000) <= 1, qPrintable(QString::number(heard[1])));
    }

    // How far before its target a seek starts is read from the file when
    // it first plays, once: the playlist's port only opens files.
    void seekPrerollLookedForWhenPlayed_data()
    {
        QTest::addColumn<bool>("anyPicture");
        QTest::addColumn<QString>("options");
        QTest::newRow("program stream") << true << "hr-seek-demuxer-offset=3.000000";
        QTest::newRow("MP4") << false << "hr-seek-demuxer-offset=0.000000";
    }

    void seekPrerollLookedForWhenPlayed()
    {
        QFETCH(bool, anyPicture);
        QFETCH(QString, options);
        seeksToAnyPicture = anyPicture;
        QVERIFY(port->open("minute.k5"));
        QCOMPARE(prerollLooks.load(), 0);
        QVERIFY(port->play(0x2a));
        QCOMPARE(QString::fromStdString(engine->lastLoadOptions()).section(',', 0, 0), options);
        QVERIFY(port->play(0x2a));
        QCOMPARE(prerollLooks.load(), anyPicture ? 1 : 0);
        QVERIFY(port->open("minute.k5"));
        QVERIFY(port->play(0x2a));
        QCOMPARE(prerollLooks.load(), anyPicture ? 2 : 0);
    }

    // Another file opened while the port reads the first is read in turn,
    // and the first's preroll is not given to it.
    void seekPrerollOfAFileOpenedMeanwhile()
    {
        seeksToAnyPicture = true;
        QVERIFY(port->open("first.ps"));
        duringLook = [this] { QVERIFY(port->open("second.ps")); };
        QVERIFY(port->play(0x2a));
        QCOMPARE(prerollLooks.load(), 2);
        QCOMPARE(engine->calls().back(), std::string("load second.ps"));
        QCOMPARE(QString::fromStdString(engine->lastLoadOptions()).section(',', 0, 0),
                 QStringLiteral("hr-seek-demuxer-offset=6.000000"));
    }

    void trialEndsWithItsFile()
    {
        makePort(true);
        startPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(trial.made.load(), 1, 5000);
        QVERIFY(port->close());
        QVERIFY(trial.stopped.load());
    }

    void playedTimeAndEnd_data()
    {
        QTest::addColumn<QList<double>>("positions");
        QTest::addColumn<int>("end"); // 0: none, 1: end reached, 2: paused by the engine, 3: paused by the caller too
        QTest::addColumn<int>("played");
        QTest::newRow("first picture") << QList<double>{0.0} << 0 << 0;
        QTest::newRow("whole seconds") << QList<double>{3.0, 12.96} << 0 << 12;
        QTest::newRow("a time before the start") << QList<double>{-0.02} << 0 << 0;
        QTest::newRow("the last second is not the end") << QList<double>{59.99} << 0 << 59;
        QTest::newRow("past the length, sound still playing") << QList<double>{60.4} << 0 << 59;
        QTest::newRow("end reached") << QList<double>{59.96} << 1 << 60;
        QTest::newRow("paused by the engine at the end") << QList<double>{58.9} << 2 << 60;
        QTest::newRow("paused by the engine elsewhere") << QList<double>{30.0} << 2 << 30;
        QTest::newRow("paused by the caller near the end") << QList<double>{59.2} << 3 << 59;
    }

    void playedTimeAndEnd()
    {
        QFETCH(QList<double>, positions);
        QFETCH(int, end);
        QFETCH(int, played);
        startPlaying();
        if (end == 3)
            QVERIFY(port->pause(true));
        for (double seconds : positions)
            engine->deliver(news(Kind::Position, seconds));
        if (end == 1)
            engine->deliver(news(Kind::EndReached, 0, true));
        else if (end >= 2)
            engine->deliver(news(Kind::Paused, 0, true));
        QCOMPARE(port->playedTime(), played);
        QCOMPARE(port->osdTime(), 1463061807 + played);
        QCOMPARE(port->fileTime(), 60);
    }

    // Across a gap the played time counts footage and the clock the
    // recording's own time; the callback hears the footage's time.
    void positionsMapAcrossAGap_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("end");
        QTest::addColumn<int>("played");
        QTest::addColumn<int>("clock"); // seconds after the first picture's
        QTest::newRow("before the gap") << 12.5 << false << 12 << 12;
        QTest::newRow("the last picture before it") << 29.96 << false << 29 << 29;
        QTest::newRow("the first picture after it") << 630.0 << false << 30 << 630;
        QTest::newRow("after it") << 645.5 << false << 45 << 645;
        QTest::newRow("the last second") << 659.96 << false << 59 << 659;
        QTest::newRow("the end") << 659.96 << true << 60 << 660;
    }

    void positionsMapAcrossAGap()
    {
        QFETCH(double, position);
        QFETCH(bool, end);
        QFETCH(int, played);
        QFETCH(int, clock);
        gapped = true;
        makePort(false);
        startPlaying();
        QCOMPARE(port->fileTime(), 60);
        QVERIFY(port->setDisplayCallback(holdingCallback));
        held.release = true;
        engine->deliver(news(Kind::Position, position));
        if (end)
            engine->deliver(news(Kind::EndReached, 0, true));
        QCOMPARE(port->playedTime(), played);
        QCOMPARE(port->osdTime(), 1463061807 + clock);
        QTRY_COMPARE_WITH_TIMEOUT(held.calls.load(), 1, 5000);
        QCOMPARE(held.milliseconds.load(), int(std::lround(position < 630 ? position * 1000 : (position - 600) * 1000)));
    }

    // A seek counts footage, and goes to the stream time it maps to.
    void seekMapsAcrossAGap_data()
    {
        QTest::addColumn<int>("footage");
        QTest::addColumn<QString>("call");
        QTest::newRow("before the gap") << 12000 << "seek 12";
        QTest::newRow("the end of the first span") << 30000 << "seek 630";
        QTest::newRow("into the second span") << 45500 << "seek 645.5";
        QTest::newRow("past the end") << 90000 << "seek 660";
    }

    void seekMapsAcrossAGap()
    {
        QFETCH(int, footage);
        QFETCH(QString, call);
        gapped = true;
        makePort(false);
        startPlaying();
        engine->clearCalls();
        QVERIFY(port->seek(footage));
        QCOMPARE(engine->calls().back(), call.toStdString());
    }

    // The engine stands still at the end; a seek from there plays on, as
    // one before the end does, but not when the caller paused.
    void seekAfterTheEnd_data()
    {
        QTest::addColumn<bool>("endReached"); // or only paused by the engine
        QTest::addColumn<bool>("callerPaused");
        QTest::addColumn<bool>("playsOn");
        QTest::newRow("end reached") << true << false << true;
        QTest::newRow("paused by the engine at the end") << false << false << true;
        QTest::newRow("paused by the caller") << true << true << false;
    }

    void seekAfterTheEnd()
    {
        QFETCH(bool, endReached);
        QFETCH(bool, callerPaused);
        QFETCH(bool, playsOn);
        startPlaying();
        engine->deliver(news(Kind::Position, 59.96));
        engine->deliver(news(endReached ? Kind::EndReached : Kind::Paused, 0, true));
        QCOMPARE(port->playedTime(), 60);
        if (callerPaused)
            QVERIFY(port->pause(true));
        engine->clearCalls();
        QVERIFY(port->seek(12000));
        const Calls calls = engine->calls();
        QCOMPARE(count(calls, "play"), playsOn ? 1 : 0);
        QCOMPARE(calls[calls.size() - (playsOn ? 2 : 1)], std::string("seek 12"));
        engine->deliver(news(Kind::EndReached, 0, false));
        engine->deliver(news(Kind::Position, 12.0));
        QCOMPARE(port->playedTime(), 12);
    }

    // Until a seek lands, positions heard are from before it, late: the
    // played time and the clock are the target, at once and until the
    // engine has gone on from there, or has met the end instead.
    void seekHoldsItsTarget_data()
    {
        QTest::addColumn<double>("from");      // the position before the seek
        QTest::addColumn<bool>("ended");        // ...at the end
        QTest::addColumn<int>("target");        // ms
        QTest::addColumn<int>("landing");       // 0: lands, 1: meets the end
        QTest::addColumn<double>("after");      // the position heard once landed
        QTest::addColumn<int>("played");        // then
        QTest::newRow("back, while playing") << 25.0 << false << 10000 << 0 << 10.0 << 10;
        QTest::newRow("ahead, while playing") << 12.0 << false << 40500 << 0 << 40.5 << 40;
        QTest::newRow("back from the end") << 59.96 << true << 12000 << 0 << 12.0 << 12;
        QTest::newRow("to the last picture, which ends it") << 20.0 << false << 59960 << 1 << 59.96 << 60;
    }

    void seekHoldsItsTarget()
    {
        QFETCH(double, from);
        QFETCH(bool, ended);
        QFETCH(int, target);
        QFETCH(int, landing);
        QFETCH(double, after);
        QFETCH(int, played);
        startPlaying();
        engine->deliver(news(Kind::Position, from));
        engine->deliver(news(Kind::PlaybackRestarted));
        if (ended)
            engine->deliver(news(Kind::EndReached, 0, true));
        QVERIFY(port->seek(target));
        const int asked = target / 1000;
        QCOMPARE(port->playedTime(), asked);
        QCOMPARE(port->osdTime(), 1463061807 + asked);
        // Late, from before the seek.
        engine->deliver(news(Kind::Position, from + 0.04));
        QCOMPARE(port->playedTime(), asked);
        QCOMPARE(port->osdTime(), 1463061807 + asked);
        if (landing == 0) {
            engine->deliver(news(Kind::EndReached, 0, false));
            engine->deliver(news(Kind::PlaybackRestarted));
            engine->deliver(news(Kind::Position, after));
        } else {
            engine->deliver(news(Kind::Position, after));
            engine->deliver(news(Kind::EndReached, 0, true));
        }
        QCOMPARE(port->playedTime(), played);
        QCOMPARE(port->osdTime(), 1463061807 + played);
        // From there, the positions as they come.
        if (landing == 0) {
            engine->deliver(news(Kind::Position, after + 1.0));
            QCOMPARE(port->playedTime(), played + 1);
        }
    }

    // Events of a load that was replaced, or of none, change nothing.
    void eventsOfAnotherLoadAreIgnored()
    {
        startPlaying();
        engine->deliver(news(Kind::Position, 7.0));
        QVERIFY(port->play(0x2a));
        engine->deliver(news(Kind::Position, 40.0));
        engine->deliver(news(Kind::EndReached, 0, true));
        QCOMPARE(port->playedTime(), 0);
        engine->deliver(started(engine->lastEntry()));
        engine->deliver(news(Kind::Position, 41.0));
        QCOMPARE(port->playedTime(), 41);
    }

    // The callback hears each new picture, and a callback set while a
    // picture is shown hears of that one at once.
    void callbackHearsThePictureShown()
    {
        startPlaying();
        engine->deliver(news(Kind::Position, 2.0));
        QVERIFY(port->setDisplayCallback(countingCallback));
        QTRY_COMPARE_WITH_TIMEOUT(picturesHeard.load(), 1, 5000);
        engine->deliver(news(Kind::Position, 2.04));
        engine->deliver(news(Kind::Position, 2.04));
        QCOMPARE(picturesHeard.load(), 2);
        QVERIFY(port->setDisplayCallback(nullptr));
        engine->deliver(news(Kind::Position, 2.08));
        QCOMPARE(picturesHeard.load(), 2);
    }

    // A close waits for a callback that is running, and after it no
    // callback comes; a close from inside the callback does not wait for
    // itself.
    void closeWhileTheCallbackRuns_data()
    {
        QTest::addColumn<bool>("fromTheCallback");
        QTest::newRow("from another thread") << false;
        QTest::newRow("from the callback") << true;
    }

    void closeWhileTheCallbackRuns()
    {
        QFETCH(bool, fromTheCallback);
        startPlaying();
        QVERIFY(port->setDisplayCallback(holdingCallback));
        if (fromTheCallback) {
            held.closesPort = port.get();
            held.release = true;
            engine->deliver(news(Kind::Position, 1.0));
            QCOMPARE(held.closeResult.load(), 1);
            engine->deliver(news(Kind::Position, 2.0));
            QCOMPARE(held.calls.load(), 1);
            QCOMPARE(port->playedTime(), 0);
            return;
        }
        engine->send(news(Kind::Position, 1.0));
        QTRY_VERIFY_WITH_TIMEOUT(held.running.load(), 5000);
        std::atomic<bool> closing{false};
        bool finishedWhenClosed = false;
        std::thread closer([&] {
            closing = true;
            port->close();
            finishedWhenClosed = held.finished;
        });
        QTRY_VERIFY_WITH_TIMEOUT(closing.load(), 5000);
        held.release = true;
        closer.join();
        QVERIFY(finishedWhenClosed);
        QCOMPARE(held.calls.load(), 1);
        QCOMPARE(port->playedTime(), 0);
        QVERIFY(!port->play(0x2a));
    }
};

QTEST_GUILESS_MAIN(TestPlayerPort)
#include "tst_player_port.moc"
