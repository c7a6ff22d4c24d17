// The records of the single-instance channel, written and drained inside
// a segment of the real size.
#include "CanalInstance.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// Builds a path of exactly `octets` bytes: one for "/", three for ".k5" and the rest "a", so 127
// gives 123 letters. All is ASCII, so characters and UTF-8 bytes count the same. The least it can
// build is 4, with no letter between.
QString cheminDe(int octets)
{
    QString chemin = QStringLiteral("/");
    chemin += QString(octets - 4, QLatin1Char('a'));
    chemin += QStringLiteral(".k5");
    return chemin;
}

} // namespace

// The tests share one segment, emptied before each of them. A record is a length and the UTF-8
// text: one byte for lengths 1 to 127, otherwise the byte 0x80 and the length in two bytes, low
// byte first, so 300 is 80 2c 01. A zero byte where a record would start marks the end, hence a
// zero first byte means an empty channel.
class TestCanalInstance : public QObject {
    Q_OBJECT

    std::vector<char> segment = std::vector<char>(CanalInstance::TailleSegment, 0);
    char *donnees() { return segment.data(); }
    int taille() const { return int(segment.size()); }

private slots:
    void init() { std::fill(segment.begin(), segment.end(), 0); }

    void pathsArriveWhole_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<int>("octetsEnTete");
        QTest::newRow("ASCII") << QStringLiteral("/videos/parking.k5") << 1;
        QTest::newRow("non-ASCII") << QStringLiteral("/vidéos/Caméra été/entrée n°1.k5") << 1;
        // 127 is the largest length a signed byte holds; one byte more needs the header of three
        // bytes.
        QTest::newRow("127 bytes, the longest short record") << cheminDe(127) << 1;
        QTest::newRow("128 bytes, a long record") << cheminDe(128) << 3;
        QTest::newRow("4000 bytes") << cheminDe(4000) << 3;
        QTest::newRow("4096 bytes, the longest") << cheminDe(4096) << 3;
    }

    void pathsArriveWhole()
    {
        QFETCH(QString, chemin);
        QFETCH(int, octetsEnTete);
        const QByteArray enregistrement = CanalInstance::Enregistrement(chemin);
        // The length counts UTF-8 bytes, not characters, which differ in the row with accents.
        QCOMPARE(enregistrement.size(), chemin.toUtf8().size() + octetsEnTete);
        if (octetsEnTete == 1)
            QCOMPARE(int(enregistrement[0]), chemin.toUtf8().size());
        QVERIFY(CanalInstance::Ajouter(donnees(), taille(), enregistrement));
        QCOMPARE(CanalInstance::Vider(donnees(), taille()), QStringList{chemin});
        QCOMPARE(segment[0], char(0));
        // Draining sets the end marker back at the start, so no path is delivered twice.
        QVERIFY(CanalInstance::Vider(donnees(), taille()).isEmpty());
    }

    void pathsTheChannelRefuses_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::newRow("empty") << QString();
        QTest::newRow("4097 bytes") << cheminDe(4097);
        // The literal keeps its embedded zero, so the path has seven characters and does not end
        // after "/a".
        QTest::newRow("a zero character") << QStringLiteral("/a\0b.k5");
    }

    void pathsTheChannelRefuses()
    {
        QFETCH(QString, chemin);
        QVERIFY(CanalInstance::Enregistrement(chemin).isEmpty());
        // A refused path gives an empty record and Ajouter() turns that down, so callers may chain
        // the two calls without a check between them.
        QVERIFY(!CanalInstance::Ajouter(donnees(), taille(), CanalInstance::Enregistrement(chemin)));
        QCOMPARE(segment[0], char(0));
    }

    void severalRecordsInOrder()
    {
        // The long record in the middle makes the drain step over both header sizes.
        const QStringList chemins = {QStringLiteral("/b.k5"), cheminDe(300), QStringLiteral("/a.k5")};
        for (const QString &chemin : chemins)
            QVERIFY(CanalInstance::Ajouter(donnees(), taille(), CanalInstance::Enregistrement(chemin)));
        QCOMPARE(CanalInstance::Vider(donnees(), taille()), chemins);
    }

    void aFullSegmentRefusesWithoutOverflowing()
    {
        // A guard byte just behind the segment's end.
        segment.push_back(char(0x5a));
        // taille() now counts the guard byte too, so the channel is told one byte less.
        const int utile = taille() - 1;
        const QByteArray enregistrement = CanalInstance::Enregistrement(cheminDe(1000));
        int ecrits = 0;
        while (CanalInstance::Ajouter(donnees(), utile, enregistrement))
            ++ecrits;
        // Each record takes 3 + 1000 = 1003 bytes, and one byte stays free for the end marker.
        QCOMPARE(ecrits, (utile - 1) / enregistrement.size());
        QCOMPARE(segment.back(), char(0x5a));
        QCOMPARE(CanalInstance::Vider(donnees(), utile).size(), ecrits);
        // Drained, there is room again.
        QVERIFY(CanalInstance::Ajouter(donnees(), utile, enregistrement));
    }

    void garbageNeverLeadsOutOfTheSegment_data()
    {
        QTest::addColumn<QByteArray>("debut");
        QTest::addColumn<int>("cheminsLus");
        // After "/a.k5" comes 0xf0, which is -16 as a signed length: neither a short length nor
        // the mark of a long record, so the drain stops with one path.
        QTest::newRow("negative length byte") << QByteArray("\x05/a.k5\xf0zzzz", 11) << 1;
        QTest::newRow("long record of 0 bytes") << QByteArray("\x80\x00\x00", 3) << 0;
        QTest::newRow("long record over 4096 bytes") << QByteArray("\x80\xff\xff", 3) << 0;
        // The first record is passed over for its zero byte, "/b.k5" is read, and the long record
        // of length 0 ends the drain.
        QTest::newRow("record holding a zero byte, then a path")
            << QByteArray("\x06/a\0.k5\x05/b.k5\x80\x00\x00", 16) << 1;
    }

    void garbageNeverLeadsOutOfTheSegment()
    {
        QFETCH(QByteArray, debut);
        QFETCH(int, cheminsLus);
        std::memcpy(donnees(), debut.constData(), debut.size());
        // Unreadable: a sender cannot find the end and waits for a drain.
        QVERIFY(!CanalInstance::Ajouter(donnees(), taille(), CanalInstance::Enregistrement("/c.k5")));
        QCOMPARE(CanalInstance::Vider(donnees(), taille()).size(), cheminsLus);
        QCOMPARE(segment[0], char(0));
        QVERIFY(CanalInstance::Ajouter(donnees(), taille(), CanalInstance::Enregistrement("/c.k5")));
        QCOMPARE(CanalInstance::Vider(donnees(), taille()), QStringList{"/c.k5"});
    }

    void aSegmentWithoutAnEndIsReadWithinIt()
    {
        // Records of 100 bytes all the way, and no end marker.
        for (int position = 0; position + 101 <= taille(); position += 101) {
            segment[position] = 100;
            std::memset(donnees() + position + 1, 'x', 100);
        }
        // The bytes left over also announce 100 bytes of text, more than remain, so the drain has
        // to stop there and return only the whole records.
        for (int position = taille() - taille() % 101; position < taille(); ++position)
            segment[position] = 100;
        const QStringList lus = CanalInstance::Vider(donnees(), taille());
        QCOMPARE(lus.size(), taille() / 101);
        QCOMPARE(segment[0], char(0));
    }
};

QTEST_GUILESS_MAIN(TestCanalInstance)
#include "tst_canalinstance.moc"
