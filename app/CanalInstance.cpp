/*
 * Packs paths into length-prefixed records in a shared buffer and unpacks them. Enregistrement
 * builds a record, Ajouter steps over the waiting ones with Lire and copies it behind them, and
 * Vider reads them out and empties the buffer. Nothing here locks: callers hold the channel's lock
 * around Ajouter and Vider.
 */
#include "CanalInstance.h"

#include <QString>

#include <cstring>

namespace {

const char Long = char(-128);

} // namespace

QByteArray CanalInstance::Enregistrement(const QString &chemin)
{
    const QByteArray octets = chemin.toUtf8();
    QByteArray enregistrement;
    // A zero byte cannot stand in a file name.
    if (octets.isEmpty() || octets.size() > LongueurMaximale || octets.contains('\0'))
        return enregistrement;
    if (octets.size() <= 127) {
        enregistrement.append(char(octets.size()));
    } else {
        enregistrement.append(Long);
        // Low byte first: a 300-byte path gives 44 then 1, which Lire joins as 44 + 256 = 300.
        enregistrement.append(char(octets.size() & 0xff));
        enregistrement.append(char(octets.size() >> 8));
    }
    return enregistrement + octets;
}

bool CanalInstance::Lire(const char *segment, int taille, int &position, QByteArray *texte)
{
    if (position < 0 || position >= taille)
        return false;
    const signed char longueur = static_cast<signed char>(segment[position]);
    int debut = position + 1;
    int octets = longueur;
    if (longueur == Long) {
        if (debut + 2 > taille)
            return false;
        octets = static_cast<unsigned char>(segment[debut]) | (static_cast<unsigned char>(segment[debut + 1]) << 8);
        debut += 2;
        // Lengths up to 127 have only the short form, so a long record claiming one is refused.
        if (octets <= 127 || octets > LongueurMaximale)
            return false;
    }
    if (octets <= 0 || debut + octets > taille)
        return false;
    if (texte)
        *texte = QByteArray(segment + debut, octets);
    // Moved only on success, so a failed read leaves the caller at the bad record.
    position = debut + octets;
    return true;
}

bool CanalInstance::Ajouter(char *segment, int taille, const QByteArray &enregistrement)
{
    if (enregistrement.isEmpty())
        return false;
    int position = 0;
    while (position < taille && segment[position] != 0) {
        if (!Lire(segment, taille, position, nullptr))
            return false;
    }
    // The record and the zero byte that ends the list after it.
    if (position + enregistrement.size() + 1 > taille)
        return false;
    std::memcpy(segment + position, enregistrement.constData(), enregistrement.size());
    segment[position + enregistrement.size()] = 0;
    return true;
}

QStringList CanalInstance::Vider(char *segment, int taille)
{
    QStringList chemins;
    int position = 0;
    QByteArray texte;
    while (position < taille && segment[position] != 0 && Lire(segment, taille, position, &texte)) {
        // A record holding a zero byte names no file: no sender writes one.
        if (!texte.contains('\0'))
            chemins.append(QString::fromUtf8(texte));
    }
    // One zero byte empties the list. It also discards records that could not be read, which would
    // otherwise make every later Ajouter fail.
    if (taille > 0)
        segment[0] = 0;
    return chemins;
}
