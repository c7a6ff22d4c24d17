#ifndef MYCONTROLLER_H
#define MYCONTROLLER_H

#include "PlacementFenetre.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>

class CentralWidget;
class Chrono;
class MainWindow;
class MediaControl;
class NewMedia;
class OpaqueListe;
class QDropEvent;
class QScreen;
class TitleBar;

// Display name of the recording being played; "testtt" until one plays.
extern QString currentVideoName;
// Path last opened on the play port, as handed to the playback component.
extern char *openedFilePath;

// The hub of the player: it owns every widget and the media engine, keeps
// the shared state, and offers the operations through which the widgets act
// on playback and on each other.
class MyController : public QWidget {
    Q_OBJECT

public:
    MyController();
    ~MyController() override;

    TitleBar *getTitleBar();
    OpaqueListe *getOpaqueListe();
    CentralWidget *getCentralWidget();
    Chrono *getChrono();
    MediaControl *getMediaControl();

    void ChargerFichier(QString chemin);
    void DemarrerLecture();
    int DureeFichier(QString chemin);
    void AjusterImage();

    void BasculerTaille();
    void BasculerPleinEcran();
    void BasculerPause();
    // The one way into and out of pause: the component, the play and pause
    // buttons, then paused. A drag of the position slider holds the picture
    // only while it lasts, and leaves the buttons as they were.
    void MettreEnPause(bool enPause, bool changerBoutons = true);
    void DeplacerZoom(int dx, int dy);
    // sourisX and sourisY: the pointer in the window.
    void ZoomMolette(int delta, int sourisX, int sourisY);
    void DeposerFichiers(QDropEvent *event);
    // The first instance's own argument: handed to the playlist by the time
    // display's next refresh, with Windows separators made plain.
    void FichierDeDemarrage(QString argument);
    // Back to the whole picture, without telling the component: the next
    // recording starts with it anyway.
    void ReinitialiserZoom();

    int availableWidth;
    int availableHeight;
    int screenWidth;
    int screenHeight;
    int normalWidth = 1050;
    int normalHeight = 650;
    MainWindow *mainWindow = nullptr;
    TitleBar *titleBar = nullptr;
    Chrono *chrono = nullptr;
    MediaControl *mediaControl = nullptr;
    CentralWidget *centralWidget = nullptr;
    OpaqueListe *opaqueListe = nullptr;
    NewMedia *newMedia = nullptr;
    int32_t speedStep = 0;
    bool fileOpen = false;
    bool fullScreen = false;
    bool maximized = true;
    int zoomWidth = 1000;
    int zoomHeight = 1000;
    int zoomX = 0;
    int zoomY = 0;
    QPoint normalPos{0, 0};
    QPoint fullScreenReturnPos{0, 0};
    int pictureHeight;
    int pictureWidth;
    QWidget *videoWidget = nullptr;
    bool paused = false;

    // The current mode again, on the screens as they are now.
    void ReappliquerMode();
    // The window has moved to another screen.
    void ChangementEcran();

private:
    void Disposer(int largeur, int hauteur);
    // The window at cible, in the state of the current mode, laid out.
    void Placer(const PlacementFenetre &placement, const QRect &cible);
    // The sizes of the screen that holds the window.
    void RetenirEcran(const PlacementFenetre::Ecran &ecran);
    void SuivreEcran(QScreen *ecran);
    // The video widget's own X window, at its place in device pixels.
    void RecadrerFenetreVideo();

    // False until the window has been at normal size: its normal place is
    // then the primary screen's top left corner, as the screens are now.
    bool positionNormaleConnue = false;

    // Buffer of the path open on the probe port.
    char *probedFilePath = nullptr;
};

#endif
