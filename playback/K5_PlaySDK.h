/*
 * Playback component used by TarnelPlayer.
 *
 * A port names one independent playback channel. Actions return 1 on
 * success and 0 on failure. Lengths and positions are whole seconds, seek
 * targets milliseconds, the zoom rectangle thousandths of the picture.
 */
#ifndef K5_PLAYSDK_H
#define K5_PLAYSDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*K5_DisplayCallBack)(int32_t port, int32_t a2, int32_t a3, int32_t a4,
                                   int32_t a5, int32_t a6, int32_t a7, int32_t a8);

int32_t K5_MP4Play_GetFreePort(void);
int32_t K5_MP4Play_OpenFile(int32_t port, const char *path);
int32_t K5_MP4Play_CloseFile(int32_t port);
int32_t K5_MP4Play_Play(int32_t port, uintptr_t window);
int32_t K5_MP4Play_Pause(int32_t port, int32_t pause);
int32_t K5_MP4Play_Fast(int32_t port);
int32_t K5_MP4Play_Slow(int32_t port);
int32_t K5_MP4Play_PlaySound(int32_t port);
int32_t K5_MP4Play_StopSound(void);
int32_t K5_MP4Play_SetVolume(int32_t port, int32_t volume);
int32_t K5_MP4Play_GetFileTime(int32_t port);
int32_t K5_MP4Play_GetPlayedTime(int32_t port);
int32_t K5_MP4Play_SetPlayedTimeEx(int32_t port, int32_t milliseconds);
int32_t K5_MP4Play_GetPlayedOSDTime(int32_t port);
int32_t K5_MP4Play_GetPictureSize(int32_t port, int32_t *width, int32_t *height);
int32_t K5_MP4Play_LocalZoom(int32_t port, int32_t enable, int32_t left, int32_t top,
                             int32_t width, int32_t height);
int32_t K5_MP4Play_SetDisplayCallBack(int32_t port, K5_DisplayCallBack callback);
int32_t K5_MP4Play_ConvertToJpgFileEx(int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                      int32_t a6, int32_t a7, int32_t a8, const char *path);

#ifdef __cplusplus
}
#endif

#endif
