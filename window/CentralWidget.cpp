#include "CentralWidget.h"

#include "MyController.h"

#include <QDragEnterEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

CentralWidget::CentralWidget(int largeur, int hauteur, MyController *controller)
    : QWidget(nullptr), controller(controller)
{
    resize(largeur - 300, hauteur - 150);
    setMouseTracking(true);
    // The surface owns its bars from the start, also those that never enter
    // the grid; hidden until a fitting shows them.
    for (QWidget **bar : {&leftBar, &rightBar, &topBar, &bottomBar}) {
        *bar = new QWidget(this);
        (*bar)->hide();
    }
    gridLayout = new QGridLayout(this);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(0);
    setAcceptDrops(true);
}

void CentralWidget::Cadrer(QWidget *video, int largeurZone, int hauteurZone, int largeurImage, int hauteurImage)
{
    // Nothing to fit without a picture or a surface (no file yet, or one the
    // component could not open): the last fitting stays, or the video widget
    // fills the surface.
    if (largeurZone <= 0 || hauteurZone <= 0 || largeurImage <= 0 || hauteurImage <= 0) {
        if (gridLayout->indexOf(video) < 0) {
            gridLayout->addWidget(video, 0, 0);
            video->setMouseTracking(true);
        }
        return;
    }

    const float rapportZone = float(largeurZone) / float(hauteurZone);
    const float rapportImage = float(largeurImage) / float(hauteurImage);

    for (QWidget *widget : {leftBar, video, rightBar, topBar, bottomBar})
        gridLayout->removeWidget(widget);
    for (QWidget *widget : {leftBar, rightBar, video, topBar, bottomBar})
        widget->setMouseTracking(true);

    if (rapportZone > rapportImage) {
        topBar->hide();
        bottomBar->hide();
        const int cellulesImage = int(1.0f / (rapportZone / rapportImage) * 1000.0f);
        const int cellulesAvant = (1000 - cellulesImage) / 2;
        const int cellulesApres = 1000 - cellulesAvant - cellulesImage;
        placerBarre(leftBar, 0, 0, 1, cellulesAvant);
        gridLayout->addWidget(video, 0, cellulesAvant, 1, cellulesImage);
        placerBarre(rightBar, 0, cellulesAvant + cellulesImage, 1, cellulesApres);
        video->show();
    } else if (rapportImage > rapportZone) {
        leftBar->hide();
        rightBar->hide();
        const int cellulesImage = int(1.0f / (rapportImage / rapportZone) * 1000.0f);
        const int cellulesAvant = (1000 - cellulesImage) / 2;
        const int cellulesApres = 1000 - cellulesAvant - cellulesImage;
        placerBarre(topBar, 0, 0, cellulesAvant, 1);
        gridLayout->addWidget(video, cellulesAvant, 0, cellulesImage, 1);
        placerBarre(bottomBar, cellulesAvant + cellulesImage, 0, cellulesApres, 1);
        video->show();
    } else {
        for (QWidget *bar : {leftBar, rightBar, topBar, bottomBar})
            bar->hide();
        // A fixed cell: the grid's next free one would add a row at every
        // fitting, five times a second.
        gridLayout->addWidget(video, 0, 0);
    }
}

void CentralWidget::placerBarre(QWidget *bar, int ligne, int colonne, int lignes, int colonnes)
{
    // A span of 0 would reach to the grid's last cell, over the picture.
    if (lignes == 0 || colonnes == 0) {
        bar->hide();
        return;
    }
    gridLayout->addWidget(bar, ligne, colonne, lignes, colonnes);
    bar->show();
}

void CentralWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        lastX = event->x();
        lastY = event->y();
    }
}

void CentralWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressed = false;
}

void CentralWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    controller->BasculerPleinEcran();
}

void CentralWidget::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && pressed) {
        controller->DeplacerZoom(event->x() - lastX, event->y() - lastY);
        lastX = event->x();
        lastY = event->y();
    }
}

void CentralWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const int pas = delta.y() != 0 ? delta.y() : delta.x();
    // In the window, not on the desktop: beside another screen, or away from
    // the desktop's corner, the desktop's coordinates point elsewhere.
    const QPointF fenetre = event->position() + QPointF(mapTo(window(), QPoint(0, 0)));
    controller->ZoomMolette(pas, int(std::trunc(fenetre.x())), int(std::trunc(fenetre.y())));
}

void CentralWidget::dragEnterEvent(QDragEnterEvent *event) { event->accept(); }
void CentralWidget::dragMoveEvent(QDragMoveEvent *event) { event->accept(); }
void CentralWidget::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }
void CentralWidget::dropEvent(QDropEvent *event) { controller->DeposerFichiers(event); }
