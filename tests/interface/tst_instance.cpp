// Real processes on one channel: a first instance, and later starts that
// hand it their path.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <memory>
#include <vector>

class TestInstance : public QObject {
    Q_OBJECT

    QString key;
    // The channel lives in a runtime folder of the test's own.
    QTemporaryDir runtime;
    std::unique_ptr<QProcess> first;
    QStringList received;

    static QString helper()
    {
        // Built beside the test.
        return QCoreApplication::applicationDirPath() + QStringLiteral("/instance_helper");
    }

    std::unique_ptr<QProcess> start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("TMPDIR"), runtime.path());
        process->setProcessEnvironment(environment);
        process->start(helper(), QStringList{key} + arguments);
        return process;
    }

    // A start by another user, with that user's own runtime folder and the
    // temporary folder that all users share.
    std::unique_ptr<QProcess> startAs(const QString &user, const QString &userRuntime, const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), userRuntime);
        environment.insert(QStringLiteral("HOME"), userRuntime);
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("setpriv"), QStringList{"--reuid", user, "--regid", user, "--clear-groups",
                                                              helper(), key} + arguments);
        return process;
    }

    void startFirst()
    {
        first = start({});
        QVERIFY(first->waitForReadyRead(10000));
        QCOMPARE(first->readLine().trimmed(), QByteArray("first"));
    }

    // A later start that ended, with what it said if it failed.
    static QByteArray ending(QProcess &later)
    {
        if (later.state() != QProcess::NotRunning && !later.waitForFinished(10000))
            return "still running after 10 s";
        if (later.exitStatus() != QProcess::NormalExit)
            return "crashed";
        if (later.exitCode() != 0)
            return "exit code " + QByteArray::number(later.exitCode()) + ": " + later.readAllStandardError();
        return "ended";
    }

    // Paths the first instance has received so far.
    QStringList readReceived()
    {
        while (first->canReadLine())
            received << QString::fromUtf8(first->readLine()).chopped(1);
        return received;
    }

    bool waitForReceived(int count, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (readReceived().size() < count && clock.elapsed() < ms)
            first->waitForReadyRead(100);
        return readReceived().size() >= count;
    }

    int sendAndWait(const QString &path, qint64 *elapsed = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        auto second = start({path});
        if (!second->waitForFinished(10000))
            return -1;
        if (elapsed)
            *elapsed = clock.elapsed();
        return second->exitStatus() == QProcess::NormalExit ? second->exitCode() : -2;
    }

private slots:
    void init()
    {
        key = QStringLiteral("TarnelPlayerTest-") + QUuid::createUuid().toString(QUuid::Id128);
        received.clear();
        startFirst();
    }

    void cleanup()
    {
        if (first) {
            first->kill();
            first->waitForFinished();
        }
        first.reset();
        auto release = start({QStringLiteral("--release")});
        release->waitForFinished(5000);
    }

    void laterStartHandsItsPathOver_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("ASCII") << QStringLiteral("/videos/parking.k5");
        QTest::newRow("non-ASCII") << QStringLiteral("/vidéos/Caméra été/entrée n°1.k5");
        QTest::newRow("300 bytes") << QStringLiteral("/") + QString(296, QLatin1Char('p')) + QStringLiteral(".k5");
    }

    void laterStartHandsItsPathOver()
    {
        QFETCH(QString, path);
        qint64 elapsed = 0;
        QCOMPARE(sendAndWait(path, &elapsed), 0);
        QVERIFY2(elapsed < 1000, qPrintable(QString("the later start took %1 ms").arg(elapsed)));
        QVERIFY(waitForReceived(1, 1000));
        QCOMPARE(received, QStringList{path});
    }

    void otherSuffixesAndEmptyArgumentsAreDropped()
    {
        QCOMPARE(sendAndWait(QStringLiteral("/videos/clip.K5")), 0);
        QCOMPARE(sendAndWait(QString()), 0);
        QCOMPARE(sendAndWait(QStringLiteral("/videos/last.k5")), 0);
        QVERIFY(waitForReceived(1));
        QTest::qWait(500);
        QCOMPARE(readReceived(), QStringList{"/videos/last.k5"});
    }

    void oneDrainAddsInPathOrder()
    {
        auto writer = start({"--write", "/v/b.k5", "/v/a.k5", "/v/C.k5", "/v/d.K5", "/v/clip.avi"});
        QVERIFY(writer->waitForFinished(5000));
        QCOMPARE(writer->exitCode(), 0);
        QVERIFY(waitForReceived(3));
        QTest::qWait(300);
        // Ordinal order: capitals first; other suffixes dropped.
        QCOMPARE(readReceived(), (QStringList{"/v/C.k5", "/v/a.k5", "/v/b.k5"}));
    }

    void twentyStartsAtOnceLoseNothing()
    {
        std::vector<std::unique_ptr<QProcess>> seconds;
        QStringList expected;
        for (int i = 0; i < 20; ++i) {
            const QString path = QStringLiteral("/videos/%1-%2.k5").arg(QString(120, QLatin1Char('x'))).arg(i, 2, 10, QLatin1Char('0'));
            expected << path;
            seconds.push_back(start({path}));
        }
        for (auto &second : seconds)
            QCOMPARE(ending(*second), QByteArray("ended"));
        QVERIFY(waitForReceived(20));
        QStringList got = readReceived();
        got.sort();
        QCOMPARE(got, expected);
    }

    // A later start that finds no room says so and fails; the player drains
    // what was there and never receives that path.
    void aFullChannelIsReportedBySender()
    {
        QVERIFY(::kill(pid_t(first->processId()), SIGSTOP) == 0);
        QStringList waiting;
        for (int i = 0; i < 41; ++i)
            waiting << QStringLiteral("/videos/%1-%2.k5").arg(QString(106, QLatin1Char('w'))).arg(i, 2, 10, QLatin1Char('0'));
        auto writer = start(QStringList{"--write"} + waiting);
        QVERIFY(writer->waitForFinished(5000));
        QCOMPARE(writer->exitCode(), 0);

        const QString refused = QStringLiteral("/videos/%1.k5").arg(QString(110, QLatin1Char('r')));
        QElapsedTimer clock;
        clock.start();
        auto later = start({refused});
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(later->exitCode(), 1);
        QVERIFY(clock.elapsed() >= 3000);
        QVERIFY(later->readAllStandardError().contains("n'a pas pu recevoir " + refused.toUtf8()));

        QVERIFY(::kill(pid_t(first->processId()), SIGCONT) == 0);
        QVERIFY(waitForReceived(41));
        QTest::qWait(500);
        QStringList got = readReceived();
        got.sort();
        QCOMPARE(got, waiting);
    }

    // After later starts have come and gone, the lock still keeps a writer
    // and the player's drain apart: a record half written under the lock is
    // not read until it is whole.
    void aLaterStartLeavesTheLockExclusive()
    {
        QCOMPARE(sendAndWait(QString()), 0);
        QCOMPARE(sendAndWait(QStringLiteral("/videos/one.k5")), 0);
        QVERIFY(waitForReceived(1));

        auto writer = start({"--half", "/videos/whole-record.k5"});
        QVERIFY(writer->waitForReadyRead(5000));
        QCOMPARE(writer->readLine().trimmed(), QByteArray("half"));
        // Three polls of the player while the lock is held.
        QTest::qWait(600);
        QCOMPARE(readReceived().size(), 1);
        writer->write("\n");
        writer->closeWriteChannel();
        QVERIFY(writer->waitForFinished(5000));
        QCOMPARE(writer->exitCode(), 0);
        QVERIFY(waitForReceived(2));
        QCOMPARE(received, (QStringList{"/videos/one.k5", "/videos/whole-record.k5"}));
    }

    // Starts with no player running: one becomes the player, the others
    // hand their paths to it.
    void startsAtOnceWithoutPlayerMakeOne()
    {
        first->kill();
        QVERIFY(first->waitForFinished(5000));
        first.reset();
        auto release = start({QStringLiteral("--release")});
        QVERIFY(release->waitForFinished(5000));

        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 10; ++i)
            starts.push_back(start({QStringLiteral("/videos/at-once-%1.k5").arg(i)}));
        const auto ended = [&starts] {
            return std::count_if(starts.begin(), starts.end(),
                                 [](const auto &s) { return s->state() == QProcess::NotRunning; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(ended(), 9, 10000);
        QStringList expected;
        for (int i = 0; i < 10; ++i) {
            auto &s = starts[size_t(i)];
            if (s->state() == QProcess::NotRunning) {
                QCOMPARE(ending(*s), QByteArray("ended"));
                expected << QStringLiteral("/videos/at-once-%1.k5").arg(i);
            } else {
                first = std::move(s);
            }
        }
        QVERIFY(first);
        // The channel opens before the player is built and says "first":
        // the other starts may well have ended by then.
        QVERIFY(first->canReadLine() || first->waitForReadyRead(10000));
        QCOMPARE(first->readLine().trimmed(), QByteArray("first"));
        QVERIFY(waitForReceived(9));
        QTest::qWait(300);
        QStringList got = readReceived();
        got.sort();
        QCOMPARE(got, expected);
    }

    // While this user's player runs, another user's starts make a player of
    // their own and hand later paths to it, not to this one.
    void anotherUserHasAChannelOfTheirOwn()
    {
        if (::geteuid() != 0)
            QSKIP("starting the player as another user needs root (useradd, setpriv)");
        const QString user = QStringLiteral("tarnelplayer-essai");
        QProcess id;
        id.start(QStringLiteral("id"), {"-u", user});
        QVERIFY(id.waitForFinished(5000));
        const bool created = id.exitCode() != 0;
        if (created)
            QCOMPARE(QProcess::execute(QStringLiteral("useradd"), {"--system", "--no-create-home", user}), 0);
        const auto removeUser = qScopeGuard([&] {
            if (created)
                QProcess::execute(QStringLiteral("userdel"), {user});
        });
        // On a tmpfs, as a desktop's runtime folders are. A channel is found
        // through its key file's device and inode, which on the disk that
        // holds the temporary folder a removed file of another test may
        // have had, and that test's user may still hold a segment there.
        QTemporaryDir userRuntime(QDir(QStringLiteral("/dev/shm")).exists()
                                      ? QStringLiteral("/dev/shm/tst_instance-XXXXXX")
                                      : QDir::tempPath() + QStringLiteral("/tst_instance-XXXXXX"));
        QVERIFY(userRuntime.isValid());
        QCOMPARE(QProcess::execute(QStringLiteral("chown"), {user, userRuntime.path()}), 0);
        // The build tree must be reachable by the other user.
        QVERIFY2(QFileInfo(helper()).isExecutable(), qPrintable(helper()));

        auto userFirst = startAs(user, userRuntime.path(), {});
        // A killed player leaves its segment behind; it is removed while its
        // key file still names it, or it could take a later channel's key.
        const auto stopUserFirst = qScopeGuard([&] {
            userFirst->kill();
            userFirst->waitForFinished();
            auto release = startAs(user, userRuntime.path(), {QStringLiteral("--release")});
            release->waitForFinished(5000);
        });
        QVERIFY2(userFirst->waitForReadyRead(10000), userFirst->readAllStandardError().constData());
        QCOMPARE(userFirst->readLine().trimmed(), QByteArray("first"));

        auto userLater = startAs(user, userRuntime.path(), {"/videos/their-own.k5"});
        QCOMPARE(ending(*userLater), QByteArray("ended"));
        QTRY_VERIFY_WITH_TIMEOUT(userFirst->canReadLine(), 5000);
        QCOMPARE(userFirst->readLine().trimmed(), QByteArray("/videos/their-own.k5"));

        QCOMPARE(sendAndWait(QStringLiteral("/videos/mine.k5")), 0);
        QVERIFY(waitForReceived(1));
        QCOMPARE(received, QStringList{"/videos/mine.k5"});
    }

    void garbageInTheChannelLosesNothingSentAfter()
    {
        auto garbage = start({QStringLiteral("--garbage")});
        QVERIFY(garbage->waitForFinished(5000));
        QCOMPARE(garbage->exitCode(), 0);
        QCOMPARE(sendAndWait(QStringLiteral("/videos/after.k5")), 0);
        QVERIFY(waitForReceived(1));
        QCOMPARE(received, QStringList{"/videos/after.k5"});
    }

    void aCrashedFirstInstanceDoesNotLockOut()
    {
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(5000));
        received.clear();
        startFirst();
        QCOMPARE(sendAndWait(QStringLiteral("/videos/again.k5")), 0);
        QVERIFY(waitForReceived(1));
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
