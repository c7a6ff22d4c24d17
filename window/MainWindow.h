#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QPoint>
#include <QWidget>

class MyController;
class QGridLayout;

// The frameless top-level window: a grid of the five widgets, dragged by
// its top strip, with Space and Escape as commands.
class MainWindow : public QWidget {
public:
    MainWindow(int largeur, int hauteur, MyController *controller);
    ~MainWindow() override;

    void DispositionNormale();

    MyController *controller;
    QGridLayout *gridLayout;
    bool dragging = false;
    bool maximized = true;
    QPoint lastGlobalPos{0, 0};
    bool fullScreen = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A move to another screen, where the device pixel ratio may differ.
    bool event(QEvent *event) override;
    // Every key pressed in this window, whatever child has the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
