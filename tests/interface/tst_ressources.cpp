// Every image that a style sheet names lies beside the program and loads.
#include "Styles.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

// Collects the image paths from the style sheets themselves, one data row for each distinct path,
// and compares their names with the drawings in the source folder. Each image is then loaded from
// beside the program and checked against its double-size twin.
class TestRessources : public QObject {
    Q_OBJECT

private slots:
    void everySheetsImageLoads_data()
    {
        using Feuille = QString (*)();
        // The list is kept by hand: the images of a style function that is not entered here are
        // not tested, and a drawing that only such a sheet uses makes the comparison of names
        // fail.
        const Feuille feuilles[] = {
            StyleBarreTitre, StyleListe, StyleFondNoir, StyleZoneCentrale, StyleChrono, StyleControle,
            StyleTempsEcoule, StyleTempsRestant, StyleCurseurPosition, StyleSon, StylePasSon,
            StyleVitesseGauche, StyleVitesseDroite, StylePrecedent, StyleLecture, StylePause, StyleSuivant,
            StylePhoto, StyleDossierPhoto, StyleGrandEcran, StyleDossierNewPhoto, StyleVitesseGaucheD,
            StyleVitesseDroiteD, StylePrecedentD, StyleLectureD, StyleSuivantD, StylePhotoD, StyleCurseurSon,
            StyleCurseurSonMuet, StyleGrandCurseur, StyleDefilement, StyleLireFichier, StyleViderListe,
            StyleLigne, StyleLigneSelectionnee, StyleFermerPisteLecture, StyleFermerPisteLectureA, StyleLogo,
            StyleVersion, StyleTitre, StyleReduire, StyleNonPleinEcran, StylePleinEcran, StyleFermer};

        QTest::addColumn<QString>("chemin");
        // Captures what stands between the brackets of url(...), up to the first closing one.
        // Quotes would be kept as part of the path.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        QSet<QString> vus;
        for (Feuille feuille : feuilles) {
            auto trouves = url.globalMatch(feuille());
            while (trouves.hasNext()) {
                const QString chemin = trouves.next().captured(1);
                // Several sheets may name the same image; it gets one row and one entry in the
                // names compared below.
                if (!vus.contains(chemin)) {
                    vus.insert(chemin);
                    QTest::newRow(qPrintable(QFileInfo(chemin).fileName())) << chemin;
                }
            }
        }
        const QString icone = QCoreApplication::applicationDirPath() + QStringLiteral("/ressources/favicon.png");
        // The icon does not come from the sheets, so it is added by hand both as a row and in the
        // list of names.
        QTest::newRow("favicon.png") << icone;
        // Every drawing of ressources/ is used, and no sheet names another.
        QStringList nommees{QStringLiteral("favicon")};
        for (const QString &chemin : qAsConst(vus))
            nommees << QFileInfo(chemin).completeBaseName();
        // A QSet has no fixed order, so both lists are sorted before they are compared.
        nommees.sort();
        QStringList dessins;
        for (const QFileInfo &dessin : QDir(QStringLiteral(DESSINS_DIR)).entryInfoList({QStringLiteral("*.svg")}))
            dessins << dessin.completeBaseName();
        dessins.sort();
        QCOMPARE(nommees, dessins);
    }

    void everySheetsImageLoads()
    {
        QFETCH(QString, chemin);
        QCOMPARE(QFileInfo(chemin).absolutePath(), QCoreApplication::applicationDirPath() + "/ressources");
        QImage image;
        QVERIFY2(image.load(chemin), qPrintable(chemin));
        QVERIFY(!image.isNull());
        // Its twin for screens of two device pixels per pixel, under the
        // name Qt looks for, drawn again at twice the size.
        const QString double_ = chemin.chopped(4) + QStringLiteral("@2x.png");
        QImage grande;
        QVERIFY2(grande.load(double_), qPrintable(double_));
        // The size must be exactly double in both directions: a 20x10 image needs a 40x20 twin.
        QCOMPARE(grande.size(), image.size() * 2);
        // The same drawing: brought down to the small one's size, it differs
        // from it by no more than the edges' shading.
        const QImage reduite = grande.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32);
        // Both images are brought to the same format so that the channels, alpha included, compare
        // like for like.
        const QImage petite = image.convertToFormat(QImage::Format_ARGB32);
        qint64 ecart = 0;
        for (int y = 0; y < petite.height(); ++y) {
            for (int x = 0; x < petite.width(); ++x) {
                const QRgb a = petite.pixel(x, y), b = reduite.pixel(x, y);
                ecart += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b))
                         + qAbs(qAlpha(a) - qAlpha(b));
            }
        }
        // Mean difference per channel on the scale of 0 to 255, four channels to a pixel. For a
        // 10x10 image a sum of 2000 gives 2000 / 400 = 5, which passes; 3200 gives 8, which does
        // not.
        const double moyen = double(ecart) / (4.0 * petite.width() * petite.height());
        QVERIFY2(moyen < 8.0, qPrintable(QString::number(moyen)));
    }
};

QTEST_MAIN(TestRessources)
#include "tst_ressources.moc"
