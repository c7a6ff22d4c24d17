#ifndef CANALINSTANCE_H
#define CANALINSTANCE_H

#include <QByteArray>
#include <QStringList>

// The records of the single-instance channel: a later start appends the
// path it was given, the running instance drains them.
//
// A record is one length byte (1 to 127) and that many bytes of UTF-8; a
// zero byte ends the list. Longer paths, up to 4096 bytes, use a long
// record: the byte -128, a 16-bit little-endian length, then the bytes.
// Nothing outside the segment is ever read or written.
class CanalInstance {
public:
    static constexpr int TailleSegment = 5000;
    static constexpr int LongueurMaximale = 4096;

    // The record for a path; empty when the path cannot be sent (empty,
    // longer than LongueurMaximale bytes, or holding a zero character).
    static QByteArray Enregistrement(const QString &chemin);

    // Appends a record behind those waiting. False when it does not fit,
    // or when what is waiting cannot be read as records.
    static bool Ajouter(char *segment, int taille, const QByteArray &enregistrement);

    // The paths waiting, in the order written; the channel is left empty.
    // Reading stops at the first record that does not stand within the
    // segment; a record holding a zero byte is passed over.
    static QStringList Vider(char *segment, int taille);

private:
    // Reads the record at `position`: false at the end of the list or on a
    // record that does not fit.
    static bool Lire(const char *segment, int taille, int &position, QByteArray *texte);
};

#endif
