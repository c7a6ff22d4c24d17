#ifndef RECORDEDSPANS_H
#define RECORDEDSPANS_H

#include <vector>

// The parts of a recording that hold footage, when its timestamps jump
// over times the recorder did not record (motion-triggered recorders stop
// between two motions). Lengths, played times and seeks count footage only,
// so that no part of the bar is dead; the clock keeps the stream's own
// time, which is the recorder's.
//
// Stream times are seconds from the recording's first timestamp, as mpv's
// position counts them; footage times are seconds of footage before.
class RecordedSpans {
public:
    struct Span {
        double streamStart = 0;
        double footageStart = 0;
        double length = 0;
    };
    // Where the timestamps jump: the end of the footage before (its last
    // picture's time plus its duration) and the first picture after.
    struct Jump {
        double from = 0;
        double to = 0;
    };

    // Footage without a gap: every time is its own.
    explicit RecordedSpans(double streamLength = 0);
    // Jumps in the order of the stream; those that do not lead forward are
    // left out.
    RecordedSpans(double streamLength, const std::vector<Jump> &jumps);

    const std::vector<Span> &spans() const { return list; }
    bool hasGaps() const { return list.size() > 1; }
    double footageLength() const;
    // The stream's length, gaps included; the clock's last second.
    double streamLength() const;

    // Clamped to the footage; the time of footage that ends a span is that
    // of the next span's start.
    double streamAt(double footage) const;
    // A stream time inside a gap counts as the end of the footage before it.
    double footageAt(double stream) const;
    // Seconds after the clock of the first picture; the stream's own time,
    // held within the recording.
    double clockAt(double stream) const;

private:
    std::vector<Span> list;
};

#endif
