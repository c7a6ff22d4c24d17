#ifndef VERROUCANAL_H
#define VERROUCANAL_H

#include <QString>

// The lock of the single-instance channel: every process takes it before it
// opens, reads, writes or leaves the channel. It is a lock on a file of the
// user's own, so the system releases it when its holder dies, and no later
// start can reset it under the holder's feet.
class VerrouCanal {
public:
    explicit VerrouCanal(const QString &chemin);
    ~VerrouCanal();
    VerrouCanal(const VerrouCanal &) = delete;
    VerrouCanal &operator=(const VerrouCanal &) = delete;

    // Waits up to attenteMs for the lock (0: takes it only if free); false
    // when it stayed taken or the file cannot be opened.
    bool Prendre(int attenteMs);
    void Rendre();

private:
    int fichier = -1;
};

#endif
