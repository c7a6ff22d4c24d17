#ifndef RENDERERPROBE_H
#define RENDERERPROBE_H

#include <string>

// Which OpenGL renderer a window on this display would get. Without a GPU,
// OpenGL is drawn on the CPU, and mpv's own X11 output is then cheaper than
// its OpenGL one.
class RendererProbe {
public:
    // Asks once per process, on the display in DISPLAY; false when no
    // OpenGL context can be made there.
    static bool softwareRenderer();
    // Whether a GL_RENDERER string names a renderer that runs on the CPU.
    static bool isSoftware(const std::string &renderer);
    // The GL_RENDERER string of a context on the display, empty if none.
    static std::string queryRenderer();
};

#endif
