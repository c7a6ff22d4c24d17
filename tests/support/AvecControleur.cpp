/*
 * Builds the controller last, once HOME is redirected and the double emptied, so that it starts on
 * both.
 */
#include "AvecControleur.h"

#include "AideTests.h"
#include "PlaySdkDouble.h"

#include <QtTest>

void AvecControleur::creerControleur()
{
    QVERIFY(home.isValid());
    utiliserDossierPersonnel(home.path());
    PlaySdkDouble::reset();
    controller = std::make_unique<MyController>();
}

void AvecControleur::detruireControleur() { controller.reset(); }
