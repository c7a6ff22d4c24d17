/*
 * Builds a 50-pixel-high bar with a logo, a version label, a centred title and three window
 * buttons, and lays it out by hand for a given width. The constructor and Redimensionner store the
 * current width in largeur, which PlacerBoutons and AfficherTitre then read to position things.
 * Clicks on the size and reduce buttons go through the controller, while the close button quits
 * the application directly.
 */
#include "TitleBar.h"

#include "MainWindow.h"
#include "MyController.h"
#include "Styles.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

// The size passed here is also kept as the maximum, against which Redimensionner later compares.
TitleBar::TitleBar(int largeur, int hauteur, MyController *controller)
    : QWidget(nullptr), controller(controller), largeurMaximale(largeur), hauteurMaximale(hauteur)
{
    conteneur = new QWidget(this);
    // The size button's looks, which follow the window's size.
    conteneur->setStyleSheet(SousAspect(StyleNonPleinEcran(), "nonPleinEcran")
                             + SousAspect(StylePleinEcran(), "pleinEcran"));
    resize(largeur, 50);

    boutonLogo = new QPushButton(conteneur);
    boutonLogo->setGeometry(15, 0, 116, 50);
    boutonLogo->setStyleSheet(StyleLogo());

    labelVersion = new QLabel(QStringLiteral("v1.1 par Tarnel"), conteneur);
    labelVersion->setGeometry(138, 0, 135, 50);
    labelVersion->setStyleSheet(StyleVersion());

    labelTitre = new QLabel(QStringLiteral("TarnelPlayer"), conteneur);
    labelTitre->setStyleSheet(StyleTitre());
    // This cap also limits adjustSize, and AfficherTitre relies on it to shorten long titles.
    labelTitre->setMaximumWidth(400);

    boutonReduire = new QPushButton(conteneur);
    boutonReduire->setStyleSheet(StyleReduire());
    boutonReduire->setToolTip(QStringLiteral("Réduire dans la barre des tâches"));
    boutonTaille = new QPushButton(conteneur);
    DonnerAspect(boutonTaille, "nonPleinEcran");
    boutonTaille->setToolTip(QStringLiteral("Changer taille fenêtre"));
    boutonFermer = new QPushButton(conteneur);
    boutonFermer->setStyleSheet(StyleFermer());
    boutonFermer->setToolTip(QStringLiteral("Fermer TarnelPlayer"));

    labelTitre->show();
    labelTitre->adjustSize();
    largeurTitre = labelTitre->width();
    labelTitre->move(largeur / 2 - largeurTitre / 2, 0);

    // Must be set before PlacerBoutons, which reads the member; its initial 0 would put the
    // buttons at negative positions.
    this->largeur = largeur;
    PlacerBoutons();

    connect(boutonTaille, SIGNAL(clicked()), this, SLOT(ModifTaille()));
    connect(boutonReduire, SIGNAL(clicked()), this, SLOT(Minimized()));
    connect(boutonFermer, SIGNAL(clicked()), qApp, SLOT(quit()));
}

void TitleBar::PlacerBoutons()
{
    // The size of their images; adjustSize would add the text margins of an
    // empty button.
    for (QPushButton *bouton : {boutonReduire, boutonTaille, boutonFermer})
        bouton->resize(30, 50);
    // The buttons touch each other and leave 10 pixels at the right: for a width of 1280 they
    // start at 1180, 1210 and 1240.
    boutonReduire->move(largeur - 100, 0);
    boutonTaille->move(largeur - 70, 0);
    boutonFermer->move(largeur - 40, 0);
}

// hauteur only helps choose the size button's look; the bar's own height stays fixed.
void TitleBar::Redimensionner(int largeur, int hauteur)
{
    resize(largeur, 50);
    labelTitre->move(largeur / 2 - largeurTitre / 2, 0);
    this->largeur = largeur;
    conteneur->resize(largeur, 50);
    PlacerBoutons();
    DonnerAspect(boutonTaille,
                 largeur == largeurMaximale && hauteur == hauteurMaximale ? "nonPleinEcran" : "pleinEcran");
    boutonReduire->show();
    boutonTaille->show();
    boutonFermer->show();
}

void TitleBar::AfficherTitre(QString texte)
{
    labelTitre->clear();
    labelTitre->setText(texte);
    // The label grows to fit the full text but stops at 400 pixels, and that width then decides
    // where the text is elided.
    labelTitre->adjustSize();
    labelTitre->setText(labelTitre->fontMetrics().elidedText(texte, Qt::ElideRight, labelTitre->width()));
    labelTitre->show();
    largeurTitre = labelTitre->width();
    // Centres on the new width: 1280 with a 200-pixel title gives x = 540.
    labelTitre->move(largeur / 2 - largeurTitre / 2, 0);
}

void TitleBar::ModifTaille()
{
    // In fullScreen both the button and a double click do nothing.
    if (!controller->fullScreen)
        controller->BasculerTaille();
}

void TitleBar::Minimized()
{
    controller->mainWindow->showMinimized();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *)
{
    ModifTaille();
}
