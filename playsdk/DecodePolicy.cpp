#include "DecodePolicy.h"

namespace {
constexpr double Margin = 1.25;
}

DecodePolicy::Pictures DecodePolicy::choose(double speed, const Rates &rates)
{
    if (speed <= 1.0 || rates.perSecond <= 0)
        return Pictures::Every;
    const double needed = speed * rates.perSecond;
    if (rates.capacity > 0)
        return rates.capacity >= Margin * needed ? Pictures::Every : Pictures::Keys;
    if (rates.keptUp >= Margin * needed)
        return Pictures::Every;
    // Unmeasured: try the full decode up to 4 times, and one doubling above
    // what it kept up with, while the meter watches it. Further up, a full
    // decode that cannot keep up would hold the played time back for as long
    // as the measure takes.
    return speed <= 4.0 || 2.0 * rates.keptUp >= needed ? Pictures::Every : Pictures::Keys;
}

const char *DecodePolicy::skipFrame(Pictures pictures)
{
    return pictures == Pictures::Keys ? "nonkey" : "default";
}
