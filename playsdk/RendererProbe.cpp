/*
 * Finds out whether OpenGL on the X display is drawn by the CPU, by making a throwaway one-pixel
 * EGL context and comparing its renderer string with known names. The display, context and surface
 * are released again before the answer is returned, and `softwareRenderer` keeps that answer for
 * the life of the process.
 */
#include "RendererProbe.h"

#include <EGL/egl.h>
#include <X11/Xlib.h>

#include <mutex>

namespace {

const unsigned GlRenderer = 0x1F01;
using GetString = const unsigned char *(*)(unsigned);

} // namespace

bool RendererProbe::isSoftware(const std::string &renderer)
{
    // The names Mesa's and Apple's CPU renderers give themselves.
    for (const char *name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"}) {
        // Searched for anywhere in the string, because renderers add details such as the CPU's
        // features to their name.
        if (renderer.find(name) != std::string::npos)
            return true;
    }
    return renderer == "Mesa X11" || renderer == "Apple Software Renderer";
}

std::string RendererProbe::queryRenderer()
{
    std::string renderer;
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return renderer;
    // The same route as mpv's OpenGL output: EGL on this X display.
    EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
    // EGL makes OpenGL ES contexts unless desktop OpenGL is bound first.
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_API)) {
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (eglChooseConfig(display, wanted, &config, 1, &found) && found == 1) {
            EGLSurface surface = eglCreatePbufferSurface(display, config, size);
            EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
            const auto getString = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
            if (surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT && getString
                && eglMakeCurrent(display, surface, surface, context)) {
                // The string belongs to the context, so it is copied while that context is still
                // current.
                if (const unsigned char *name = getString(GlRenderer))
                    renderer = reinterpret_cast<const char *>(name);
                // A context or surface that is still current would not be freed by the destroy
                // calls until it is released.
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (context != EGL_NO_CONTEXT)
                eglDestroyContext(display, context);
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(display, surface);
        }
        eglTerminate(display);
    }
    // EGL works over the X connection, so it has to let go before the connection is closed.
    eglReleaseThread();
    XCloseDisplay(x);
    return renderer;
}

bool RendererProbe::softwareRenderer()
{
    static std::once_flag asked;
    static bool software = false;
    // Threads that ask at the same time wait for the first one's probe, so `software` is not read
    // before it is set.
    std::call_once(asked, [] { software = isSoftware(queryRenderer()); });
    return software;
}
