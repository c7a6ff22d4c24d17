#ifndef COLOURPOLICY_H
#define COLOURPOLICY_H

#include <string>

// How a recording's colours reach the screen the same way on every video
// output, and as its snapshots show them.
//
// mpv takes the colour primaries of a recording that names none from its
// height: 480 and 486 lines get those of 525-line television, 576 lines
// those of 625-line television. Its OpenGL output and libswscale show such
// standard-gamut pictures without converting primaries, and the snapshots
// are made without converting them either; but zimg, which the X11 output
// converts with, maps them to BT.709, so pure red comes out as (248,48,0)
// on a 640x480 recording. Naming BT.709 for these recordings keeps their
// colours as stored; wide-gamut ones are still mapped, as the OpenGL output
// maps them.
class ColourPolicy {
public:
    // mpv's video filter for a recording with these primaries (an
    // AVColorPrimaries value), empty when none is needed.
    static std::string videoFilter(int primaries);
};

#endif
