/*
 * Works out window rectangles from a list of screens and the index of the primary one. Bureau
 * fills that list from the running desktop; the constructor takes any other. Cible first asks
 * EcranDe which screen holds the window, then picks the rectangle for the mode. The list must hold
 * at least one screen, and primaire must be a valid index in it.
 */
#include "PlacementFenetre.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

PlacementFenetre::PlacementFenetre(QVector<Ecran> ecrans, int primaire)
    : ecrans(std::move(ecrans)), primaire(primaire)
{
}

PlacementFenetre PlacementFenetre::Bureau()
{
    QVector<Ecran> ecrans;
    const QList<QScreen *> liste = QGuiApplication::screens();
    for (const QScreen *ecran : liste)
        ecrans.append({ecran->geometry(), ecran->availableGeometry()});
    // indexOf gives -1 when the primary screen is not in the list; the first screen then stands
    // in.
    return PlacementFenetre(ecrans, std::max(0, int(liste.indexOf(QGuiApplication::primaryScreen()))));
}

int PlacementFenetre::EcranDe(const QRect &fenetre) const
{
    for (int i = 0; i < ecrans.size(); ++i) {
        if (ecrans[i].geometrie.contains(fenetre.center()))
            return i;
    }
    int choisi = primaire;
    long long plusGrande = 0;
    for (int i = 0; i < ecrans.size(); ++i) {
        const QRect commun = ecrans[i].geometrie.intersected(fenetre);
        const long long aire = commun.isEmpty() ? 0 : (long long)commun.width() * commun.height();
        // Strictly greater: on equal areas the earlier screen wins, and with no overlap primaire
        // stays.
        if (aire > plusGrande) {
            plusGrande = aire;
            choisi = i;
        }
    }
    return choisi;
}

const PlacementFenetre::Ecran &PlacementFenetre::ecran(int index) const
{
    return ecrans[index];
}

QRect PlacementFenetre::Cible(Mode mode, const QRect &fenetre, const QRect &normale) const
{
    const Ecran &sien = ecrans[EcranDe(fenetre)];
    switch (mode) {
    case PleinEcran:
        return sien.geometrie;
    case Maximise:
        return sien.disponible;
    case Normal:
        break;
    }
    // One shared pixel is enough to keep normale as it is.
    if (normale.intersects(sien.geometrie))
        return normale;
    return QRect(sien.disponible.topLeft(), normale.size());
}

QRect PlacementFenetre::Depart() const
{
    return ecrans[primaire].disponible;
}

QPoint PlacementFenetre::PositionNormaleInitiale() const
{
    return ecrans[primaire].disponible.topLeft();
}
