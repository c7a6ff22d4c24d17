// The index of long raw streams: the length estimated from samples against
// the exact count, the disk cache's keys and what it refuses, and the
// shared background count, stopped, reused and sought in before it ends.
// Long streams are short recordings repeated: raw Annex B streams
// concatenate. No display needed.
#include "IndexCache.h"
#include "ReadCounter.h"
#include "RawStreamEstimate.h"
#include "SeekCommand.h"
#include "SharedIndex.h"
#include "StreamIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/eval.h>
}
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString recording(const QString &name) { return QStringLiteral(RECORDINGS_DIR "/") + name; }

// Each recording of `blocks` repeated as often as given, one after the other.
bool concatenate(const QString &path, const QList<QPair<QString, int>> &blocks)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const auto &block : blocks) {
        QFile in(recording(block.first));
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = in.readAll();
        QByteArray run;
        for (int i = 0; i < block.second; ++i)
            run += bytes;
        if (out.write(run) != run.size())
            return false;
    }
    return true;
}

StreamIndex::Codec codecOf(const QString &name)
{
    return name.contains(QStringLiteral("265")) ? StreamIndex::Codec::H265 : StreamIndex::Codec::H264;
}

int cacheFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).size();
}

} // namespace

class TestRawStreamIndex : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QString cacheFolder;
    // A stream long enough that its count is under way while the test looks.
    QString longStream;
    StreamIndex longExact;

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath(QStringLiteral("cache"))));
        cacheFolder = QString::fromStdString(IndexCache::defaultFolder());
        QVERIFY(cacheFolder.startsWith(work.path()));
        longStream = work.filePath(QStringLiteral("long.264"));
        QVERIFY(concatenate(longStream, {{QStringLiteral("raw264.k5"), 2500}}));
        QVERIFY(longExact.scan(longStream.toStdString(), StreamIndex::Codec::H264));
    }

    // A decoder of key pictures gives a raw stream one picture's time per
    // picture; the filter's expression gives each key its own time, the
    // Nth decoded being the Nth key listed, and the last spacing past them.
    void keyTimesFollowTheKeys_data()
    {
        QTest::addColumn<QList<qint64>>("keys"); // picture numbers
        QTest::addColumn<int>("exactFor");       // decoded pictures whose time is a listed key's
        QTest::newRow("steady") << QList<qint64>{0, 50, 100, 150} << 4;
        QTest::newRow("the spacing changes") << QList<qint64>{0, 50, 100, 125, 150, 400} << 6;
        QTest::newRow("from a key far in") << QList<qint64>{90000, 90050} << 2;
        QList<qint64> turns{0};
        for (int i = 1; i < 60; ++i)
            turns.append(turns.last() + (i % 2 ? 10 : 20));
        // A spacing that changes at every key: the first stretches are
        // exact, the rest go on at the last spacing written.
        QTest::newRow("more stretches than written") << turns << 31;
    }

    void keyTimesFollowTheKeys()
    {
        QFETCH(QList<qint64>, keys);
        QFETCH(int, exactFor);
        constexpr double PerPicture = 0.04;
        const std::vector<int64_t> list(keys.begin(), keys.end());
        const std::string expression = SeekCommand::keyTimes(list, PerPicture);
        const char *names[] = {"N", nullptr};
        const auto timeOf = [&](int n, double &seconds) {
            const double values[] = {double(n)};
            return av_expr_parse_and_eval(&seconds, expression.c_str(), names, values, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, 0, nullptr) >= 0;
        };
        double seconds = 0;
        for (int n = 0; n < exactFor; ++n) {
            QVERIFY2(timeOf(n, seconds), expression.c_str());
            QVERIFY2(std::abs(seconds - list[size_t(n)] * PerPicture) < 1e-6,
                     qPrintable(QString("picture %1 at %2 s, key at %3 s").arg(n).arg(seconds).arg(list[size_t(n)] * PerPicture)));
        }
        if (exactFor == int(list.size())) {
            // Past the keys counted, the last spacing goes on.
            const double spacing = (list[list.size() - 1] - list[list.size() - 2]) * PerPicture;
            for (int extra = 0; extra < 3; ++extra) {
                QVERIFY(timeOf(exactFor + extra, seconds));
                QCOMPARE(std::round(seconds * 1000), std::round((list.back() * PerPicture + (extra + 1) * spacing) * 1000));
            }
        } else {
            // Still in order past the stretches written.
            double before = 0;
            QVERIFY(timeOf(exactFor - 1, before));
            for (int n = exactFor; n < int(list.size()); ++n) {
                QVERIFY(timeOf(n, seconds));
                QVERIFY(seconds > before);
                before = seconds;
            }
        }
    }

    // Fewer bytes per picture in one part of a stream than in another, or
    // in turn, are weighed as the file holds them.
    void estimatesTheCount_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("firstRepeats");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondRepeats");
        QTest::addColumn<int>("rounds");
        QTest::newRow("H.264, one stream over and over") << "raw264.k5" << 260 << "" << 0 << 1;
        QTest::newRow("H.265, one stream over and over") << "raw265.k5" << 350 << "" << 0 << 1;
        QTest::newRow("H.264, small pictures then large ones") << "rawquadrants.k5" << 1000 << "raw264.k5" << 130 << 1;
        QTest::newRow("H.264, large pictures then small ones") << "raw264.k5" << 200 << "rawquadrants.k5" << 400 << 1;
        QTest::newRow("H.264, small and large pictures in turn") << "rawquadrants.k5" << 7 << "raw264.k5" << 3 << 60;
        QTest::newRow("H.264, streams cut inside a picture in turn") << "rawcut.k5" << 5 << "raw264.k5" << 1 << 120;
        QTest::newRow("H.264, heavy keys in groups longer than a window") << "rawheavykeys.k5" << 3 << "" << 0 << 1;
        QTest::newRow("H.264, heavy keys, a longer file") << "rawheavykeys.k5" << 7 << "" << 0 << 1;
    }

    void estimatesTheCount()
    {
        QFETCH(QString, first);
        QFETCH(int, firstRepeats);
        QFETCH(QString, second);
        QFETCH(int, secondRepeats);
        QFETCH(int, rounds);
        const QString path = work.filePath(QStringLiteral("estimated.264"));
        QList<QPair<QString, int>> blocks;
        for (int i = 0; i < rounds; ++i) {
            blocks << qMakePair(first, firstRepeats);
            if (secondRepeats > 0)
                blocks << qMakePair(second, secondRepeats);
        }
        QVERIFY(concatenate(path, blocks));
        QVERIFY(QFileInfo(path).size() > RawStreamEstimate::WholeFileBytes);

        RawStreamEstimate estimate;
        const qint64 before = bytesReadSoFar();
        QVERIFY(estimate.measure(path.toStdString(), codecOf(first)));
        const qint64 read = bytesReadSoFar() - before;
        QVERIFY2(read <= 16 << 20, qPrintable(QString::number(read)));

        StreamIndex exact;
        QVERIFY(exact.scan(path.toStdString(), codecOf(first)));
        const double error = std::abs(double(estimate.pictures() - exact.pictures())) / double(exact.pictures());
        QVERIFY2(error <= 0.01, qPrintable(QStringLiteral("%1 estimated, %2 counted")
                                               .arg(estimate.pictures())
                                               .arg(exact.pictures())));
        QCOMPARE(estimate.rateNumerator() * exact.rateDenominator(), exact.rateNumerator() * estimate.rateDenominator());
        QFile::remove(path);
    }

    // However the stream falls in the file, the estimate reads what it is
    // allowed, and no more: a recording with a long stretch of nothing
    // (a hole, as a recorder's file preallocated and cut by a power loss
    // leaves) has no picture near most of its points to end their edges.
    void estimateReadsABoundedAmount_data()
    {
        QTest::addColumn<QList<qint64>>("layout"); // MB of stream, then of hole, in turn
        QTest::newRow("a stream, then a hole") << QList<qint64>{4, 4000};
        QTest::newRow("a hole between two streams") << QList<qint64>{4, 4000, 4};
        QTest::newRow("streams and holes in turn") << QList<qint64>{2, 300, 2, 300, 2, 300, 2};
    }

    void estimateReadsABoundedAmount()
    {
        QFETCH(QList<qint64>, layout);
        const QString path = work.filePath(QStringLiteral("holes.264"));
        QFile::remove(path);
        QFile in(recording(QStringLiteral("rawheavykeys.k5")));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray stream = in.readAll();
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (int i = 0; i < layout.size(); ++i) {
                const qint64 bytes = layout[i] << 20;
                if (i % 2) {
                    QVERIFY(out.resize(out.size() + bytes));
                    QVERIFY(out.seek(out.size()));
                    continue;
                }
                for (qint64 written = 0; written < bytes; written += stream.size())
                    QCOMPARE(out.write(stream.left(int(std::min<qint64>(stream.size(), bytes - written)))),
                             qint64(std::min<qint64>(stream.size(), bytes - written)));
            }
        }
        RawStreamEstimate estimate;
        const qint64 before = bytesReadSoFar();
        QVERIFY(estimate.measure(path.toStdString(), StreamIndex::Codec::H264));
        const qint64 read = bytesReadSoFar() - before;
        QVERIFY2(read <= 12 << 20, qPrintable(QString::number(read)));
        QVERIFY(estimate.pictures() > 0);
        QFile::remove(path);
    }

    // What is kept comes back for the same file only; anything else in its
    // place is ignored.
    void cacheRefuses_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("half written") << "truncated";
        QTest::newRow("from another version") << "version";
        QTest::newRow("a byte changed") << "flipped";
        QTest::newRow("the file written to since") << "modified";
        QTest::newRow("the file grown since") << "grown";
        QTest::newRow("another name for the same file") << "link";
    }

    void cacheRefuses()
    {
        QFETCH(QString, fault);
        const QString folder = work.filePath(QStringLiteral("refuses"));
        const QString source = work.filePath(QStringLiteral("kept.264"));
        QVERIFY(concatenate(source, {{QStringLiteral("raw264.k5"), 3}}));
        StreamIndex index;
        QVERIFY(index.scan(source.toStdString(), StreamIndex::Codec::H264));
        const IndexCache cache(folder.toStdString());
        IndexCache::FileKey key;
        QVERIFY(IndexCache::keyOf(source.toStdString(), key));
        QVERIFY(cache.store(key, index));

        StreamIndex back;
        QVERIFY(cache.load(key, back));
        QCOMPARE(back.pictures(), index.pictures());
        QCOMPARE(back.keys().size(), index.keys().size());
        QCOMPARE(back.keys().back().offset, index.keys().back().offset);
        QCOMPARE(back.rateNumerator(), index.rateNumerator());

        const QString kept = QString::fromStdString(cache.fileFor(key));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (fault == "truncated") {
            QVERIFY(file.resize(bytes.size() / 2));
        } else if (fault == "version" || fault == "flipped") {
            bytes[fault == "version" ? 7 : bytes.size() - 20] = char(bytes[fault == "version" ? 7 : bytes.size() - 20] ^ 1);
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        } else if (fault == "modified") {
            struct timespec times[2] = {{0, UTIME_OMIT}, {key.modifiedSeconds + 1, 0}};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
            QVERIFY(IndexCache::keyOf(source.toStdString(), key));
        } else if (fault == "grown") {
            QVERIFY(concatenate(source, {{QStringLiteral("raw264.k5"), 4}}));
            QVERIFY(IndexCache::keyOf(source.toStdString(), key));
        } else if (fault == "link") {
            const QString other = work.filePath(QStringLiteral("other.264"));
            QFile::remove(other);
            QCOMPARE(link(QFile::encodeName(source).constData(), QFile::encodeName(other).constData()), 0);
            QVERIFY(IndexCache::keyOf(other.toStdString(), key));
        }
        file.close();
        QVERIFY(!cache.load(key, back));
        // Made again in its place.
        QVERIFY(index.scan(source.toStdString(), StreamIndex::Codec::H264));
        QVERIFY(cache.store(key, index));
        QVERIFY(cache.load(key, back));
        QCOMPARE(back.pictures(), index.pictures());
    }

    // The folder and its files are this user's alone, and a folder others
    // may enter is not used.
    void cacheIsPrivate()
    {
        const QString folder = work.filePath(QStringLiteral("private/deeper"));
        const IndexCache cache(folder.toStdString());
        StreamIndex index;
        QVERIFY(index.scan(recording(QStringLiteral("raw264.k5")).toStdString(), StreamIndex::Codec::H264));
        IndexCache::FileKey key;
        QVERIFY(IndexCache::keyOf(recording(QStringLiteral("raw264.k5")).toStdString(), key));
        QVERIFY(cache.store(key, index));
        struct stat status;
        QCOMPARE(stat(QFile::encodeName(folder).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 0777), 0700);
        QCOMPARE(stat(cache.fileFor(key).c_str(), &status), 0);
        QCOMPARE(int(status.st_mode & 0777), 0600);

        QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0755), 0);
        StreamIndex back;
        QVERIFY(!cache.load(key, back));
        QVERIFY(!cache.store(key, index));
    }

    // However many recordings are opened, the folder keeps the last ones.
    void cacheStaysBounded()
    {
        const QString folder = work.filePath(QStringLiteral("bounded"));
        const IndexCache cache(folder.toStdString());
        StreamIndex index;
        QVERIFY(index.scan(recording(QStringLiteral("raw264.k5")).toStdString(), StreamIndex::Codec::H264));
        IndexCache::FileKey key;
        QVERIFY(IndexCache::keyOf(recording(QStringLiteral("raw264.k5")).toStdString(), key));
        const int stored = int(IndexCache::KeptFiles) + 10;
        for (int i = 0; i < stored; ++i) {
            key.path = "/recordings/" + std::to_string(i) + ".264";
            QVERIFY(cache.store(key, index));
        }
        QCOMPARE(cacheFiles(folder), int(IndexCache::KeptFiles));
        StreamIndex back;
        QVERIFY(cache.load(key, back));

        // Files written in one tick of the file system's clock, or before the
        // clock was set back, are as recent as the one just written or more:
        // that one is still kept.
        const timespec later[2] = {{time(nullptr) + 86400, 0}, {time(nullptr) + 86400, 0}};
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(QDir(folder).filePath(name)).constData(), later, 0), 0);
        key.path = "/recordings/last.264";
        QVERIFY(cache.store(key, index));
        QCOMPARE(cacheFiles(folder), int(IndexCache::KeptFiles));
        QVERIFY(cache.load(key, back));
    }

    // Two ports opening the same file share one count; the last to let go
    // stops it, and nothing half counted is kept. The file's pages are
    // dropped first, so that the count waits for the disk as it does for a
    // file not read before.
    void closeDuringTheCount()
    {
        QDir(cacheFolder).removeRecursively();
        {
            QFile cold(longStream);
            QVERIFY(cold.open(QIODevice::ReadOnly));
            QCOMPARE(posix_fadvise(cold.handle(), 0, 0, POSIX_FADV_DONTNEED), 0);
        }
        std::shared_ptr<SharedIndex> first = SharedIndex::open(longStream.toStdString(), StreamIndex::Codec::H264);
        QVERIFY(first);
        std::shared_ptr<SharedIndex> second = SharedIndex::open(longStream.toStdString(), StreamIndex::Codec::H264);
        QCOMPARE(second.get(), first.get());
        QCOMPARE(SharedIndex::held(), size_t(1));
        QVERIFY(first->building());
        first.reset();
        QVERIFY(second->building());
        second.reset();
        QCOMPARE(SharedIndex::held(), size_t(0));
        QCOMPARE(cacheFiles(cacheFolder), 0);
    }

    // Until the count reaches the target, a seek lands on a real key whose
    // number the estimate gives; once it has, on the exact picture. The
    // finished index is kept, and the next open finds it done.
    void seekBeforeTheCountEnds()
    {
        QDir(cacheFolder).removeRecursively();
        std::shared_ptr<SharedIndex> index = SharedIndex::open(longStream.toStdString(), StreamIndex::Codec::H264);
        QVERIFY(index);
        const double target = index->timeOf(longExact.pictures() * 9 / 10);
        const std::vector<StreamIndex::Key> &keys = longExact.keys();

        const SharedIndex::Place early = index->locate(target);
        const auto key = std::find_if(keys.begin(), keys.end(),
                                      [&](const StreamIndex::Key &k) { return k.offset == early.keyOffset; });
        QVERIFY(key != keys.end());
        QVERIFY(std::abs(double(early.keyPicture - key->picture)) <= 0.01 * double(longExact.pictures()));
        if (early.exact)
            QCOMPARE(early.keyPicture, key->picture);

        QTRY_VERIFY_WITH_TIMEOUT(index->done(), 60000);
        QCOMPARE(index->pictures(), longExact.pictures());
        const SharedIndex::Place exact = index->locate(target);
        const int64_t picture = longExact.pictureAt(target);
        QVERIFY(exact.exact);
        QCOMPARE(exact.keyOffset, longExact.keyFor(picture).offset);
        QCOMPARE(exact.keyPicture + exact.skip, picture);

        index.reset();
        QCOMPARE(cacheFiles(cacheFolder), 1);
        index = SharedIndex::open(longStream.toStdString(), StreamIndex::Codec::H264);
        QVERIFY(index);
        QVERIFY(index->done());
        QCOMPARE(index->pictures(), longExact.pictures());
    }
};

QTEST_GUILESS_MAIN(TestRawStreamIndex)
#include "tst_raw_stream_index.moc"
