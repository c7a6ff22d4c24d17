#ifndef TEXTESINTERFACE_H
#define TEXTESINTERFACE_H

#include <QLibraryInfo>
#include <QString>

class QApplication;

// How the interface's texts look and read before any window is built: the
// default font of the original platform, and Qt's own texts (the open
// dialog's buttons and labels) in French like the rest of the player.
class TextesInterface {
public:
    // True when the French translations were found; without them Qt's
    // texts stay in English and the player runs all the same.
    static bool Installer(QApplication &application,
                          const QString &dossierTraductions = QLibraryInfo::location(QLibraryInfo::TranslationsPath));
};

#endif
