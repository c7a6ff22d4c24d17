#ifndef MYSINGLEAPPLICATION_H
#define MYSINGLEAPPLICATION_H

#include "VerrouCanal.h"

#include <QApplication>
#include <QSharedMemory>

class MyController;

// The application object, and the channel through which later starts hand
// their path to the running instance.
//
// The channel belongs to the user: its segment and its lock are named by
// files in the user's own runtime folder, so the players of other users,
// and of tests with a folder of their own, never meet it.
class MySingleApplication : public QApplication {
    Q_OBJECT

public:
    MySingleApplication(int &argc, char **argv, const QString &nom);
    ~MySingleApplication() override;

    // Later start: appends the path to the channel. Waits up to about three
    // seconds for the lock and for room; when it could not be written, says
    // so on stderr and returns false.
    bool sendMessage(QString chemin);
    bool isRunning() const { return running; }

    // The files that name the channel of that name; empty without a runtime
    // folder.
    static QString CleSegment(const QString &nom);
    static QString CheminVerrou(const QString &nom);

    // How long a start waits for the channel's lock or for room in it.
    static constexpr int AttenteMs = 3000;

    MyController *controller = nullptr;

public slots:
    void checkForMessage();

private:
    bool running = false;
    QSharedMemory sharedMemory;
    VerrouCanal verrou;
};

#endif
