#ifndef CHRONO_H
#define CHRONO_H

#include <QString>
#include <QWidget>

class ClickSlider;
class MyController;
class QLabel;
class QSlider;
class QTimer;

// The strip above the control bar: played and remaining time, and the
// position slider that seeks on a click. It polls the play port every
// second, moves the playlist on at the end of a recording, and drives the
// controller's picture fitting every 200 ms.
class Chrono : public QWidget {
    Q_OBJECT

public:
    Chrono(int largeur, int, MyController *controller);
    ~Chrono() override;

    void Redimensionner(int largeur, int);

    // "hh:mm:ss" for a duration or a position: the hours go on past a day
    // ("25:00:00"), since recordings can be that long. Empty when negative.
    static QString FormatTemps(int secondes);

    QWidget *conteneur;
    QLabel *labelTemps;
    QLabel *labelRestant;
    QSlider *sliderPosition;
    QTimer *timerRefresh;
    QTimer *timerRapide;
    MyController *controller;
    int largeur;
    bool pendingFileDone = false;
    bool hasPendingFile = false;
    QString pendingFile;

public slots:
    void chrono_refresh();
    void chrono_refresh_rapide();
    void ModifSlider();
    void ReleaseSlider();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ClickSlider *clickSlider;
};

#endif
