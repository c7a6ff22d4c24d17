/*
 * Builds the player's Qt style sheets as text: the Style functions return a QString and apply
 * nothing themselves. Sheets with images are spliced from halves of a rule around an absolute
 * path, so a piece that ends in an open url( must be followed by one that starts by closing it.
 * SousAspect narrows a sheet to widgets whose "aspect" property has a given value, which lets one
 * parent hold several sheets side by side. DonnerAspect then switches a widget from one to another
 * by changing that property, so both must be given the same aspect string.
 */
#include "Styles.h"

#include <QCoreApplication>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

QString ressource(const QString &image)
{
    // The path is absolute so that it does not depend on the working directory: with the program
    // in /opt/app, son.png becomes /opt/app/ressources/son.png. applicationDirPath needs the
    // QCoreApplication to exist, so no sheet with an image may be built before it, for instance in
    // a static initialiser.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ressources/") + image;
}

// The sheet's text up to the image, the image, and the rest.
QString avecImage(const char *debut, const char *image, const char *fin)
{
    return QLatin1String(debut) + ressource(QLatin1String(image)) + QLatin1String(fin);
}

// A sheet that shows one image, then another under the mouse.
QString avecImages(const char *debut, const char *image, const char *milieu, const char *survol,
                   const char *fin)
{
    // `milieu` has to close the first url and its rule, then open the hover rule up to its own
    // url(; `fin` closes that one.
    return avecImage(debut, image, milieu) + ressource(QLatin1String(survol)) + QLatin1String(fin);
}

// Ends inside an open url(, for the image path to follow directly.
const char *const FondBouton = "QPushButton {border:none;background-position: center center;"
                               "background-repeat: no-repeat;background-image:url(";

// Control bar buttons: an image, with a hover image.
QString boutonSurvol(const char *image, const char *survol)
{
    // The hover rule replaces the image alone; the border, position and repeat set by FondBouton
    // still apply under the mouse.
    return avecImages(FondBouton, image, ")no-repeat;}QPushButton:hover { background-image: url(", survol,
                      ");}");
}

// Control bar buttons: one image.
QString boutonSimple(const char *image)
{
    return avecImage(FondBouton, image, ")no-repeat;}");
}

// Title bar buttons; `entre` closes the first url.
QString boutonTitre(const char *debut, const char *image, const char *entre, const char *survol)
{
    // `entre` must also close the first rule's brace, since a new selector follows it at once.
    // Both rules use `image`, so the hover image takes the place of the normal one; with
    // `background-image` in one of them, the two would be drawn together.
    return QLatin1String(debut) + ressource(QLatin1String(image)) + QLatin1String(entre)
           + QLatin1String("QPushButton:hover { image: url(") + ressource(QLatin1String(survol))
           + QLatin1String(");}");
}

QString poignee(const char *debut, const char *image)
{
    // Finishes the handle rule that the slider sheets below leave open at url(. The negative
    // margin lets the handle reach beyond the groove, which is much thinner than it: 3 against 15.
    return avecImage(debut, image, ");margin: -8px 0;}");
}

const char *const CurseurPlein =
    "QSlider::groove:horizontal {border: 0px solid #999999;background: qlineargradient(x1:0.5, y1:0, x2:0.5, "
    "y2:1, stop:0 #dbd9d6, stop:1 #f7f7f7);height: 3;} QSlider::sub-page:qlineargradient {background: "
    "qlineargradient(x1: 0, y1: 0.5, x2: 1, y2: 0.5, stop: 0 #3d3d3d , stop: 1 #979797);height:3px;border: 0px "
    "solid #999999;}QSlider::add-page:qlineargradient {background: #eeeeed;height:3px;border: 0px solid "
    "#999999;}QSlider::handle:horizontal {width: 15;height: 15;image:url(";

// Same groove and handle size as CurseurPlein, but a flat grey for the sub-page instead of the
// dark gradient.
const char *const CurseurMuet =
    "QSlider::groove:horizontal {border: 0px solid #979797;background: qlineargradient(x1:0.5, y1:0, x2:0.5, "
    "y2:1, stop:0 #dbd9d6, stop:1 #f7f7f7);height: 3;} QSlider::sub-page:qlineargradient {background: "
    "#979797;height:3px;border: 0px solid #999999;}QSlider::add-page:qlineargradient {background: "
    "#eeeeed;height:3px;border: 0px solid #999999;}QSlider::handle:horizontal {width: 15;height: "
    "15;image:url(";

// Gives sub-page and add-page the same grey, so the sheet makes no difference between the two
// sides of the handle, which is 40 wide instead of 15.
const char *const GrandCurseur =
    "QSlider::groove:horizontal {border: 0px solid #979797;background: qlineargradient(x1:0.5, y1:0, x2:0.5, "
    "y2:1, stop:0 #dbd9d6, stop:1 #f7f7f7);height: 3;} QSlider::sub-page:qlineargradient {background: "
    "#979797;height:3px;border: 0px solid #999999;}QSlider::add-page:qlineargradient {background: "
    "#979797;height:3px;border: 0px solid #999999;}QSlider::handle:horizontal {width: 40;height: "
    "15;image:url(";

const char *const CurseurPosition =
    "QSlider::groove:horizontal {border: 0px solid #999999;height: 3;} QSlider::sub-page:qlineargradient "
    "{background: #ba3d1a;height:3px;border: 0px solid #999999;}QSlider::add-page:qlineargradient {background: "
    "#ffffff;height:3px;border: 0px solid #999999;}QSlider::handle:horizontal {width: 15;height: 15;image:url(";

} // namespace

// Rewrites the sheet rule by rule, adding the aspect filter to each selector. For the aspect
// "son", QPushButton:hover becomes QPushButton[aspect="son"]:hover. The scan takes the first
// closing brace as the end of a rule, so sheets must not nest braces, and `aspect` must not
// contain a double quote.
QString SousAspect(const QString &feuille, const char *aspect)
{
    const QString filtre = QStringLiteral("[aspect=\"%1\"]").arg(QLatin1String(aspect));
    QString resultat;
    int debut = 0;
    while (debut < feuille.size()) {
        const int accolade = feuille.indexOf(QLatin1Char('{'), debut);
        const int fin = feuille.indexOf(QLatin1Char('}'), accolade);
        // Text after the last complete rule is dropped, and a sheet without braces gives an empty
        // result.
        if (accolade < 0 || fin < 0)
            break;
        // Only the text before the brace is split, so the commas inside a qlineargradient in the
        // body are left alone. A list such as the two scroll bar parts in StyleDefilement gets the
        // filter on each of its selectors.
        QStringList selecteurs = feuille.mid(debut, accolade - debut).split(QLatin1Char(','));
        for (QString &selecteur : selecteurs) {
            // Rules may be separated by a space. Left in place, it would stop the search below at
            // 0 and put the filter in front of it, where it would match an ancestor instead of the
            // widget itself.
            selecteur = selecteur.trimmed();
            // After the widget's class, before any state or part.
            int i = 0;
            while (i < selecteur.size() && (selecteur[i].isLetterOrNumber() || selecteur[i] == QLatin1Char('_')))
                ++i;
            // A selector that starts with something other than a class name, such as #name, gets
            // the filter at its very start.
            selecteur.insert(i, filtre);
        }
        // The body is copied unchanged, with both of its braces.
        resultat += selecteurs.join(QLatin1Char(',')) + feuille.mid(accolade, fin + 1 - accolade);
        debut = fin + 1;
    }
    return resultat;
}

void DonnerAspect(QWidget *widget, const char *aspect)
{
    const QString valeur = QLatin1String(aspect);
    // Polishing again is costly, so a call that changes nothing stops here; callers may repeat the
    // same aspect freely.
    if (widget->property("aspect").toString() == valeur)
        return;
    widget->setProperty("aspect", valeur);
    // Only the widget's rules are looked up again: the sheets stay parsed
    // with the parent that holds them.
    widget->style()->unpolish(widget);
    // Qt does not match property selectors again when a property changes, so the style has to let
    // go of the widget and take it up anew. The property must already hold its new value at this
    // point.
    widget->style()->polish(widget);
    widget->update();
}

QString StyleBarreTitre()
{
    // Equal minimum and maximum fix the height. Set on a container, a QWidget selector matches its
    // child widgets too, so they take the same 50px unless a rule of their own says otherwise.
    return QStringLiteral("QWidget {background : #ffffff;color : black;min-height : 50px;max-height : 50px;}");
}

QString StyleListe() { return QStringLiteral("QWidget {color : black;}"); }

QString StyleFondNoir() { return QStringLiteral("QWidget {background: black;}"); }

QString StyleZoneCentrale() { return QStringLiteral("QWidget {background: black;color : black;}"); }

QString StyleChrono()
{
    return QStringLiteral("QWidget {background: qlineargradient(x1: 0.5, y1: 0 x2: 0.5, y2: 1, stop: 0 #c6c4c1 , "
                          "stop: 1 #dbd9d6);color : black;min-height : 40px;max-height : 40px;}");
}

QString StyleControle()
{
    return QStringLiteral("QWidget {background: qlineargradient(x1: 0.5, y1: 0 x2: 0.5, y2: 1, stop: 0 #dbd9d6 , "
                          "stop: 1 #f7f7f7);color : black;min-height : 60px;max-height : 60px;}");
}

QString StyleTempsEcoule()
{
    return QStringLiteral("QLabel {color : #ba3d1a;font-family : Arial;font-size: 12px;font-weight: 400;"
                          "line-height: 21.366px;text-align: center;background: qlineargradient(x1:0.5, y1:0, "
                          "x2:0.5, y2:1, stop:0 #c6c4c1, stop:1 #dbd9d6);}");
}

QString StyleTempsRestant()
{
    return QStringLiteral("QLabel {color : #3d3d3d;font-family : Arial;font-size: 12px;font-weight: 400;"
                          "line-height: 21.366px;text-align: center;background: qlineargradient(x1:0.5, y1:0, "
                          "x2:0.5, y2:1, stop:0 #c6c4c1, stop:1 #dbd9d6);}");
}

QString StyleCurseurPosition() { return poignee(CurseurPosition, "curseur.png"); }

QString StyleSon() { return boutonSurvol("son.png", "son_a.png"); }
QString StylePasSon() { return boutonSurvol("pas_son.png", "pas_son_a.png"); }
QString StyleVitesseGauche() { return boutonSurvol("vitesse_gauche.png", "vitesse_gauche_d.png"); }
QString StyleVitesseDroite() { return boutonSurvol("vitesse_droite.png", "vitesse_droite_d.png"); }
QString StylePrecedent() { return boutonSurvol("precedent.png", "precedent_a.png"); }
QString StyleLecture() { return boutonSurvol("lecture.png", "lecture_a.png"); }
QString StylePause() { return boutonSurvol("pause.png", "pause_a.png"); }
QString StyleSuivant() { return boutonSurvol("suivant.png", "suivant_a.png"); }
QString StylePhoto() { return boutonSurvol("photo.png", "photo_a.png"); }
QString StyleDossierPhoto() { return boutonSurvol("dossier_photo.png", "dossier_photo_a.png"); }
QString StyleGrandEcran() { return boutonSurvol("grand_ecran.png", "grand_ecran_a.png"); }
QString StyleDossierNewPhoto() { return boutonSimple("dossier_new_photo.png"); }
// The fixed image is the one StyleVitesseGauche shows under the mouse; replacing that file changes
// both.
QString StyleVitesseGaucheD() { return boutonSimple("vitesse_gauche_d.png"); }
QString StyleVitesseDroiteD() { return boutonSimple("vitesse_droite_d.png"); }
QString StylePrecedentD() { return boutonSimple("precedent-d.png"); }
QString StyleLectureD() { return boutonSimple("lecture_d.png"); }
QString StyleSuivantD() { return boutonSimple("suivant_d.png"); }
QString StylePhotoD() { return boutonSimple("photo_d.png"); }

QString StyleCurseurSon() { return poignee(CurseurPlein, "curseur.png"); }
QString StyleCurseurSonMuet() { return poignee(CurseurMuet, "curseur_d.png"); }
QString StyleGrandCurseur() { return poignee(GrandCurseur, "grand_curseur.png"); }

QString StyleDefilement()
{
    // The arrow buttons at both ends are reduced to nothing, and the handle keeps at least 100px
    // so that it can still be grabbed in a long list.
    return QStringLiteral("QScrollArea {border : 10px;}QScrollBar:vertical {background: #c6c4c1;width: 15px;}"
                          "QScrollBar::handle:vertical{background: #3d3d3d;min-height:100px;margin:2px;"
                          "border-radius:5px}QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical"
                          "{height: 0px;width:0px;}QScrollBar::add-page, QScrollBar::sub-page { background: "
                          "none; }");
}

// The icons keep the size of their images: the style's own icon size
// follows the screen's dots per inch.
QString StyleLireFichier()
{
    // Applies only to the button whose object name is blabla, so that name must be kept in step
    // with the widget. The qproperty- entries set the button's real icon and icon size when it is
    // polished; they are not undone when another sheet takes over without setting them.
    return avecImage("QPushButton#blabla {color : #3d3d3d;font-family : Arial;font-size: 14px;font-weight: "
                     "400;line-height: 21.366px;text-align: center;background-color:#c6c4c1;border-radius: "
                     "5px;background-position: left center; background-repeat: no-repeat;qproperty-iconSize: 16px 16px;"
                     "qproperty-icon: url(",
                     "lire_fichier.png", ");}QPushButton#blabla:hover { background-color:#ffffff;}");
}

QString StyleViderListe()
{
    return avecImage("QPushButton {color : #3d3d3d;font-family : Arial;font-size: 14px;font-weight: "
                     "400;line-height: 21.366px;text-align: center;background-color:#c6c4c1;border-radius: "
                     "5px;background-position:  left center ;background-repeat: no-repeat;qproperty-iconSize: 16px 16px;"
                     "qproperty-icon: url(",
                     "vider_liste.png", ");}QPushButton:hover { background-color:#ffffff;}");
}

QString StyleLigne()
{
    return QStringLiteral("QLabel {text-align:left;font-family: Arial;font-size: 11px;font-weight: 400;color: "
                          "#3d3d3d;}QPushButton::pressed{border : none;}");
}

QString StyleLigneSelectionnee()
{
    return QStringLiteral("QLabel {text-align:left;font-family: Arial;font-size: 11px;font-weight: 400;color: "
                          "#ba3d1a;}");
}

QString StyleFermerPisteLecture()
{
    return avecImage("QLabel {border:none;color: #3d3d3d;background-position: center right;background-repeat: "
                     "no-repeat;background-image:url(",
                     "fermer_piste_lecture.png", ")no-repeat;}");
}

QString StyleFermerPisteLectureA()
{
    // Besides the image, the position differs from StyleFermerPisteLecture: centred instead of at
    // the right, so the image moves in a label wider than it.
    return avecImage("QLabel {border:none;color: #3d3d3d;background-position: center center;background-repeat: "
                     "no-repeat;background-image:url(",
                     "fermer_piste_lecture_a.png", ")no-repeat;}");
}

QString StyleLogo()
{
    return avecImage("QPushButton {border:none;background-position: center center;background-repeat: "
                     "no-repeat;background-image:url(",
                     "logo_tarnel.png", ")no-repeat;}");
}

QString StyleVersion()
{
    return QStringLiteral("QLabel {color : #979797;font-family : Arial;font-size: 14px;font-weight: 400;"
                          "line-height: 21.366px;text-align: center;}");
}

QString StyleTitre()
{
    return QStringLiteral("QLabel {color : #ba3d1a;font-family : Arial;font-size: 14px;font-weight: 400;"
                          "line-height: 21.366px;text-align: center;max-width:400px;}");
}

QString StyleReduire()
{
    return boutonTitre("QPushButton {border:none;image:url(", "reduire.png", ");}", "reduire_a.png");
}

QString StyleNonPleinEcran()
{
    return boutonTitre("QPushButton {border:none;image:url(", "non_plein_ecran.png", ")}",
                       "non_plein_ecran_a.png");
}

QString StylePleinEcran()
{
    return boutonTitre("QPushButton {border:none;image:url(", "plein_ecran.png", ")}", "plein_ecran_a.png");
}

QString StyleFermer()
{
    // The white background matches that of StyleBarreTitre and, not being named in the hover rule,
    // stays under the mouse.
    return boutonTitre("QPushButton {border:none;background : rgb(255,255,255);image:url(", "fermer.png", ");}",
                       "fermer_a.png");
}
