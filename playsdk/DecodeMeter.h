#ifndef DECODEMETER_H
#define DECODEMETER_H

#include "DecodePolicy.h"

// Measures a full decode from the pictures it shows: whether the played
// time keeps up with the speed, and if not, how many pictures per second the
// decoder reached. One measure per restart; its first moments, a seek or a
// new decoder still settling, are left out.
class DecodeMeter {
public:
    // The speed, the decoder or the position changed, or playback resumed.
    void restart(double wallSeconds);
    // A picture at position (seconds of the recording) was shown at
    // wallSeconds while playing at speed. True when this completed a
    // measure, which has then updated rates.
    bool shown(double wallSeconds, double position, double speed, DecodePolicy::Rates &rates);

private:
    double restarted = 0;
    double startWall = -1;
    double startPosition = 0;
    int pictures = 0;
    bool done = true;
};

#endif
