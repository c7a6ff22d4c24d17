#ifndef MEDIACONTROL_H
#define MEDIACONTROL_H

#include <QWidget>

class MyController;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

// The bottom strip with the playback controls: sound and volume, speed,
// previous, play/pause, next, snapshot, snapshot folder and full screen.
class MediaControl : public QWidget {
    Q_OBJECT

public:
    MediaControl(int largeur, int hauteur, MyController *controller);

    void MajLabelVitesse(int step);
    void Redimensionner(int largeur, int hauteur);
    void ActiverBoutons();
    void DesactiverBoutons();

    // The speed label's text for a step, without its line feeds.
    static QString TexteVitesse(int step);
    int half() const { return largeur / 2; }
    int c() const { return half() - (half() - 253) / 2; }

    MyController *controller;
    QWidget *conteneur;
    QPushButton *boutonSon;
    QPushButton *boutonPasSon;
    QPushButton *boutonVitesseGauche;
    QPushButton *boutonVitesseDroite;
    QPushButton *boutonPrecedent;
    QPushButton *boutonLecture;
    QPushButton *boutonPause;
    QPushButton *boutonSuivant;
    QPushButton *boutonPhoto;
    QPushButton *boutonDossierPhoto;
    QPushButton *boutonGrandEcran;
    QSlider *sliderSon;
    QSlider *sliderVitesse;
    QLabel *labelVitesse;
    int32_t largeur;
    QTimer *timerPhoto;

public slots:
    void chrono_end();
    void AppuieSon();
    void AppuieSon2();
    void ChangementVitesse(int value);
    void AppuieVitesseGauche();
    void AppuieVitesseDroite();
    void AppuiePrecedent();
    void AppuiePlay();
    void AppuieStop();
    void AppuieSuivant();
    void AppuiePhoto();
    void AppuiePhotoGrandEcran();
    void ChangementSon(int value);
    void OuvrirPhoto();

private:
    // Previous or next entry, with the whole picture.
    void ChangerEntree(bool suivante);
    // The six buttons that need a recording: their look and state together.
    void EtatBoutonsLecture(bool actifs);
    QPushButton *nouveauBouton(int x, int y, int w, int h, const QString &sheet, bool enabled, bool visible,
                               const QString &toolTip);
};

#endif
