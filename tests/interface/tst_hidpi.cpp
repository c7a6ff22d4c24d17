// The player's texts and images on a screen of high density, in a real
// window: hidpi.sh runs it under an X server of 3840x2160 with each way of
// scaling (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, a server of 192 dots
// per inch) and without any.
#include "AideTests.h"
#include "AvecControleur.h"
#include "MainWindow.h"
#include "MediaControl.h"
#include "MyController.h"
#include "OpaqueListe.h"
#include "PlaySdkDouble.h"
#include "Styles.h"
#include "TextesInterface.h"
#include "TitleBar.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <functional>
#include <memory>

using Bouton = std::function<QPushButton *(MyController *)>;
using Feuille = QString (*)();
Q_DECLARE_METATYPE(Bouton)
Q_DECLARE_METATYPE(Feuille)

namespace {

// The part of widget that its ancestors leave in view, in its own
// coordinates.
QRect partieVisible(const QWidget *widget)
{
    const QWidget *fenetre = widget->window();
    QRect vue(widget->mapTo(fenetre, QPoint(0, 0)), widget->size());
    for (const QWidget *parent = widget->parentWidget(); parent && parent != fenetre; parent = parent->parentWidget())
        vue &= QRect(parent->mapTo(fenetre, QPoint(0, 0)), parent->size());
    return vue.translated(-widget->mapTo(fenetre, QPoint(0, 0)));
}

// Where the label's text puts ink, in the label's coordinates, drawn as
// the label draws it but on a canvas three times its size, so that nothing
// that would fall outside the label is cut away.
QRect encre(const QLabel *label)
{
    const qreal ratio = label->devicePixelRatioF();
    const QSize taille = label->size() * 3;
    QImage toile((QSizeF(taille) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    toile.setDevicePixelRatio(ratio);
    // A size in points turns into pixels at the dots per inch of the
    // device drawn on: the label's.
    toile.setDotsPerMeterX(qRound(label->logicalDpiX() / 0.0254));
    toile.setDotsPerMeterY(qRound(label->logicalDpiY() / 0.0254));
    toile.fill(Qt::white);
    QPainter peintre(&toile);
    peintre.setFont(label->font());
    peintre.setPen(Qt::black);
    const QRect boite = label->contentsRect().translated(label->width(), label->height());
    peintre.drawText(boite, int(label->alignment()) | Qt::TextDontClip, label->text());
    peintre.end();
    int gauche = toile.width(), droite = -1, haut = toile.height(), bas = -1;
    for (int y = 0; y < toile.height(); ++y) {
        for (int x = 0; x < toile.width(); ++x) {
            if (qGray(toile.pixel(x, y)) < 160) {
                gauche = qMin(gauche, x);
                droite = qMax(droite, x);
                haut = qMin(haut, y);
                bas = qMax(bas, y);
            }
        }
    }
    if (droite < 0)
        return QRect();
    const QRectF dessin(QPointF(gauche, haut) / ratio, QPointF(droite + 1, bas + 1) / ratio);
    return dessin.toAlignedRect().translated(-label->width(), -label->height());
}

// A copy of the program's images: all of them, or only those of one
// device pixel per pixel.
bool copierImages(const QString &dossier, bool doubles)
{
    const QDir source(QCoreApplication::applicationDirPath() + QStringLiteral("/ressources"));
    for (const QString &nom : source.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        if (!doubles && nom.endsWith(QLatin1String("@2x.png")))
            continue;
        if (!QFile::copy(source.filePath(nom), dossier + QLatin1Char('/') + nom))
            return false;
    }
    return true;
}

} // namespace

class TestHiDpi : public QObject, private AvecControleur {
    Q_OBJECT

    QTemporaryDir simples;
    QTemporaryDir tous;

    QString ailleurs(const QString &feuille, const QTemporaryDir &dossier) const
    {
        QString copie = feuille;
        return copie.replace(QCoreApplication::applicationDirPath() + QStringLiteral("/ressources"), dossier.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(copierImages(simples.path(), false));
        QVERIFY(copierImages(tous.path(), true));
        qInfo() << "device pixel ratio" << qApp->primaryScreen()->devicePixelRatio() << "logical dpi"
                << qApp->primaryScreen()->logicalDotsPerInch() << "screen" << qApp->primaryScreen()->geometry();
    }

    void init()
    {
        creerControleur();
        PlaySdkDouble::setFileTime("/v/une vidéo assez longue.k5", 3725);
        controller->opaqueListe->AjouterFichier(QStringLiteral("une vidéo assez longue.k5"),
                                                QStringLiteral("/v/une vidéo assez longue.k5"));
        controller->titleBar->AfficherTitre(QStringLiteral("une vidéo assez longue.k5"));
        controller->mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller->mainWindow));
    }

    void cleanup() { detruireControleur(); }

    // Every text of the window puts its ink inside the part of its label
    // that is in view: a size in points grows with the dots per inch past
    // the boxes, which are in pixels.
    void textsInsideTheirBoxes()
    {
        int vus = 0;
        for (QLabel *label : controller->mainWindow->findChildren<QLabel *>()) {
            if (label->text().trimmed().isEmpty() || !label->isVisibleTo(controller->mainWindow))
                continue;
            ++vus;
            // In pixels, as the boxes are, whatever the dots per inch.
            QVERIFY2(label->font().pixelSize() > 0, qPrintable(label->text().simplified()));
            const QRect vue = partieVisible(label) & label->contentsRect();
            const QRect tache = encre(label);
            QVERIFY2(!tache.isEmpty() && vue.contains(tache),
                     qPrintable(QStringLiteral("\"%1\": ink %2,%3 %4x%5 in view %6,%7 %8x%9")
                                    .arg(label->text().simplified())
                                    .arg(tache.x()).arg(tache.y()).arg(tache.width()).arg(tache.height())
                                    .arg(vue.x()).arg(vue.y()).arg(vue.width()).arg(vue.height())));
        }
        // The heading, version, title, the two times, the speed, and a
        // row's number, name and length (the hint goes with the first row).
        QCOMPARE(vus, 9);
    }

    // The playlist's two buttons: icons at the size of their images, and
    // the text beside its icon within the button.
    void playlistButtons()
    {
        const QString dossier = QCoreApplication::applicationDirPath() + QStringLiteral("/ressources/");
        QPushButton *ajouter = controller->opaqueListe->boutonAjouter;
        QCOMPARE(ajouter->iconSize(), QImage(dossier + QStringLiteral("lire_fichier.png")).size());
        QCOMPARE(controller->opaqueListe->boutonVider->iconSize(),
                 QImage(dossier + QStringLiteral("vider_liste.png")).size());
        const int largeur = ajouter->fontMetrics().horizontalAdvance(ajouter->text()) + ajouter->iconSize().width();
        QVERIFY2(largeur < ajouter->width(), qPrintable(QString::number(largeur)));
    }

    void buttonImages_data()
    {
        QTest::addColumn<Bouton>("bouton");
        QTest::addColumn<Feuille>("feuille");
        QTest::newRow("close (image)") << Bouton([](MyController *c) { return c->titleBar->boutonFermer; })
                                       << Feuille(StyleFermer);
        QTest::newRow("minimise (image)") << Bouton([](MyController *c) { return c->titleBar->boutonReduire; })
                                          << Feuille(StyleReduire);
        QTest::newRow("size (image, from the parent)")
            << Bouton([](MyController *c) { return c->titleBar->boutonTaille; }) << Feuille(StyleNonPleinEcran);
        QTest::newRow("logo (background)") << Bouton([](MyController *c) { return c->titleBar->boutonLogo; })
                                           << Feuille(StyleLogo);
        QTest::newRow("sound (background)") << Bouton([](MyController *c) { return c->mediaControl->boutonSon; })
                                            << Feuille(StyleSon);
        QTest::newRow("full screen (background)")
            << Bouton([](MyController *c) { return c->mediaControl->boutonGrandEcran; }) << Feuille(StyleGrandEcran);
        QTest::newRow("pause (background)")
            << Bouton([](MyController *c) { return c->mediaControl->boutonPause; }) << Feuille(StylePause);
        QTest::newRow("next (background, from the parent)")
            << Bouton([](MyController *c) { return c->mediaControl->boutonSuivant; }) << Feuille(StyleSuivant);
        QTest::newRow("add (icon)") << Bouton([](MyController *c) { return c->opaqueListe->boutonAjouter; })
                                    << Feuille(StyleLireFichier);
        QTest::newRow("empty the list (icon)")
            << Bouton([](MyController *c) { return c->opaqueListe->boutonVider; }) << Feuille(StyleViderListe);
    }

    // Each button as the player draws it, against the same button given
    // its sheet with the images taken from a folder without the 2x ones,
    // and from a folder with them: on a screen of 1.5 or 2 device pixels
    // per pixel, like the latter only.
    void buttonImages()
    {
        QFETCH(Bouton, bouton);
        QFETCH(Feuille, feuille);
        QPushButton *b = bouton(controller.get());
        QVERIFY(b->isVisibleTo(controller->mainWindow));
        const QImage joueur = b->grab().toImage();
        b->setStyleSheet(ailleurs(feuille(), simples));
        const QImage simple = b->grab().toImage();
        b->setStyleSheet(ailleurs(feuille(), tous));
        const QImage double_ = b->grab().toImage();
        QCOMPARE(joueur, double_);
        if (b->devicePixelRatioF() < 1.5) {
            // One device pixel per pixel: the images of that size.
            QCOMPARE(joueur, simple);
            return;
        }
        QVERIFY2(joueur != simple, "drawn from the 1x image");
    }
};

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    TextesInterface::Installer(app);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
