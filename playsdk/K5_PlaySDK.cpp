/*
 * Gives C callers a fixed set of players, each addressed by a small number. A caller first takes a
 * number from K5_MP4Play_GetFreePort and passes it to the other calls, which look the player up
 * through portAt and hand the work to its PlayerPort. Success and failure come back as 1 and 0,
 * and an unknown number counts as failure. The pool is the only state shared between the calls.
 */
#include "../playback/K5_PlaySDK.h"
#include "PlayerPort.h"

#include <array>
#include <atomic>
#include <memory>

namespace {

constexpr int PortCount = 16;

// Ports are handed out once and live until the process ends; the pool's
// destructor stops every player before the libraries unload.
struct PortPool {
    std::array<std::unique_ptr<PlayerPort>, PortCount> ports;
    // Numbers below this count are in use; it only rises, so a number once valid stays valid.
    std::atomic<int> handedOut{0};

    PortPool()
    {
        for (int i = 0; i < PortCount; ++i)
            ports[i] = std::make_unique<PlayerPort>(i);
    }
    ~PortPool()
    {
        for (auto &port : ports)
            port->shutdown();
    }
};

PortPool &pool()
{
    // Built on the first call, once even if several threads arrive together, and destroyed at
    // exit.
    static PortPool instance;
    return instance;
}

PlayerPort *portAt(int32_t number)
{
    PortPool &p = pool();
    // All the players exist from the start, but one not yet handed out is refused: after two calls
    // for a free port, 0 and 1 pass and 2 gives null.
    if (number < 0 || number >= p.handedOut.load())
        return nullptr;
    return p.ports[number].get();
}

int32_t result(bool ok) { return ok ? 1 : 0; }

} // namespace

extern "C" {

int32_t K5_MP4Play_GetFreePort(void)
{
    PortPool &p = pool();
    int next = p.handedOut.load();
    while (next < PortCount) {
        // A failed exchange puts the current count into `next`, so the loop tries again from there
        // and no two threads get the same number. Once 15 has been given out, the answer is -1.
        if (p.handedOut.compare_exchange_weak(next, next + 1))
            return next;
    }
    return -1;
}

int32_t K5_MP4Play_OpenFile(int32_t port, const char *path)
{
    PlayerPort *p = portAt(port);
    return result(p && path && p->open(path));
}

int32_t K5_MP4Play_CloseFile(int32_t port)
{
    PlayerPort *p = portAt(port);
    return result(p && p->close());
}

int32_t K5_MP4Play_Play(int32_t port, uintptr_t window)
{
    PlayerPort *p = portAt(port);
    return result(p && p->play(window));
}

int32_t K5_MP4Play_Pause(int32_t port, int32_t pause)
{
    PlayerPort *p = portAt(port);
    return result(p && p->pause(pause != 0));
}

int32_t K5_MP4Play_Fast(int32_t port)
{
    PlayerPort *p = portAt(port);
    return result(p && p->stepSpeed(+1));
}

int32_t K5_MP4Play_Slow(int32_t port)
{
    PlayerPort *p = portAt(port);
    return result(p && p->stepSpeed(-1));
}

int32_t K5_MP4Play_PlaySound(int32_t port)
{
    PlayerPort *p = portAt(port);
    return result(p && p->setSound(true));
}

// Takes no port: it silences every port handed out so far and reports success whatever each one
// answers.
int32_t K5_MP4Play_StopSound(void)
{
    const int count = pool().handedOut.load();
    for (int i = 0; i < count; ++i)
        pool().ports[i]->setSound(false);
    return 1;
}

int32_t K5_MP4Play_SetVolume(int32_t port, int32_t volume)
{
    PlayerPort *p = portAt(port);
    return result(p && p->setVolume(volume));
}

int32_t K5_MP4Play_GetFileTime(int32_t port)
{
    PlayerPort *p = portAt(port);
    return p ? p->fileTime() : 0;
}

int32_t K5_MP4Play_GetPlayedTime(int32_t port)
{
    PlayerPort *p = portAt(port);
    return p ? p->playedTime() : 0;
}

int32_t K5_MP4Play_SetPlayedTimeEx(int32_t port, int32_t milliseconds)
{
    PlayerPort *p = portAt(port);
    return result(p && p->seek(milliseconds));
}

int32_t K5_MP4Play_GetPlayedOSDTime(int32_t port)
{
    PlayerPort *p = portAt(port);
    return p ? p->osdTime() : 0;
}

int32_t K5_MP4Play_GetPictureSize(int32_t port, int32_t *width, int32_t *height)
{
    PlayerPort *p = portAt(port);
    // The sizes are zeroed for an unknown port too, so a caller that ignores the result reads no
    // stale values; either pointer may be null here.
    if (!p) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        return 0;
    }
    return result(p->pictureSize(width, height));
}

int32_t K5_MP4Play_LocalZoom(int32_t port, int32_t enable, int32_t left, int32_t top,
                             int32_t width, int32_t height)
{
    PlayerPort *p = portAt(port);
    return result(p && p->zoom(enable != 0, left, top, width, height));
}

int32_t K5_MP4Play_SetDisplayCallBack(int32_t port, K5_DisplayCallBack callback)
{
    PlayerPort *p = portAt(port);
    return result(p && p->setDisplayCallback(callback));
}

// The callback's values name one picture of one port; only the picture
// on display at that port matches them all.
int32_t K5_MP4Play_ConvertToJpgFileEx(int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                                      int32_t a7, int32_t a8, const char *path)
{
    PlayerPort *p = portAt(a2);
    // `a2` both picks the port and goes along as the first of the values to match.
    const int32_t values[7] = {a2, a3, a4, a5, a6, a7, a8};
    return result(p && p->writeJpeg(values, path));
}

}
