#ifndef STYLES_H
#define STYLES_H

#include <QString>

// The player's style sheets, one function per sheet. A sheet that shows an
// image is built when it is applied, from the folder of the executable.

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
