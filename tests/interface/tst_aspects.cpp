// Looks chosen by the "aspect" property under a parent's sheet must show
// exactly what the same sheet shows when a widget holds it itself.
#include "Styles.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <functional>

using Feuille = QString (*)();
using Fabrique = std::function<QWidget *(QWidget *parent)>;
// A data table keeps its cells as QVariant, so both aliases must be registered before addColumn
// and QFETCH can use them. Feuille is a plain function pointer: a row names a sheet, and its text
// is built only when the test calls it.
Q_DECLARE_METATYPE(Feuille)
Q_DECLARE_METATYPE(Fabrique)

class TestAspects : public QObject {
    Q_OBJECT

private slots:
    void everySelectorTakesTheLook_data()
    {
        QTest::addColumn<QString>("feuille");
        QTest::addColumn<QString>("attendue");
        // The attribute goes right behind the class name. The blank before the brace is dropped,
        // while the text between the braces stays as it was, as the blank in "{ b}" of the next
        // row shows.
        QTest::newRow("class") << "QLabel {color: red;}" << R"(QLabel[aspect="x"]{color: red;})";
        QTest::newRow("state") << "QPushButton {a}QPushButton:hover { b}"
                               << R"(QPushButton[aspect="x"]{a}QPushButton[aspect="x"]:hover{ b})";
        // The attribute qualifies the widget, so it has to stand before the "::" of the
        // sub-control.
        QTest::newRow("sub-control") << "QSlider::handle:horizontal {h}" << R"(QSlider[aspect="x"]::handle:horizontal{h})";
        // Each selector of a comma list needs its own attribute; without it the second one would
        // match scroll bars of any aspect.
        QTest::newRow("list") << "QScrollBar::add-line, QScrollBar::sub-line{h}"
                              << R"(QScrollBar[aspect="x"]::add-line,QScrollBar[aspect="x"]::sub-line{h})";
        QTest::newRow("empty") << "" << "";
    }

    void everySelectorTakesTheLook()
    {
        QFETCH(QString, feuille);
        QFETCH(QString, attendue);
        QCOMPARE(SousAspect(feuille, "x"), attendue);
    }

    void aspectShowsItsSheet_data()
    {
        QTest::addColumn<Fabrique>("fabrique");
        QTest::addColumn<Feuille>("feuille");
        QTest::addColumn<Feuille>("autre");
        // A widget of the player's size for the look.
        const auto aTaille = [](QWidget *widget, int largeur, int hauteur) {
            widget->setGeometry(0, 0, largeur, hauteur);
            return widget;
        };
        // The captures are copies because the row outlives this function: the factory is only
        // called later, in aspectShowsItsSheet().
        const Fabrique bouton = [=](QWidget *parent) { return aTaille(new QPushButton(parent), 40, 27); };
        const Fabrique boutonTitre = [=](QWidget *parent) { return aTaille(new QPushButton(parent), 30, 50); };
        const Fabrique texte = [=](QWidget *parent) {
            return aTaille(new QLabel(QStringLiteral("entrée.k5"), parent), 134, 30);
        };
        const Fabrique marque = [=](QWidget *parent) { return aTaille(new QLabel(parent), 16, 30); };
        const Fabrique curseur = [=](QWidget *parent) {
            auto *curseur = new QSlider(Qt::Horizontal, parent);
            curseur->setRange(0, 100);
            curseur->setValue(50);
            return aTaille(curseur, 100, 20);
        };
        // The first sheet is the look under test, the second the one worn before it. This row and
        // the next swap them, so the change is checked both ways.
        QTest::newRow("control button off") << bouton << &StylePhotoD << &StylePhoto;
        QTest::newRow("control button on") << bouton << &StylePhoto << &StylePhotoD;
        QTest::newRow("new snapshot folder") << bouton << &StyleDossierNewPhoto << &StyleDossierPhoto;
        QTest::newRow("size button") << boutonTitre << &StylePleinEcran << &StyleNonPleinEcran;
        QTest::newRow("playing row") << texte << &StyleLigneSelectionnee << &StyleLigne;
        QTest::newRow("row") << texte << &StyleLigne << &StyleLigneSelectionnee;
        QTest::newRow("playing close mark") << marque << &StyleFermerPisteLectureA << &StyleFermerPisteLecture;
        QTest::newRow("muted volume") << curseur << &StyleCurseurSonMuet << &StyleCurseurSon;
    }

    // The widget first takes the other look, then this one, as it does
    // when the player runs.
    void aspectShowsItsSheet()
    {
        QFETCH(Fabrique, fabrique);
        QFETCH(Feuille, feuille);
        QFETCH(Feuille, autre);
        const QRect cadre(0, 0, 200, 60);

        QWidget seul;
        seul.setGeometry(cadre);
        QWidget *reference = fabrique(&seul);
        reference->setStyleSheet(feuille());
        seul.show();

        QWidget parent;
        parent.setGeometry(cadre);
        // Both looks hang on the parent at once, and only the widget's aspect decides which of
        // them applies.
        parent.setStyleSheet(SousAspect(feuille(), "ceci") + SousAspect(autre(), "cela"));
        QWidget *widget = fabrique(&parent);
        DonnerAspect(widget, "cela");
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&seul));
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Otherwise the comparison below could not tell the looks apart.
        QVERIFY(widget->grab().toImage() != reference->grab().toImage());

        // Qt does not restyle a widget when a dynamic property changes, so the pictures only match
        // if DonnerAspect() has the sheet applied again.
        DonnerAspect(widget, "ceci");
        QCOMPARE(widget->grab().toImage(), reference->grab().toImage());
        // The palette is compared too, as a colour left from the other look need not show in the
        // picture.
        QCOMPARE(widget->palette(), reference->palette());
    }
};

QTEST_MAIN(TestAspects)
#include "tst_aspects.moc"
