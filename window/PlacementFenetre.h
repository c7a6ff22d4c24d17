#ifndef PLACEMENTFENETRE_H
#define PLACEMENTFENETRE_H

#include <QRect>
#include <QVector>

// Where the window goes in each of its modes, worked out from the screens
// of the desktop alone, so that any arrangement of screens and panels can
// be tried without one.
class PlacementFenetre {
public:
    enum Mode { Normal, Maximise, PleinEcran };
    struct Ecran {
        QRect geometrie;
        // Less the panels.
        QRect disponible;
    };

    PlacementFenetre(QVector<Ecran> ecrans, int primaire);
    // The screens of the running desktop.
    static PlacementFenetre Bureau();

    // The screen that holds the window: the one under its centre, else the
    // one it overlaps most, else the primary one.
    int EcranDe(const QRect &fenetre) const;
    const Ecran &ecran(int index) const;
    // The window's geometry in mode, from where it stands (fenetre). At
    // normal size it takes normale, brought onto the window's screen when
    // normale lies on none of it.
    QRect Cible(Mode mode, const QRect &fenetre, const QRect &normale) const;
    // The player starts maximised on the primary screen.
    QRect Depart() const;
    // Where the first restore goes: the primary screen's top left corner.
    QPoint PositionNormaleInitiale() const;

private:
    QVector<Ecran> ecrans;
    int primaire;
};

#endif
