#ifndef PARAMETERSETTIMING_H
#define PARAMETERSETTIMING_H

#include <cstddef>
#include <cstdint>

// The picture rate a raw stream's parameter sets announce: an H.264
// sequence parameter set's VUI, an H.265 video parameter set's timing or
// its sequence parameter set's VUI.
class ParameterSetTiming {
public:
    // `nal` starts at the NAL unit's header, as stored (emulation
    // prevention bytes included), and may run on into the next unit.
    // False when the set announces no rate.
    static bool fromH264Sps(const uint8_t *nal, size_t size, int64_t &numerator, int64_t &denominator);
    static bool fromH265Vps(const uint8_t *nal, size_t size, int64_t &numerator, int64_t &denominator);
    // Encoders that leave the timing out of the VPS may still give it in
    // the sequence parameter set's VUI.
    static bool fromH265Sps(const uint8_t *nal, size_t size, int64_t &numerator, int64_t &denominator);

private:
    class Bits;
    static void skipProfileTierLevel(Bits &in, uint32_t subLayers);
    // The VUI's fields before those that differ between the two codecs.
    static void skipVuiStart(Bits &in);
    // The units in a tick and the time scale that follow a timing flag.
    static bool readTiming(Bits &in, int64_t ticksPerPicture, int64_t &numerator, int64_t &denominator);
};

#endif
