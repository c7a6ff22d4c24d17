#ifndef CENTRALWIDGET_H
#define CENTRALWIDGET_H

#include <QWidget>

class MyController;
class QGridLayout;

// The black area that shows the picture: it fits the video widget with
// black bars on two opposite sides, and hands mouse input and drops to the
// controller.
class CentralWidget : public QWidget {
public:
    CentralWidget(int largeur, int hauteur, MyController *controller);

    void Cadrer(QWidget *video, int largeurZone, int hauteurZone, int largeurImage, int hauteurImage);

    QWidget *leftBar;
    QWidget *rightBar;
    QWidget *topBar;
    QWidget *bottomBar;
    QGridLayout *gridLayout;
    MyController *controller;
    bool pressed = false;
    int lastX = 0;
    int lastY = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void placerBarre(QWidget *bar, int ligne, int colonne, int lignes, int colonnes);
};

#endif
