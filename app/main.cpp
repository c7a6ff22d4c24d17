#include "Chrono.h"
#include "MainWindow.h"
#include "MyController.h"
#include "MySingleApplication.h"
#include "TextesInterface.h"

#include <QDebug>
#include <QIcon>
#include <QTextCodec>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const char *const Usage =
    "Usage : TarnelPlayer [FICHIER.k5]\n"
    "Lecteur d'enregistrements vidéo k5.\n"
    "\n"
    "Sans fichier, le lecteur s'ouvre avec une liste de lecture vide. Si un lecteur\n"
    "est déjà ouvert, le fichier est ajouté à sa liste de lecture.\n"
    "\n"
    "  --help     affiche cette aide\n"
    "  --version  affiche la version\n";

// The component draws into an X window, and Qt would take its Wayland
// plugin in a Wayland session, whose windows mpv cannot draw into: the
// player runs on X11, through XWayland there. A platform the user names in
// QT_QPA_PLATFORM is kept (offscreen for the tests, or wayland, which then
// shows no picture). False, with one line on stderr, when the player would
// have no X display to run on: Qt would abort with several lines.
bool ChoisirPlateforme()
{
    const QByteArray demandee = qgetenv("QT_QPA_PLATFORM");
    if (!demandee.isEmpty() && demandee != "xcb")
        return true;
    Display *affichage = XOpenDisplay(nullptr);
    if (!affichage) {
        const char *nom = std::getenv("DISPLAY");
        std::fprintf(stderr, "TarnelPlayer : aucun affichage X11 (%s) ; le lecteur a besoin d'un serveur X, "
                             "ou de XWayland dans une session Wayland.\n",
                     nom && *nom ? (std::string("DISPLAY=") + nom + " ne répond pas").c_str()
                                 : "DISPLAY n'est pas défini");
        return false;
    }
    XCloseDisplay(affichage);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Every recording starts and ends a player with a dozen threads of its
    // own, and what a thread frees stays resident in its glibc arena, of
    // which there may be eight per core: two arenas keep resident memory
    // level under long use, at no measurable cost to decoding (README,
    // "Soak run"). Set before any thread exists; MALLOC_ARENA_MAX, when
    // given, decides.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    // A fixed mmap threshold, which glibc would otherwise raise as large
    // blocks are freed: the players' picture buffers are then mapped and
    // unmapped whole, instead of leaving holes in the heap that stay
    // resident.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    // Answered here, without a display and without the running player.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("TarnelPlayer 1.1");
        return 0;
    }
#ifdef Q_OS_WIN
    FreeConsole();
#endif
    const bool plateformeChoisie = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!ChoisirPlateforme())
        return 1;
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Only the video widget gets an X window of its own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    MySingleApplication app(argc, argv, QStringLiteral("TarnelPLayer"));
    // The programs the player starts, such as the file manager, take the
    // session's own platform.
    if (plateformeChoisie)
        qunsetenv("QT_QPA_PLATFORM");
    if (app.isRunning()) {
        qDebug() << "app already exist";
        if (argc > 1) {
            qDebug() << "1 argument a envoyer";
            if (!app.sendMessage(QString::fromUtf8(argv[1])))
                return 1;
        } else {
            qDebug() << "pas d'argument a envoyer";
        }
        return 0;
    }

    TextesInterface::Installer(app);
    MyController controller;
    controller.mainWindow->show();
    app.setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + QStringLiteral("/ressources/favicon.png")));
    if (argc > 1)
        controller.FichierDeDemarrage(QString::fromUtf8(argv[1]));
    app.controller = &controller;
    return app.exec();
}
