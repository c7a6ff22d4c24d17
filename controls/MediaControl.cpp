/*
 * Builds the control bar and turns its clicks and slider moves into calls on the playback
 * component, the playlist and the controller. The constructor creates the widgets on one inner
 * container and connects their signals last; Redimensionner later moves those whose place depends
 * on the width. Speed and volume live in the two sliders: the speed buttons only change the
 * slider's value, and the slot behind valueChanged does the work. Play and pause go through the
 * controller, which also swaps the two buttons. Looks that change at run time are gathered in the
 * container's sheet and chosen by name with DonnerAspect.
 */
#include "MediaControl.h"

#include "K5_PlaySDK.h"
#include "MyController.h"
#include "NewMedia.h"
#include "OpaqueListe.h"
#include "Styles.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// The buttons that an open recording turns on, with their looks when on and
// when off.
struct BoutonLecture {
    // A pointer to member, so that one constant table can serve the object at hand through
    // this->*.
    QPushButton *MediaControl::*bouton;
    // The same name goes to SousAspect when the sheet is built and to DonnerAspect when the look
    // is chosen, so both take it from here.
    const char *actif;
    QString (*styleActif)();
    const char *inactif;
    QString (*styleInactif)();
};

// A new row is enough to give a button both looks and have it switched with the others. The pause
// button stays out: it has one look, and DesactiverBoutons hides it instead.
const BoutonLecture BoutonsLecture[] = {
    {&MediaControl::boutonVitesseGauche, "vitesseGauche", StyleVitesseGauche, "vitesseGaucheD", StyleVitesseGaucheD},
    {&MediaControl::boutonVitesseDroite, "vitesseDroite", StyleVitesseDroite, "vitesseDroiteD", StyleVitesseDroiteD},
    {&MediaControl::boutonPrecedent, "precedent", StylePrecedent, "precedentD", StylePrecedentD},
    {&MediaControl::boutonLecture, "lecture", StyleLecture, "lectureD", StyleLectureD},
    {&MediaControl::boutonSuivant, "suivant", StyleSuivant, "suivantD", StyleSuivantD},
    {&MediaControl::boutonPhoto, "photo", StylePhoto, "photoD", StylePhotoD}};

// Every look that changes while the player runs.
QString AspectsBarre()
{
    // These four are outside the table because they follow the snapshots and the mute button, not
    // the opening of a recording.
    QString feuille = SousAspect(StyleDossierPhoto(), "dossierPhoto")
                      + SousAspect(StyleDossierNewPhoto(), "dossierNouvellePhoto")
                      + SousAspect(StyleCurseurSon(), "son") + SousAspect(StyleCurseurSonMuet(), "sonMuet");
    for (const BoutonLecture &b : BoutonsLecture)
        feuille += SousAspect(b.styleActif(), b.actif) + SousAspect(b.styleInactif(), b.inactif);
    return feuille;
}

} // namespace

MediaControl::MediaControl(int largeur, int, MyController *controller)
    : QWidget(nullptr), controller(controller), largeur(largeur)
{
    conteneur = new QWidget(this);
    conteneur->resize(largeur, 60);
    conteneur->setStyleSheet(AspectsBarre());
    // Both are derived from largeur, already set by the initialiser list. At a width of 1050, h is
    // 525 and m is 525 - (525 - 253) / 2 = 389: the speed group then runs from 179 to 429, just
    // left of the previous button at 435.
    const int h = half();
    const int m = c();

    // The two sound buttons share one rectangle and exactly one starts visible; AppuieSon and
    // AppuieSon2 must keep swapping them as a pair.
    boutonSon = nouveauBouton(18, -3, 40, 24, StyleSon(), true, true, QStringLiteral("Désactiver le son"));
    boutonPasSon = nouveauBouton(18, -3, 40, 24, StylePasSon(), true, false, QStringLiteral("Activer le son"));
    boutonVitesseGauche = nouveauBouton(m - 210, -3, 27, 27, QString(), false, true,
                                        QStringLiteral("Ralentir la vidéo"));
    boutonVitesseDroite = nouveauBouton(m + 13, -3, 27, 27, QString(), false, true,
                                        QStringLiteral("Accélérer la vidéo"));
    boutonPrecedent = nouveauBouton(h - 90, -3, 40, 22, QString(), false, true,
                                    QStringLiteral("Vidéo précédente"));
    boutonLecture = nouveauBouton(h - 25, -3, 50, 50, QString(), false, true, QStringLiteral("Lecture vidéo"));
    boutonPause = nouveauBouton(h - 25, -3, 50, 50, StylePause(), true, false, QStringLiteral("Mettre en pause"));
    boutonSuivant = nouveauBouton(h + 50, -3, 40, 22, QString(), false, true, QStringLiteral("Vidéo suivante"));
    boutonPhoto = nouveauBouton(largeur - 142, -3, 40, 27, QString(), false, true,
                                QStringLiteral("Capture image dans dossier Images"));
    // Starts hidden; AppuiePhoto shows it.
    boutonDossierPhoto = nouveauBouton(largeur - 212, -3, 40, 27, QString(), true, false,
                                       QStringLiteral("Ouvrir dossier Images"));
    boutonGrandEcran = nouveauBouton(largeur - 72, -3, 40, 24, StyleGrandEcran(), true, true,
                                     QStringLiteral("Passer en grand écran"));

    sliderSon = new QSlider(Qt::Horizontal, conteneur);
    sliderSon->setGeometry(68, -3, 100, 3);
    DonnerAspect(sliderSon, "son");
    sliderSon->setToolTip(QStringLiteral("Modification du volume"));
    sliderSon->setRange(0, 100);
    sliderSon->setPageStep(1);
    // Set before the connections below, so this starting value moves the handle without running
    // ChangementSon.
    sliderSon->setValue(50);

    sliderVitesse = new QSlider(Qt::Horizontal, conteneur);
    sliderVitesse->setGeometry(m - 160, -3, 150, 3);
    sliderVitesse->setStyleSheet(StyleGrandCurseur());
    sliderVitesse->setToolTip(QStringLiteral("Modification de la vitesse de la vidéo"));
    // Nine positions around 0, the normal speed. The same limits appear in TexteVitesse and in the
    // two speed button slots, so they have to change together.
    sliderVitesse->setRange(-4, 4);
    sliderVitesse->setPageStep(1);
    sliderVitesse->setValue(0);

    labelVitesse = new QLabel(QStringLiteral("x1") + QString(8, QLatin1Char('\n')), conteneur);
    labelVitesse->setGeometry(m - 90, 40, 20, 5);
    labelVitesse->setStyleSheet(QStringLiteral("background-color:#f7f7f7"));
    // The bar's sheet stretches the label to 60 pixels, of which the bar
    // shows the top 20. Centred, the text's nine lines put the first one in
    // those 20 pixels or above them depending on the font's line spacing
    // (Liberation Sans at 12 pixels: above, cut); from the top it always shows.
    labelVitesse->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    timerPhoto = new QTimer(this);
    // Matches a controller that starts with no open recording, and gives the six buttons created
    // without a sheet their first look.
    EtatBoutonsLecture(false);
    DonnerAspect(boutonDossierPhoto, "dossierPhoto");

    // These connections name their slots as text, matched at run time: a renamed slot still
    // compiles, but its button stops working with only a warning on the console.
    connect(boutonSon, SIGNAL(clicked()), this, SLOT(AppuieSon()));
    connect(boutonPasSon, SIGNAL(clicked()), this, SLOT(AppuieSon2()));
    connect(boutonLecture, SIGNAL(clicked()), this, SLOT(AppuiePlay()));
    connect(boutonPause, SIGNAL(clicked()), this, SLOT(AppuieStop()));
    connect(sliderVitesse, SIGNAL(valueChanged(int)), this, SLOT(ChangementVitesse(int)));
    connect(sliderSon, SIGNAL(valueChanged(int)), this, SLOT(ChangementSon(int)));
    connect(boutonVitesseGauche, SIGNAL(clicked()), this, SLOT(AppuieVitesseGauche()));
    connect(boutonVitesseDroite, SIGNAL(clicked()), this, SLOT(AppuieVitesseDroite()));
    connect(boutonGrandEcran, SIGNAL(clicked()), this, SLOT(AppuiePhotoGrandEcran()));
    connect(boutonPrecedent, SIGNAL(clicked()), this, SLOT(AppuiePrecedent()));
    connect(boutonSuivant, SIGNAL(clicked()), this, SLOT(AppuieSuivant()));
    connect(boutonPhoto, SIGNAL(clicked()), this, SLOT(AppuiePhoto()));
    connect(boutonDossierPhoto, SIGNAL(clicked()), this, SLOT(OuvrirPhoto()));
    connect(timerPhoto, SIGNAL(timeout()), this, SLOT(chrono_end()));
}

QPushButton *MediaControl::nouveauBouton(int x, int y, int w, int h, const QString &sheet, bool enabled,
                                         bool visible, const QString &toolTip)
{
    auto *bouton = new QPushButton(conteneur);
    bouton->setGeometry(x, y, w, h);
    // With no sheet of its own, a button takes its look from the container's sheet, where
    // DonnerAspect can switch it.
    if (!sheet.isEmpty())
        bouton->setStyleSheet(sheet);
    bouton->setEnabled(enabled);
    bouton->setVisible(visible);
    bouton->setToolTip(toolTip);
    return bouton;
}

QString MediaControl::TexteVitesse(int step)
{
    static const char *const textes[] = {"/16", "/8", "/4", "/2", "x1", "x2", "x4", "x8"};
    // Step -4 reads index 0, "/16"; step 0 reads index 4, "x1"; step 3 reads index 7, "x8". The
    // test keeps the index inside the eight entries, and any other step, 4 included, gives "x16".
    return step >= -4 && step <= 3 ? QLatin1String(textes[step + 4]) : QStringLiteral("x16");
}

void MediaControl::MajLabelVitesse(int step)
{
    // The label follows the handle by 13 pixels a step: with c() at 389 it stands at 299 for step
    // 0, 325 for step 2 and 247 for step -4.
    labelVitesse->move(c() - 90 + 13 * step, 40);
    labelVitesse->setText(TexteVitesse(step) + QString(8, QLatin1Char('\n')));
    labelVitesse->show();
}

void MediaControl::Redimensionner(int largeur, int)
{
    conteneur->resize(largeur, 60);
    // Must come before the label and the moves below, since half() and c() read the field and not
    // the parameter. The sound widgets are not moved: their places are counted from the left edge.
    this->largeur = largeur;
    MajLabelVitesse(sliderVitesse->value());
    const int h = half();
    const int m = c();
    boutonVitesseGauche->move(m - 210, -3);
    boutonVitesseDroite->move(m + 13, -3);
    boutonPrecedent->move(h - 90, -3);
    boutonLecture->move(h - 25, -3);
    boutonPause->move(h - 25, -3);
    boutonSuivant->move(h + 50, -3);
    boutonPhoto->move(largeur - 142, -3);
    boutonDossierPhoto->move(largeur - 212, -3);
    boutonGrandEcran->move(largeur - 72, -3);
    sliderVitesse->move(m - 160, -3);
    conteneur->show();
}

void MediaControl::ChangementVitesse(int value)
{
    MajLabelVitesse(value);
    // One component step per slider step, so that the speed played is the
    // speed shown however far the handle moved.
    const int32_t port = controller->newMedia->playPort;
    // At most one of the two loops runs. From step 0 to 3 it makes three Fast calls; from 3 to -1,
    // four Slow calls. This holds only while speedStep is the step the component is really at,
    // hence the update after the loops.
    for (int step = controller->speedStep; step < value; ++step)
        K5_MP4Play_Fast(port);
    for (int step = controller->speedStep; step > value; --step)
        K5_MP4Play_Slow(port);
    controller->speedStep = value;
}

void MediaControl::AppuieVitesseGauche()
{
    // Changing the slider is enough: its valueChanged signal runs ChangementVitesse. At the end of
    // the range nothing happens.
    if (sliderVitesse->value() > -4)
        sliderVitesse->setValue(sliderVitesse->value() - 1);
}

void MediaControl::AppuieVitesseDroite()
{
    if (sliderVitesse->value() < 4)
        sliderVitesse->setValue(sliderVitesse->value() + 1);
}

void MediaControl::ChangementSon(int value)
{
    // The slider's 0 to 100 becomes 0 to 65500, so 50 sends 32750. AppuieSon2 repeats the factor
    // and has to stay in step with it.
    K5_MP4Play_SetVolume(controller->newMedia->playPort, value * 655);
}

void MediaControl::AppuieSon()
{
    // Only the slider's look changes. Its value is kept, as AppuieSon2 reads the volume to restore
    // from it.
    DonnerAspect(sliderSon, "sonMuet");
    boutonSon->hide();
    boutonPasSon->show();
    K5_MP4Play_SetVolume(controller->newMedia->playPort, 0);
    K5_MP4Play_StopSound();
}

void MediaControl::AppuieSon2()
{
    DonnerAspect(sliderSon, "son");
    boutonPasSon->hide();
    boutonSon->show();
    K5_MP4Play_PlaySound(controller->newMedia->playPort);
    // The slider has not moved, so no valueChanged signal will send the volume that AppuieSon set
    // to 0; it has to be sent here.
    K5_MP4Play_SetVolume(controller->newMedia->playPort, sliderSon->value() * 655);
}

void MediaControl::AppuiePlay() { controller->MettreEnPause(false); }

void MediaControl::AppuieStop() { controller->MettreEnPause(true); }

void MediaControl::AppuiePrecedent()
{
    ChangerEntree(false);
}

void MediaControl::AppuieSuivant()
{
    ChangerEntree(true);
}

void MediaControl::ChangerEntree(bool suivante)
{
    // Without an open recording the playlist does not move, but the zoom reset and the call to
    // AfficherListe below still take place.
    if (controller->fileOpen) {
        if (suivante)
            controller->opaqueListe->Suivant();
        else
            controller->opaqueListe->Precedent();
    }
    controller->ReinitialiserZoom();
    controller->opaqueListe->AfficherListe();
}

void MediaControl::AppuiePhoto()
{
    controller->newMedia->SnapChat(currentVideoName);
    boutonDossierPhoto->show();
    DonnerAspect(boutonDossierPhoto, "dossierNouvellePhoto");
    // Starting a running timer restarts it, so after several quick snapshots the look returns to
    // normal 400 ms after the last one.
    timerPhoto->start(400);
}

void MediaControl::chrono_end()
{
    // The timer repeats by default; stopping it at its first timeout makes it fire once per
    // snapshot.
    timerPhoto->stop();
    DonnerAspect(boutonDossierPhoto, "dossierPhoto");
}

void MediaControl::AppuiePhotoGrandEcran()
{
    controller->BasculerPleinEcran();
}

void MediaControl::OuvrirPhoto()
{
    // Before the first snapshot the folder may not exist yet.
    QDir().mkpath(NewMedia::DossierPhotos());
    const QString images = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
#ifdef Q_OS_WIN
    // Explorer wants backslashes, while Qt returns the path with forward ones. The switches and
    // the path form a single argument, and the detached process does not end with the player.
    QString chemin = images;
    chemin.replace(QLatin1Char('/'), QLatin1Char('\\'));
    chemin += QStringLiteral("\\TarnelPlayer\\");
    QProcess::startDetached(QStringLiteral("explorer.exe"), {QStringLiteral("/e,/root,") + chemin});
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(images + QStringLiteral("/TarnelPlayer")));
#endif
}

void MediaControl::ActiverBoutons()
{
    EtatBoutonsLecture(true);
}

void MediaControl::DesactiverBoutons()
{
    EtatBoutonsLecture(false);
    // Pause shares its rectangle with play and is not in the table, so it is hidden by hand to let
    // the greyed play button show.
    boutonPause->hide();
    boutonLecture->show();
}

void MediaControl::EtatBoutonsLecture(bool actifs)
{
    for (const BoutonLecture &b : BoutonsLecture) {
        DonnerAspect(this->*b.bouton, actifs ? b.actif : b.inactif);
        (this->*b.bouton)->setEnabled(actifs);
    }
}
