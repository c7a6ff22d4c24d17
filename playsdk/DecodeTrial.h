#ifndef DECODETRIAL_H
#define DECODETRIAL_H

#include <functional>
#include <string>

// How fast this machine decodes every picture of a recording, tried on its
// first pictures. Steps taken in quick succession leave no time to measure
// the player's own decode before choosing which pictures to decode at 8 and
// 16 times; this trial, made as playback starts, gives the choice an
// estimate before the first step.
class DecodeTrial {
public:
    // Pictures decoded per second of wall time, from the first key picture
    // on, over at most `wallSeconds` or `pictures` pictures, on the cores
    // the player's decoder would use. 0 when the file cannot be decoded,
    // or when `stillWanted` answers false.
    static double picturesPerSecond(const std::string &recording, double wallSeconds, int pictures,
                                    const std::function<bool()> &stillWanted);
};

#endif
