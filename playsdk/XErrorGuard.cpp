// When the window that a player draws into is destroyed (the application
// closes it, or exits while playing), mpv tears its video output down: it
// unmaps its own child window, which went with the parent, then restores
// Xlib's default error handler just before closing its display. The
// resulting BadWindow error is read while the display closes, and the
// default handler ends the whole process with code 1.
//
// This library therefore stands in for XSetErrorHandler and XCloseDisplay:
// errors read while a display closes are dropped, since they concern only
// that connection, which is going away. Every other error still reaches the
// handler that was asked for.
#include <X11/Xlib.h>

#include <atomic>
#include <dlfcn.h>

namespace {

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using CloseDisplay = int (*)(Display *);

// Xlib calls the handler on the thread that reads the error: the one
// closing the display.
thread_local Display *closing = nullptr;
std::atomic<XErrorHandler> xlibDefault{nullptr};

int unlessClosing(Display *display, XErrorEvent *error)
{
    if (display == closing)
        return 0;
    const XErrorHandler handler = xlibDefault.load();
    return handler ? handler(display, error) : 0;
}

SetErrorHandler realSetErrorHandler()
{
    static const auto real = reinterpret_cast<SetErrorHandler>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    return real;
}

} // namespace

extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler)
{
    const SetErrorHandler real = realSetErrorHandler();
    if (!real)
        return nullptr;
    if (handler)
        return real(handler);
    // Restoring the default: Xlib's own handler, behind the filter.
    const XErrorHandler previous = real(nullptr);
    xlibDefault = real(unlessClosing);
    return previous == unlessClosing ? xlibDefault.load() : previous;
}

extern "C" int XCloseDisplay(Display *display)
{
    static const auto real = reinterpret_cast<CloseDisplay>(dlsym(RTLD_NEXT, "XCloseDisplay"));
    Display *const outer = closing;
    closing = display;
    const int result = real ? real(display) : 0;
    closing = outer;
    return result;
}
