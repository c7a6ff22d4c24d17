/*
 * Maps between a recording's stream time, which jumps over unrecorded stretches, and footage time,
 * which leaves them out. The constructors cut the stream into spans sorted by both times and leave
 * at least one, so the lengths can be read off the last span and the conversions can binary-search
 * the list.
 */
#include "RecordedSpans.h"

#include <algorithm>

RecordedSpans::RecordedSpans(double streamLength) : list{{0, 0, std::max(0.0, streamLength)}} {}

RecordedSpans::RecordedSpans(double streamLength, const std::vector<Jump> &jumps)
{
    double start = 0, footage = 0;
    for (const Jump &jump : jumps) {
        if (jump.from <= start || jump.to <= jump.from || jump.to >= streamLength)
            continue;
        // Jumps 10 to 25 and 40 to 100 in a stream of 130 s give spans starting at 0, 25 and 100,
        // with 0, 10 and 25 s of footage before them: 55 s in all.
        list.push_back({start, footage, jump.from - start});
        footage += jump.from - start;
        start = jump.to;
    }
    list.push_back({start, footage, std::max(0.0, streamLength - start)});
}

double RecordedSpans::footageLength() const { return list.back().footageStart + list.back().length; }

double RecordedSpans::streamLength() const { return list.back().streamStart + list.back().length; }

double RecordedSpans::streamAt(double footage) const
{
    footage = std::clamp(footage, 0.0, footageLength());
    const auto after = std::upper_bound(list.begin(), list.end(), footage,
                                        [](double time, const Span &span) { return time < span.footageStart; });
    const Span &span = *std::prev(after);
    return span.streamStart + (footage - span.footageStart);
}

double RecordedSpans::footageAt(double stream) const
{
    const auto after = std::upper_bound(list.begin(), list.end(), stream,
                                        [](double time, const Span &span) { return time < span.streamStart; });
    if (after == list.begin())
        return 0;
    const Span &span = *std::prev(after);
    return span.footageStart + std::min(stream - span.streamStart, span.length);
}

double RecordedSpans::clockAt(double stream) const { return std::clamp(stream, 0.0, streamLength()); }
