#include "DecodeMeter.h"

#include <algorithm>

namespace {
constexpr double Settling = 0.3;   // wall seconds left out after a restart
constexpr double Span = 0.6;       // wall seconds measured
constexpr int MinimumPictures = 6;
}

void DecodeMeter::restart(double wallSeconds)
{
    restarted = wallSeconds;
    startWall = -1;
    pictures = 0;
    done = false;
}

bool DecodeMeter::shown(double wallSeconds, double position, double speed, DecodePolicy::Rates &rates)
{
    if (done || wallSeconds - restarted < Settling)
        return false;
    // A loop back or a seek the port did not announce starts the span again.
    if (startWall < 0 || position < startPosition) {
        startWall = wallSeconds;
        startPosition = position;
        pictures = 0;
        return false;
    }
    ++pictures;
    const double wall = wallSeconds - startWall;
    if (wall < Span || pictures < MinimumPictures)
        return false;
    done = true;
    const double played = (position - startPosition) / wall;
    if (played >= DecodePolicy::KeepsUp * speed)
        rates.keptUp = std::max(rates.keptUp, speed * rates.perSecond);
    else
        rates.capacity = played * rates.perSecond;
    return true;
}
