/*
 * Lays the controller's widgets out in a grid of four rows and two columns and turns input on the
 * window into moves and commands. Keys come through a filter on the whole application, which
 * passes those of this window to keyPressEvent and stops them there. The mouse handlers share
 * dragging and lastGlobalPos: a press starts a drag, each move shifts the window, a release ends
 * it. The controller must have its widgets ready before the window is built.
 */
#include "MainWindow.h"

#include "CentralWidget.h"
#include "Chrono.h"
#include "MediaControl.h"
#include "MyController.h"
#include "OpaqueListe.h"
#include "TitleBar.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>

MainWindow::MainWindow(int largeur, int hauteur, MyController *controller)
    : QWidget(nullptr), controller(controller)
{
    setGeometry(0, 0, largeur, hauteur);
    gridLayout = new QGridLayout(this);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(0);
    gridLayout->addWidget(controller->getTitleBar(), 0, 0, 1, 2);
    gridLayout->addWidget(controller->getOpaqueListe(), 1, 0, 1, 1);
    gridLayout->addWidget(controller->getCentralWidget(), 1, 1, 1, 1);
    gridLayout->addWidget(controller->getChrono(), 2, 0, 1, 2);
    gridLayout->addWidget(controller->getMediaControl(), 3, 0, 1, 2);
    // Rather than grabbing the keyboard of the whole desktop, the window
    // takes the keys pressed in it before any child sees them; other windows,
    // such as the open dialog, keep theirs.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

// Gives the same cells as the constructor to every widget but the central one, which is not
// touched here.
void MainWindow::DispositionNormale()
{
    gridLayout->addWidget(controller->getTitleBar(), 0, 0, 1, 2);
    gridLayout->addWidget(controller->getOpaqueListe(), 1, 0, 1, 1);
    gridLayout->addWidget(controller->getChrono(), 2, 0, 1, 2);
    gridLayout->addWidget(controller->getMediaControl(), 3, 0, 1, 2);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    // Measured from the window's top edge, so only its first 51 rows of pixels start a drag; a
    // maximised window stays put.
    if (event->button() == Qt::LeftButton && event->globalPos().y() - y() < 51 && !maximized) {
        dragging = true;
        lastGlobalPos = event->globalPos();
    }
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && dragging) {
        const QPoint p = event->globalPos();
        // Moves by the step since the last event, which is why the position is stored again
        // afterwards.
        move(pos() + (p - lastGlobalPos));
        lastGlobalPos = p;
    }
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Only in full screen: the call is a toggle, and Escape would otherwise enter it.
    if (event->key() == Qt::Key_Escape && fullScreen)
        controller->BasculerPleinEcran();
    if (event->key() == Qt::Key_Space)
        controller->BasculerPause();
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        controller->ChangementEcran();
    return QWidget::event(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        // Stops the key here, so that Space does not also press a focused button.
        return true;
    }
    return false;
}
