// A desktop panel along the top of the screen, as a desktop's task bar is:
// a dock window that reserves its height (a strut), so that a window
// manager takes it out of the area it offers to maximised windows.
//   panel_helper HEIGHT
// Prints "ready" once mapped, then stays until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_helper HEIGHT\n");
        return 2;
    }
    const int hauteur = std::atoi(argv[1]);
    Display *affichage = XOpenDisplay(nullptr);
    if (!affichage) {
        std::fprintf(stderr, "panel_helper: no display\n");
        return 1;
    }
    const int ecran = DefaultScreen(affichage);
    const int largeur = DisplayWidth(affichage, ecran);
    const Window panneau = XCreateSimpleWindow(affichage, RootWindow(affichage, ecran), 0, 0, largeur, hauteur, 0, 0,
                                               0x3050a0);
    const Atom type = XInternAtom(affichage, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(affichage, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(affichage, panneau, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&dock), 1);
    // left, right, top, bottom, then the start and end of each side's span.
    const long strut[12] = {0, 0, hauteur, 0, 0, 0, 0, 0, 0, largeur - 1, 0, 0};
    XChangeProperty(affichage, panneau, XInternAtom(affichage, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(strut), 12);
    XChangeProperty(affichage, panneau, XInternAtom(affichage, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(strut), 4);
    // Placed by the program: a window manager places other windows itself.
    XSizeHints place{};
    place.flags = USPosition | PPosition;
    XSetWMNormalHints(affichage, panneau, &place);
    XSelectInput(affichage, panneau, StructureNotifyMask);
    XMapWindow(affichage, panneau);
    XEvent evenement;
    do
        XNextEvent(affichage, &evenement);
    while (evenement.type != MapNotify);
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        XNextEvent(affichage, &evenement);
}
