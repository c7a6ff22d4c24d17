/*
 * Holds an exclusive flock on a file opened once and kept open for the object's life. Prendre
 * polls for the lock and Rendre gives it back; if the file could not be opened, Prendre fails and
 * Rendre does nothing.
 */
#include "VerrouCanal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

VerrouCanal::VerrouCanal(const QString &chemin)
{
    if (!chemin.isEmpty())
        fichier = ::open(QFile::encodeName(chemin).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

VerrouCanal::~VerrouCanal()
{
    if (fichier >= 0)
        ::close(fichier);
}

bool VerrouCanal::Prendre(int attenteMs)
{
    if (fichier < 0)
        return false;
    QElapsedTimer attente;
    attente.start();
    for (;;) {
        // Tried before the time is checked, so attenteMs 0 still makes one attempt.
        if (::flock(fichier, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // flock has no timed wait; holders keep the lock for microseconds.
        if (attente.elapsed() >= attenteMs)
            return false;
        QThread::usleep(500);
    }
}

void VerrouCanal::Rendre()
{
    if (fichier >= 0)
        ::flock(fichier, LOCK_UN);
}
