// When the window that a player draws into is destroyed (the application
// closes it, or exits while playing), mpv tears its video output down: it
// unmaps its own child window, which went with the parent, then restores
// Xlib's default error handler just before closing its display. The
// resulting BadWindow error is read only then, and the default handler ends
// the whole process with code 1.
//
// This library therefore stands in for XSetErrorHandler: a request to
// restore the default installs a handler that ignores errors instead. Errors
// on a display that mpv is closing carry no meaning for anyone.
#include <X11/Xlib.h>

#include <dlfcn.h>

namespace {

int ignoreError(Display *, XErrorEvent *) { return 0; }

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);

} // namespace

extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler)
{
    static const auto next = reinterpret_cast<SetErrorHandler>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    return next ? next(handler ? handler : ignoreError) : nullptr;
}
