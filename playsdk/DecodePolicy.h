#ifndef DECODEPOLICY_H
#define DECODEPOLICY_H

// Which pictures the decoder decodes at a playback speed.
//
// Footage as cameras write it (4K H.265, grainy H.264) decodes at only a few
// times its own rate on an ordinary desktop, so at 8 and 16 times a full
// decode falls behind and the played time crawls. Decoding the key pictures
// only lets the played time keep up, at one picture per key interval. A
// recording keeps every picture wherever its measured full decode has a
// quarter to spare over what the speed needs.
class DecodePolicy {
public:
    enum class Pictures { Every, Keys };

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
