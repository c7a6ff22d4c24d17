#include "MyController.h"

#include "CentralWidget.h"
#include "Chrono.h"
#include "K5_PlaySDK.h"
#include "MainWindow.h"
#include "MediaControl.h"
#include "NewMedia.h"
#include "OpaqueListe.h"
#include "PlacementFenetre.h"
#include "QStringToChar.h"
#include "Styles.h"
#include "TitleBar.h"

#include <QGridLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollArea>
#include <QSlider>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

QString currentVideoName;
char *openedFilePath = nullptr;

MyController::MyController() : QWidget(nullptr)
{
    currentVideoName = QStringLiteral("testtt");
    // Icons and style sheets' images then take the drawings at twice the
    // size (name@2x.png) on screens of 1.5 or 2 device pixels per pixel.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    // Maximised on the primary screen, wherever it lies among the others.
    const PlacementFenetre placement = PlacementFenetre::Bureau();
    const QRect depart = placement.Depart();
    RetenirEcran(placement.ecran(placement.EcranDe(depart)));
    normalPos = placement.PositionNormaleInitiale();

    mainWindow = new MainWindow(availableWidth, availableHeight, this);
    mainWindow->setGeometry(depart);

    videoWidget = new QWidget;
    videoWidget->resize(availableWidth, availableHeight - 150);
    videoWidget->setStyleSheet(StyleFondNoir());
    // The component draws into the widget's own X window; its ancestors stay
    // plain widgets so that the frameless window keeps its styles and drags.
    videoWidget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    videoWidget->setAttribute(Qt::WA_NativeWindow);

    setMouseTracking(true);
    mainWindow->setMouseTracking(true);
    mainWindow->setWindowFlags(Qt::FramelessWindowHint);
    mainWindow->setWindowState(Qt::WindowMaximized);

    newMedia = new NewMedia(this);

    pictureHeight = availableHeight;
    pictureWidth = availableWidth;
    // The video widget lives in the surface from the start: asking a
    // parentless widget for its window would make it a window of its own.
    getCentralWidget()->Cadrer(videoWidget, centralWidget->width(), centralWidget->height(), pictureWidth,
                               pictureHeight);

    // A screen plugged in, removed, or given another resolution while the
    // player runs: the window takes its mode again on the screens as they
    // now are.
    for (QScreen *ecran : QGuiApplication::screens())
        SuivreEcran(ecran);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *ecran) {
        SuivreEcran(ecran);
        ReappliquerMode();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &MyController::ReappliquerMode, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &MyController::ReappliquerMode);
}

void MyController::SuivreEcran(QScreen *ecran)
{
    connect(ecran, &QScreen::geometryChanged, this, &MyController::ReappliquerMode);
    connect(ecran, &QScreen::availableGeometryChanged, this, &MyController::ReappliquerMode);
}

void MyController::RetenirEcran(const PlacementFenetre::Ecran &ecran)
{
    availableWidth = ecran.disponible.width();
    availableHeight = ecran.disponible.height();
    screenWidth = ecran.geometrie.width();
    screenHeight = ecran.geometrie.height();
    if (titleBar) {
        titleBar->largeurMaximale = availableWidth;
        titleBar->hauteurMaximale = availableHeight;
    }
}

void MyController::Placer(const PlacementFenetre &placement, const QRect &cible)
{
    RetenirEcran(placement.ecran(placement.EcranDe(cible)));
    // The window manager is told the mode as well: one that does not take
    // the geometry alone would leave its panels over the window. Without
    // a window manager the state changes nothing and the geometry decides.
    Qt::WindowStates etat = mainWindow->windowState() & Qt::WindowMinimized;
    if (fullScreen)
        etat |= Qt::WindowFullScreen;
    else if (maximized)
        etat |= Qt::WindowMaximized;
    mainWindow->setWindowState(etat);
    // The widget forgets a maximised or full-screen state whenever its
    // geometry is set, while the window system keeps it: the widget would
    // then take a restore for no change and never pass it on.
    if (QWindow *fenetre = mainWindow->windowHandle())
        fenetre->setWindowStates(etat);
    mainWindow->setGeometry(cible);
    Disposer(cible.width(), cible.height());
}

void MyController::ReappliquerMode()
{
    const PlacementFenetre placement = PlacementFenetre::Bureau();
    const QRect fenetre = mainWindow->geometry();
    const PlacementFenetre::Mode mode = fullScreen  ? PlacementFenetre::PleinEcran
                                        : maximized ? PlacementFenetre::Maximise
                                                    : PlacementFenetre::Normal;
    // A panel can reserve its place only after the player has started (a
    // window manager publishes the available area when it gets to it):
    // the first restore goes below it all the same.
    if (!positionNormaleConnue)
        normalPos = placement.PositionNormaleInitiale();
    Placer(placement, placement.Cible(mode, fenetre, QRect(fenetre.topLeft(), QSize(normalWidth, normalHeight))));
    AjusterImage();
    RecadrerFenetreVideo();
}

void MyController::ChangementEcran()
{
    // Qt gives the window its size on the new screen only after telling of
    // the change.
    QMetaObject::invokeMethod(this, &MyController::ReappliquerMode, Qt::QueuedConnection);
}

void MyController::RecadrerFenetreVideo()
{
    // Qt sizes a native child in device pixels only when its geometry
    // changes: after a change of the device pixel ratio it keeps the size
    // it had in device pixels, and the picture no longer covers its place.
    QWindow *fenetreVideo = videoWidget->windowHandle();
    if (!fenetreVideo)
        return;
    mainWindow->gridLayout->activate();
    centralWidget->gridLayout->activate();
    fenetreVideo->setGeometry(QRect(videoWidget->mapTo(mainWindow, QPoint(0, 0)), videoWidget->size()));
}

MyController::~MyController()
{
    // The player lets go of the video window before the window goes: drawing
    // on into a destroyed window, mpv's video output can abort the process.
    K5_MP4Play_CloseFile(newMedia->playPort);
    // The four bars, even in full screen, and the video widget are all
    // children of the window.
    delete mainWindow;
    delete newMedia;
    delete[] openedFilePath;
    openedFilePath = nullptr;
    delete[] probedFilePath;
}

TitleBar *MyController::getTitleBar()
{
    if (!titleBar) {
        titleBar = new TitleBar(availableWidth, availableHeight, this);
        titleBar->setStyleSheet(StyleBarreTitre());
    }
    return titleBar;
}

OpaqueListe *MyController::getOpaqueListe()
{
    if (!opaqueListe) {
        opaqueListe = new OpaqueListe(0, availableHeight, this);
        opaqueListe->setStyleSheet(StyleListe());
    }
    return opaqueListe;
}

CentralWidget *MyController::getCentralWidget()
{
    if (!centralWidget) {
        centralWidget = new CentralWidget(availableWidth, availableHeight, this);
        centralWidget->setStyleSheet(StyleZoneCentrale());
    }
    return centralWidget;
}

Chrono *MyController::getChrono()
{
    if (!chrono) {
        chrono = new Chrono(availableWidth, 0, this);
        chrono->setStyleSheet(StyleChrono());
    }
    return chrono;
}

MediaControl *MyController::getMediaControl()
{
    if (!mediaControl) {
        mediaControl = new MediaControl(availableWidth, availableHeight, this);
        mediaControl->setStyleSheet(StyleControle());
    }
    return mediaControl;
}

void MyController::ChargerFichier(QString chemin)
{
    mediaControl->sliderVitesse->setValue(0);
    mediaControl->boutonLecture->hide();
    mediaControl->boutonPause->show();
    K5_MP4Play_CloseFile(newMedia->playPort);
    // The port is closed: the previous path may go.
    delete[] openedFilePath;
    openedFilePath = QStringToChar(chemin);
    K5_MP4Play_OpenFile(newMedia->playPort, openedFilePath);
    fileOpen = true;
}

void MyController::DemarrerLecture()
{
    K5_MP4Play_Play(newMedia->playPort, videoWidget->winId());
    centralWidget->Cadrer(videoWidget, centralWidget->width(), centralWidget->height(), pictureWidth,
                          pictureHeight);
    mediaControl->sliderVitesse->setValue(0);
    K5_MP4Play_PlaySound(newMedia->playPort);
    mediaControl->ActiverBoutons();
    mediaControl->AppuieSon2();
    paused = false;
}

int MyController::DureeFichier(QString chemin)
{
    K5_MP4Play_CloseFile(newMedia->probePort);
    delete[] probedFilePath;
    probedFilePath = QStringToChar(chemin);
    K5_MP4Play_OpenFile(newMedia->probePort, probedFilePath);
    return K5_MP4Play_GetFileTime(newMedia->probePort);
}

void MyController::AjusterImage()
{
    int32_t width = 0, height = 0;
    K5_MP4Play_GetPictureSize(newMedia->playPort, &width, &height);
    pictureHeight = height;
    pictureWidth = width;
    centralWidget->Cadrer(videoWidget, centralWidget->width(), centralWidget->height(), pictureWidth,
                          pictureHeight);
}

// Lays the widgets out for a window of largeur by hauteur.
void MyController::Disposer(int largeur, int hauteur)
{
    titleBar->Redimensionner(largeur, hauteur);
    centralWidget->resize(largeur, hauteur - 150);
    opaqueListe->zoneDefilement->resize(280, hauteur - 270);
    chrono->Redimensionner(largeur, hauteur);
    mediaControl->Redimensionner(largeur, hauteur);
}

void MyController::BasculerTaille()
{
    const PlacementFenetre placement = PlacementFenetre::Bureau();
    const QRect fenetre = mainWindow->geometry();
    if (maximized) {
        maximized = false;
        mainWindow->maximized = false;
        positionNormaleConnue = true;
        Placer(placement, placement.Cible(PlacementFenetre::Normal, fenetre,
                                          QRect(normalPos, QSize(normalWidth, normalHeight))));
    } else {
        normalPos = mainWindow->pos();
        positionNormaleConnue = true;
        maximized = true;
        mainWindow->maximized = true;
        Placer(placement, placement.Cible(PlacementFenetre::Maximise, fenetre, fenetre));
    }
    AjusterImage();
}

void MyController::BasculerPleinEcran()
{
    const PlacementFenetre placement = PlacementFenetre::Bureau();
    const QRect fenetre = mainWindow->geometry();
    if (!fullScreen) {
        fullScreenReturnPos = mainWindow->pos();
        fullScreen = true;
        Placer(placement, placement.Cible(PlacementFenetre::PleinEcran, fenetre, fenetre));
        // Out of the grid but still children of the window: taken out of the
        // window, every sheet in them would be parsed again on the way back,
        // and Qt keeps what each parse makes for the life of the process.
        for (QWidget *bar : std::vector<QWidget *>{titleBar, opaqueListe, chrono, mediaControl}) {
            mainWindow->gridLayout->removeWidget(bar);
            bar->hide();
        }
        mainWindow->fullScreen = true;
    } else {
        fullScreen = false;
        Placer(placement, placement.Cible(maximized ? PlacementFenetre::Maximise : PlacementFenetre::Normal, fenetre,
                                          QRect(fullScreenReturnPos, QSize(normalWidth, normalHeight))));
        mainWindow->DispositionNormale();
        for (QWidget *bar : std::vector<QWidget *>{titleBar, opaqueListe, chrono, mediaControl})
            bar->show();
        mainWindow->fullScreen = false;
    }
}

void MyController::BasculerPause()
{
    if (!fileOpen)
        return;
    MettreEnPause(!paused);
}

void MyController::MettreEnPause(bool enPause, bool changerBoutons)
{
    K5_MP4Play_Pause(newMedia->playPort, enPause ? 1 : 0);
    if (changerBoutons) {
        QWidget *cache = enPause ? mediaControl->boutonPause : mediaControl->boutonLecture;
        QWidget *montre = enPause ? mediaControl->boutonLecture : mediaControl->boutonPause;
        cache->hide();
        montre->show();
    }
    paused = enPause;
}

void MyController::DeplacerZoom(int dx, int dy)
{
    zoomX = std::clamp(zoomX + dx, 0, 1000 - zoomWidth);
    zoomY = std::clamp(zoomY + dy, 0, 1000 - zoomHeight);
    K5_MP4Play_LocalZoom(newMedia->playPort, 1, zoomX, zoomY, zoomWidth, zoomHeight);
}

void MyController::ZoomMolette(int delta, int sourisX, int sourisY)
{
    int largeur = normalWidth, hauteur = normalHeight;
    if (fullScreen) {
        largeur = screenWidth;
        hauteur = screenHeight;
    } else if (maximized) {
        largeur = availableWidth;
        hauteur = availableHeight;
    }
    const int px = int(float(sourisX) / float(largeur) * 1000.0f);
    const int py = int(float(sourisY - 90) / float(hauteur) * 1000.0f);

    int x, y, w, h;
    if (delta > 0) {
        if (zoomWidth <= 100)
            return;
        w = zoomWidth - 100;
        h = zoomHeight - 100;
        x = zoomX + ((px - w / 2) * w) / 1000;
        y = zoomY + ((py - h / 2) * h) / 1000;
    } else {
        if (zoomWidth >= 1000)
            return;
        w = zoomWidth + 100;
        h = zoomHeight + 100;
        x = zoomX - 100 + px / 10;
        y = zoomY - 100 + py / 10;
    }
    x = std::clamp(x, 0, 1000 - w);
    y = std::clamp(y, 0, 1000 - h);
    zoomX = x;
    zoomY = y;
    zoomWidth = w;
    zoomHeight = h;
    K5_MP4Play_LocalZoom(newMedia->playPort, 1, x, y, w, h);
}

void MyController::FichierDeDemarrage(QString argument)
{
    argument.replace(QLatin1Char('\\'), QLatin1Char('/'));
    chrono->pendingFile = argument;
    chrono->hasPendingFile = true;
}

void MyController::ReinitialiserZoom()
{
    zoomWidth = 1000;
    zoomHeight = 1000;
    zoomX = 0;
    zoomY = 0;
}

void MyController::DeposerFichiers(QDropEvent *event)
{
    std::vector<std::pair<QString, QString>> fichiers; // (path, display name)
    for (const QUrl &url : event->mimeData()->urls()) {
        const QString chemin = url.toLocalFile();
        if (chemin.endsWith(QLatin1String(".k5")))
            fichiers.emplace_back(chemin, QFileInfo(chemin).baseName() + QStringLiteral(".k5"));
    }
    std::stable_sort(fichiers.begin(), fichiers.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &fichier : fichiers)
        opaqueListe->AjouterFichier(fichier.second, fichier.first);
}
