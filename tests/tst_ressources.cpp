// Every image that a style sheet names lies beside the program and loads.
#include "Styles.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

class TestRessources : public QObject {
    Q_OBJECT

private slots:
    // Calls each style function, collects the image paths in the text it returns and makes one row
    // of each, so that a missing image is reported under its own file name. A new style function
    // must be added to this array to be covered.
    void imagesDesFeuilles_data()
    {
        using Feuille = QString (*)();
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
        // Captures what stands between the parentheses as it is; quotes there would become part of
        // the path.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        // Several sheets may name the same image: it gets one row, and counts once in the total
        // below.
        QSet<QString> vus;
        for (Feuille feuille : feuilles) {
            auto trouves = url.globalMatch(feuille());
            while (trouves.hasNext()) {
                const QString chemin = trouves.next().captured(1);
                if (!vus.contains(chemin)) {
                    vus.insert(chemin);
                    QTest::newRow(qPrintable(QFileInfo(chemin).fileName())) << chemin;
                }
            }
        }
        // Added by hand, and counted by the + 1 below: the sheets must name 43 distinct images.
        const QString icone = QCoreApplication::applicationDirPath() + QStringLiteral("/ressources/favicon.png");
        QTest::newRow("favicon.png") << icone;
        // All the images of the set, and not one more.
        QCOMPARE(vus.size() + 1, 44);
    }

    void imagesDesFeuilles()
    {
        QFETCH(QString, chemin);
        // The folder is compared too, so an image that loads from elsewhere still fails.
        QCOMPARE(QFileInfo(chemin).absolutePath(), QCoreApplication::applicationDirPath() + "/ressources");
        QImage image;
        QVERIFY2(image.load(chemin), qPrintable(chemin));
        QVERIFY(!image.isNull());
    }
};

QTEST_MAIN(TestRessources)
#include "tst_ressources.moc"
