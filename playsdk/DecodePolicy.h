#ifndef DECODEPOLICY_H
#define DECODEPOLICY_H

// Which pictures the decoder decodes at a playback speed.
//
// Footage as cameras write it (4K H.265, grainy H.264) decodes at only a few
// times its own rate on an ordinary desktop, so at 8 and 16 times a full
// decode falls behind and the played time crawls. Decoding the key pictures
// only lets the played time keep up, at one picture per key interval. A
// recording keeps every picture wherever its full decode, as estimated or
// measured, reaches what the speed needs less a sixteenth.
class DecodePolicy {
public:
    enum class Pictures { Every, Keys };

    // The share of the speed that counts as keeping up: 15 at 16 times, 7.5
    // at 8. On light footage a full decode that keeps up so shows some 360
    // pictures a second at 16 times where the keys show 8; an estimate that
    // proves too high is measured and given up within a second.
    static constexpr double KeepsUp = 15.0 / 16;

    // What is known of a recording's full decode, in pictures per second.
    struct Rates {
        double perSecond = 0;  // the recording's own picture rate
        double capacity = 0;   // what the full decode reached when it fell behind; 0 if never seen
        double keptUp = 0;     // the highest rate the full decode was seen to keep up with
    };

    static Pictures choose(double speed, const Rates &rates);
    // mpv's vd-lavc-skipframe value.
    static const char *skipFrame(Pictures pictures);
    // mpv's vd-lavc-o value: options of the decoder itself.
    static const char *decoderOptions(Pictures pictures);
};

#endif
