#include "TextesInterface.h"

#include <QApplication>
#include <QFont>
#include <QTranslator>

bool TextesInterface::Installer(QApplication &application, const QString &dossierTraductions)
{
#ifndef Q_OS_WIN
    // Windows draws the texts without a font of their own (the speed label,
    // the names measured for elision) in its interface font: 9 points at its
    // 96 dots per inch, so 12 pixels, with Arial's widths. Liberation Sans
    // has the same widths; the desktop's usual sans serif is much wider and
    // cuts "x16" in its 20-pixel box. The size is given in pixels because
    // the boxes around these texts are: 9 points on a screen of 100 dots per
    // inch would be wider than "x16"'s box again.
    QFont police(QStringLiteral("Liberation Sans"));
    police.setPixelSize(12);
    QApplication::setFont(police);
#endif
    auto *traduction = new QTranslator(&application);
    if (!traduction->load(QStringLiteral("qtbase_fr"), dossierTraductions)) {
        delete traduction;
        return false;
    }
    application.installTranslator(traduction);
    return true;
}
