/*
 * Picks the mpv filter that relabels older standard-gamut primaries as BT.709 without converting
 * pixels.
 */
#include "ColourPolicy.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

std::string ColourPolicy::videoFilter(int primaries)
{
    switch (primaries) {
    case AVCOL_PRI_RESERVED0:
    case AVCOL_PRI_UNSPECIFIED:
    case AVCOL_PRI_RESERVED:
    case AVCOL_PRI_BT470M:
    case AVCOL_PRI_BT470BG:
    case AVCOL_PRI_SMPTE170M:
    case AVCOL_PRI_SMPTE240M:
        return "format=primaries=bt.709";
    // BT.709 itself and wide-gamut BT.2020 land here, unfiltered.
    default:
        return std::string();
    }
}
