#ifndef MYSINGLEAPPLICATION_H
#define MYSINGLEAPPLICATION_H

#include <QApplication>
#include <QSharedMemory>

class MyController;

// The application object, and the channel through which later starts hand
// their path to the running instance.
class MySingleApplication : public QApplication {
    Q_OBJECT

public:
    MySingleApplication(int &argc, char **argv, const QString &key);

    // Later start: appends the path to the channel. Waits up to about three
    // seconds for room; false when it could not be written.
    bool sendMessage(QString path);
    bool isRunning() const { return running; }

    MyController *controller = nullptr;

public slots:
    void checkForMessage();

private:
    bool running = false;
    QSharedMemory sharedMemory;
};

#endif
