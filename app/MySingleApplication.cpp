#include "MySingleApplication.h"

#include "CanalInstance.h"
#include "MyController.h"
#include "OpaqueListe.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

MySingleApplication::MySingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv)
{
    sharedMemory.setKey(key);
    // A segment outlives a process that crashed. Attaching and detaching
    // again destroys one that no living process holds, so that this start
    // becomes the first instance instead of writing to nobody.
    if (sharedMemory.attach())
        sharedMemory.detach();

    if (sharedMemory.create(CanalInstance::TailleSegment, QSharedMemory::ReadWrite)) {
        sharedMemory.lock();
        static_cast<char *>(sharedMemory.data())[0] = 0;
        sharedMemory.unlock();
        running = false;
        auto *timer = new QTimer(this);
        connect(timer, SIGNAL(timeout()), this, SLOT(checkForMessage()));
        timer->start(200);
    } else if (sharedMemory.attach(QSharedMemory::ReadWrite)) {
        running = true;
    }
}

bool MySingleApplication::sendMessage(QString path)
{
    if (!running)
        return false;
    const QByteArray enregistrement = CanalInstance::Enregistrement(path);
    if (enregistrement.isEmpty())
        return path.isEmpty();

    // The running instance drains the channel every 200 ms.
    QElapsedTimer attente;
    attente.start();
    for (;;) {
        sharedMemory.lock();
        const bool ecrit = CanalInstance::Ajouter(static_cast<char *>(sharedMemory.data()),
                                                  std::min(sharedMemory.size(), CanalInstance::TailleSegment),
                                                  enregistrement);
        sharedMemory.unlock();
        if (ecrit)
            return true;
        if (attente.elapsed() > 3000)
            return false;
        QThread::msleep(50);
    }
}

void MySingleApplication::checkForMessage()
{
    sharedMemory.lock();
    QStringList chemins = CanalInstance::Vider(static_cast<char *>(sharedMemory.data()),
                                               std::min(sharedMemory.size(), CanalInstance::TailleSegment));
    sharedMemory.unlock();
    if (chemins.isEmpty())
        return;
    std::sort(chemins.begin(), chemins.end());
    for (const QString &chemin : chemins) {
        if (chemin.endsWith(QLatin1String(".k5")))
            controller->getOpaqueListe()->AjouterFichier(QFileInfo(chemin).baseName() + QStringLiteral(".k5"),
                                                          chemin);
    }
}
