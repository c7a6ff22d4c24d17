/*
 * Shows the played and remaining time and turns moves of the position slider into seeks. The
 * one-second timer reads the play port and updates the display, while the fast one only calls the
 * controller. A drag goes through ModifSlider, which pauses playback and stops the one-second
 * timer, then ReleaseSlider, which seeks, resumes and restarts it. A click on the strip around the
 * slider sets the value itself and joins the same path at ReleaseSlider.
 */
#include "Chrono.h"

#include "ClickSlider.h"
#include "K5_PlaySDK.h"
#include "MediaControl.h"
#include "MyController.h"
#include "NewMedia.h"
#include "OpaqueListe.h"
#include "Styles.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdint>

Chrono::Chrono(int largeur, int, MyController *controller)
    : QWidget(nullptr), controller(controller), largeur(largeur)
{
    conteneur = new QWidget(this);
    conteneur->resize(largeur, 40);

    labelTemps = new QLabel(QStringLiteral("00:00:00"), conteneur);
    labelTemps->setGeometry(22, 0, 51, 10);
    labelTemps->setStyleSheet(StyleTempsEcoule());
    labelRestant = new QLabel(QStringLiteral("00:00:00"), conteneur);
    labelRestant->setGeometry(largeur - 73, 0, 51, 10);
    labelRestant->setStyleSheet(StyleTempsRestant());
    sliderPosition = new QSlider(Qt::Horizontal, conteneur);
    sliderPosition->setGeometry(88, 0, largeur - 176, 3);
    sliderPosition->setStyleSheet(StyleCurseurPosition());
    // Thousandths of the recording's length, a scale that both the refresh and the seek rely on.
    sliderPosition->setRange(0, 1000);
    sliderPosition->setValue(0);

    clickSlider = new ClickSlider;
    sliderPosition->installEventFilter(clickSlider);

    timerRefresh = new QTimer;
    timerRefresh->start(1000);
    timerRapide = new QTimer;
    timerRapide->start(200);

    connect(timerRefresh, SIGNAL(timeout()), this, SLOT(chrono_refresh()));
    connect(timerRapide, SIGNAL(timeout()), this, SLOT(chrono_refresh_rapide()));
    connect(sliderPosition, SIGNAL(sliderPressed()), this, SLOT(ModifSlider()));
    connect(sliderPosition, SIGNAL(sliderReleased()), this, SLOT(ReleaseSlider()));
}

Chrono::~Chrono()
{
    // These three have no Qt parent, so they are freed here; the widgets go with conteneur. Qt
    // drops a deleted event filter by itself, so the slider may outlive clickSlider.
    delete timerRefresh;
    delete timerRapide;
    delete clickSlider;
}

QString Chrono::FormatTemps(int secondes)
{
    if (secondes < 0)
        return QString();
    const QLatin1Char zero('0');
    // 90061 seconds gives "25:01:01": two digits are a minimum width, not a limit.
    return QStringLiteral("%1:%2:%3")
        .arg(secondes / 3600, 2, 10, zero)
        .arg(secondes % 3600 / 60, 2, 10, zero)
        .arg(secondes % 60, 2, 10, zero);
}

void Chrono::chrono_refresh()
{
    // Done before the early returns below, so it works with nothing playing, and the flag makes it
    // happen once. baseName stops at the first dot: "cam.01.k5" is listed as "cam.k5".
    if (hasPendingFile && !pendingFileDone) {
        const QString nom = QFileInfo(pendingFile).baseName() + QStringLiteral(".k5");
        controller->opaqueListe->AjouterFichier(nom, pendingFile);
        pendingFileDone = true;
    }

    const int32_t port = controller->newMedia->playPort;
    const int longueur = K5_MP4Play_GetFileTime(port);
    const int joue = K5_MP4Play_GetPlayedTime(port);
    // Also keeps a zero length away from the division below.
    if (longueur < 1) {
        labelTemps->setText(QStringLiteral("00:00:00"));
        labelRestant->setText(QStringLiteral("00:00:00"));
        if (controller->fileOpen)
            controller->opaqueListe->EntreeSansDuree();
        return;
    }
    if (joue == longueur) {
        if (controller->fileOpen)
            controller->opaqueListe->Suivant();
        controller->ReinitialiserZoom();
        return;
    }
    // 30 seconds of 120 gives 250. The product is 64-bit because it would overflow an int past
    // 24.8 days. setValue does not emit sliderReleased, so this never causes a seek.
    sliderPosition->setValue(int(qint64(joue) * 1000 / longueur));
    labelTemps->setText(FormatTemps(joue));
    labelRestant->setText(FormatTemps(longueur - joue));
    sliderPosition->show();
    labelTemps->show();
    labelRestant->show();
}

void Chrono::chrono_refresh_rapide()
{
    controller->AjusterImage();
}

void Chrono::ModifSlider()
{
    controller->MettreEnPause(true, false);
    // Otherwise the next refresh would pull the handle back to the played position during the
    // drag.
    timerRefresh->stop();
}

void Chrono::ReleaseSlider()
{
    const int32_t port = controller->newMedia->playPort;
    const int valeur = sliderPosition->value();
    const int longueur = K5_MP4Play_GetFileTime(port);
    // The component takes 32-bit milliseconds: past 24.8 days a seek stops
    // at the last position it can name.
    const qint64 cible = qint64(longueur) * valeur;
    // Seconds times thousandths are already milliseconds: 120 seconds at 250 gives 30000.
    K5_MP4Play_SetPlayedTimeEx(port, int32_t(std::clamp<qint64>(cible, INT32_MIN, INT32_MAX)));
    // Playback resumes even if it was paused before the drag or click, and here the buttons
    // follow.
    controller->MettreEnPause(false);
    timerRefresh->start(1000);
}

void Chrono::mouseReleaseEvent(QMouseEvent *event)
{
    const int x = event->x();
    const int y = event->y();
    if (!(87 < x && x < largeur - 87 && 14 < y && y < 26 && event->button() == Qt::LeftButton))
        return;
    // The bounds above match the slider's left edge at 88 and its width of largeur - 176. At a
    // width of 1050, x = 525 gives 437 / 874, so 500.
    sliderPosition->setValue(int(float(x - 88) / float(largeur - 176) * 1000.0f));
    ReleaseSlider();
}

void Chrono::Redimensionner(int largeur, int)
{
    // Kept for mouseReleaseEvent, which works out the slider's extent from it.
    this->largeur = largeur;
    conteneur->resize(largeur, 30);
    labelRestant->setGeometry(largeur - 73, 0, 51, 10);
    sliderPosition->setGeometry(88, 0, largeur - 176, 3);
}
