#ifndef TITLEBAR_H
#define TITLEBAR_H

#include <QWidget>

class MyController;
class QLabel;
class QPushButton;

// Stands in for the system title bar of the frameless window: logo,
// version, the centred title, and minimise, maximise/restore and close.
class TitleBar : public QWidget {
    Q_OBJECT

public:
    TitleBar(int largeur, int hauteur, MyController *controller);

    void Redimensionner(int largeur, int hauteur);
    void AfficherTitre(QString texte);

    MyController *controller;
    QWidget *conteneur;
    QPushButton *boutonLogo;
    QLabel *labelTitre;
    QLabel *labelVersion;
    QPushButton *boutonReduire;
    QPushButton *boutonFermer;
    QPushButton *boutonTaille;
    int largeurTitre = 0;
    int largeur = 0;
    int largeurMaximale;
    int hauteurMaximale;

public slots:
    void ModifTaille();
    void Minimized();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void PlacerBoutons();
};

#endif
