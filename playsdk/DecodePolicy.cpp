#include "DecodePolicy.h"

DecodePolicy::Pictures DecodePolicy::choose(double speed, const Rates &rates)
{
    if (speed <= 1.0 || rates.perSecond <= 0)
        return Pictures::Every;
    const double needed = speed * rates.perSecond;
    if (rates.capacity > 0)
        return rates.capacity >= KeepsUp * needed ? Pictures::Every : Pictures::Keys;
    if (rates.keptUp >= KeepsUp * needed)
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

const char *DecodePolicy::decoderOptions(Pictures pictures)
{
    // Frame threads hand out the packets in turn and give back the pictures
    // in order, so key pictures far apart are decoded one after the other,
    // on one core. Slice threads share each picture out over the cores
    // where the stream allows it (H.265's wavefronts, several slices), and
    // cost nothing where it does not.
    return pictures == Pictures::Keys ? "thread_type=slice" : "";
}
