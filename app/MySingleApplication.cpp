#include "MySingleApplication.h"

#include "CanalInstance.h"
#include "MyController.h"
#include "OpaqueListe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString cheminCanal(const QString &nom, const QString &suffixe)
{
    const QString dossier = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dossier.isEmpty() ? QString() : dossier + QLatin1Char('/') + nom + suffixe;
}

} // namespace

QString MySingleApplication::CleSegment(const QString &nom)
{
    return cheminCanal(nom, QStringLiteral(".canal"));
}

QString MySingleApplication::CheminVerrou(const QString &nom)
{
    return cheminCanal(nom, QStringLiteral(".verrou"));
}

MySingleApplication::MySingleApplication(int &argc, char **argv, const QString &nom)
    : QApplication(argc, argv), verrou(CheminVerrou(nom))
{
    // Starts open the channel one at a time, so that a segment is created
    // only when none exists, never beside or over another start's.
    const QString cle = CleSegment(nom);
    if (cle.isEmpty() || !verrou.Prendre(AttenteMs))
        return;
    sharedMemory.setNativeKey(cle);
    // A segment outlives a process that crashed. Attaching and detaching
    // again destroys one that no living process holds, so that this start
    // becomes the first instance instead of writing to nobody. Qt finds a
    // segment through the inode of its key file, and removes the file with
    // the segment: a new file may take the inode, hence the key, of a file
    // whose segment a crashed process left. The file is made before the
    // attach, so that such a segment is found and destroyed too, instead of
    // refusing the create and leaving the player without a channel.
    for (int essai = 0; essai < 3 && !running && !sharedMemory.isAttached(); ++essai) {
        const int fichierCle = ::open(QFile::encodeName(cle).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fichierCle >= 0)
            ::close(fichierCle);
        if (sharedMemory.attach())
            sharedMemory.detach();

        if (sharedMemory.attach(QSharedMemory::ReadWrite)) {
            running = true;
        } else if (sharedMemory.create(CanalInstance::TailleSegment, QSharedMemory::ReadWrite)) {
            static_cast<char *>(sharedMemory.data())[0] = 0;
            auto *timer = new QTimer(this);
            connect(timer, SIGNAL(timeout()), this, SLOT(checkForMessage()));
            timer->start(200);
        }
    }
    verrou.Rendre();
}

MySingleApplication::~MySingleApplication()
{
    // The last one out removes the segment; no start may open it meanwhile.
    if (!sharedMemory.isAttached())
        return;
    const bool tenu = verrou.Prendre(AttenteMs);
    sharedMemory.detach();
    if (tenu)
        verrou.Rendre();
}

bool MySingleApplication::sendMessage(QString chemin)
{
    if (!running)
        return false;
    const QByteArray enregistrement = CanalInstance::Enregistrement(chemin);
    if (enregistrement.isEmpty())
        return chemin.isEmpty();

    // The running instance drains the channel every 200 ms.
    QElapsedTimer attente;
    attente.start();
    for (;;) {
        if (!verrou.Prendre(std::max(0, AttenteMs - int(attente.elapsed()))))
            break;
        const bool ecrit = CanalInstance::Ajouter(static_cast<char *>(sharedMemory.data()),
                                                  std::min(sharedMemory.size(), CanalInstance::TailleSegment),
                                                  enregistrement);
        verrou.Rendre();
        if (ecrit)
            return true;
        if (attente.elapsed() > AttenteMs)
            break;
        QThread::msleep(50);
    }
    std::fprintf(stderr, "TarnelPlayer: le lecteur en cours n'a pas pu recevoir %s\n", chemin.toLocal8Bit().constData());
    return false;
}

void MySingleApplication::checkForMessage()
{
    // A start holding the lock is done within microseconds: the next poll
    // reads what it wrote, and the interface never waits here.
    if (!verrou.Prendre(0))
        return;
    QStringList chemins = CanalInstance::Vider(static_cast<char *>(sharedMemory.data()),
                                               std::min(sharedMemory.size(), CanalInstance::TailleSegment));
    verrou.Rendre();
    if (chemins.isEmpty())
        return;
    std::sort(chemins.begin(), chemins.end());
    for (const QString &chemin : chemins) {
        if (chemin.endsWith(QLatin1String(".k5")))
            controller->getOpaqueListe()->AjouterFichier(QFileInfo(chemin).baseName() + QStringLiteral(".k5"),
                                                          chemin);
    }
}
