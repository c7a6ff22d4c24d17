#ifndef AVECCONTROLEUR_H
#define AVECCONTROLEUR_H

#include "MyController.h"

#include <QTemporaryDir>

#include <memory>

// What a test of the whole controller starts from: the component's test
// double as new, a controller on it, and a home of the test's own, where
// snapshots land instead of the user's pictures folder. A test class takes
// it as a second base beside QObject, calls creerControleur() from init()
// and detruireControleur() from cleanup().
class AvecControleur {
protected:
    // The calls the controller makes while it starts stay recorded: some
    // tests check them, the others clear them.
    void creerControleur();
    void detruireControleur();

    std::unique_ptr<MyController> controller;
    QTemporaryDir home;
};

#endif
