#ifndef STYLES_H
#define STYLES_H

#include <QString>

class QWidget;

// The player's style sheets, one function per sheet. A sheet that shows an
// image is built when it is applied, from the folder of the executable.

// Looks that change while the player runs. Each setStyleSheet makes Qt
// parse the sheet again, and every parse leaves new images and palettes in
// Qt's pixmap cache and its keys for the rest of the process. So a widget
// whose look changes has no sheet of its own: a parent holds its looks, set
// once, each sheet behind the value of the widget's "aspect" property, and
// the widget changes look by changing that value.

// The sheet with each of its selectors narrowed to widgets whose "aspect"
// property is aspect.
QString SousAspect(const QString &feuille, const char *aspect);
// Gives widget the look of aspect, from the sheets of its parents.
void DonnerAspect(QWidget *widget, const char *aspect);

// Controller
QString StyleBarreTitre();
QString StyleListe();
QString StyleFondNoir();
QString StyleZoneCentrale();
QString StyleChrono();
QString StyleControle();

// Time display
QString StyleTempsEcoule();
QString StyleTempsRestant();
QString StyleCurseurPosition();

// Control bar
QString StyleSon();
QString StylePasSon();
QString StyleVitesseGauche();
QString StyleVitesseDroite();
QString StylePrecedent();
QString StyleLecture();
QString StylePause();
QString StyleSuivant();
QString StylePhoto();
QString StyleDossierPhoto();
QString StyleGrandEcran();
QString StyleDossierNewPhoto();
QString StyleVitesseGaucheD();
QString StyleVitesseDroiteD();
QString StylePrecedentD();
QString StyleLectureD();
QString StyleSuivantD();
QString StylePhotoD();
QString StyleCurseurSon();
QString StyleCurseurSonMuet();
QString StyleGrandCurseur();

// Playlist
QString StyleDefilement();
QString StyleLireFichier();
QString StyleViderListe();
QString StyleLigne();
QString StyleLigneSelectionnee();
QString StyleFermerPisteLecture();
QString StyleFermerPisteLectureA();

// Title bar
QString StyleLogo();
QString StyleVersion();
QString StyleTitre();
QString StyleReduire();
QString StyleNonPleinEcran();
QString StylePleinEcran();
QString StyleFermer();

#endif
