// Paths reach the playback component as the C strings QStringToChar makes.
#include "QStringToChar.h"

#include <QTextCodec>
#include <QtTest>

class TestQStringToChar : public QObject {
    Q_OBJECT

private slots:
    void pathsAreHandedOverInUtf8()
    {
        const QString texte = QStringLiteral("/vidéos/été n°1.k5");
        char *octets = QStringToChar(texte);
        QCOMPARE(QByteArray(octets), texte.toUtf8());
        QCOMPARE(qstrlen(octets), uint(texte.toUtf8().size()));
        delete[] octets;
    }
};

int main(int argc, char **argv)
{
    // As the program sets it at start-up.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    TestQStringToChar test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qstringtochar.moc"
