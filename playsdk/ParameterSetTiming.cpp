/*
 * Finds the picture rate in one H.264 or H.265 parameter set. The timing lies behind fields of
 * variable length, so each parser reads every field before it in bitstream order, mostly to throw
 * the value away; one field too many or too few shifts everything after it. Each entry point
 * builds its own reader over the unescaped payload, walks to the timing flag and leaves the last
 * step to a shared check of the rate. The reader remembers a failure, so the parsers test for it
 * at loops and exits rather than after each read.
 */
#include "ParameterSetTiming.h"

#include <algorithm>
#include <vector>

// Reads the unescaped payload of one NAL unit bit by bit. Reading past the
// end fails the whole parse rather than inventing zeros.
class ParameterSetTiming::Bits {
public:
    Bits(const uint8_t *nal, size_t size, size_t headerBytes)
    {
        // The unit ends at the next start code; 00 00 03 hides a 00 00 0x
        // inside it.
        int zeros = 0;
        // 00 00 03 01 is stored as 00 00 01: the 03 goes and the count of zeros starts again.
        // Input no longer than the header leaves an empty payload, so the first read fails.
        for (size_t i = headerBytes; i < size; ++i) {
            const uint8_t byte = nal[i];
            if (zeros >= 2 && byte <= 2)
                break;
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            payload.push_back(byte);
        }
    }

    bool ok() const { return !failed; }

    // Most significant bit first. The position stays at the end after a failure, so later reads
    // fail too and give 0. Counts above 32 serve only for skipping, as the upper bits are shifted
    // out.
    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (position >= payload.size() * 8) {
                failed = true;
                return 0;
            }
            value = (value << 1) | ((payload[position / 8] >> (7 - position % 8)) & 1);
            ++position;
        }
        return value;
    }

    void skip(int count) { bits(count); }

    // Exp-Golomb code: as many bits follow the first 1 as zeros came before it. 00101 has two
    // zeros, then 01, so 3 + 1 = 4. More than 31 zeros would not fit the 32-bit shift, and fail.
    uint32_t ue()
    {
        int leadingZeros = 0;
        while (!failed && bits(1) == 0) {
            if (++leadingZeros > 31) {
                failed = true;
                return 0;
            }
        }
        return leadingZeros == 0 ? 0 : (1u << leadingZeros) - 1 + bits(leadingZeros);
    }

    // Odd codes are positive and even ones negative: 1, 2, 3, 4 give 1, -1, 2, -2.
    int32_t se()
    {
        const uint32_t code = ue();
        return (code & 1) ? int32_t((code + 1) / 2) : -int32_t(code / 2);
    }

private:
    std::vector<uint8_t> payload;
    size_t position = 0;
    bool failed = false;
};

namespace {

// Compares by multiplication, so 30000/1001 needs no rounding: 30000 is at least 1001 and at most
// 300300. A zero on either side is refused.
bool plausible(int64_t numerator, int64_t denominator)
{
    // From one picture a second, as some recorders write at night, to 300.
    return numerator > 0 && denominator > 0 && numerator >= denominator && numerator <= 300 * denominator;
}

} // namespace

// Writes the results only on success, and does not reduce the fraction: H.264 with 1 unit in a
// tick and a time scale of 50 gives 50/2, 25 pictures a second.
bool ParameterSetTiming::readTiming(Bits &in, int64_t ticksPerPicture, int64_t &numerator, int64_t &denominator)
{
    const int64_t unitsInTick = in.bits(32);
    const int64_t timeScale = in.bits(32);
    if (!in.ok() || !plausible(timeScale, ticksPerPicture * unitsInTick))
        return false;
    numerator = timeScale;
    denominator = ticksPerPicture * unitsInTick;
    return true;
}

void ParameterSetTiming::skipVuiStart(Bits &in)
{
    // Only the value 255 is followed by an explicit ratio, two numbers of 16 bits; the short
    // circuit leaves the 8 bits unread when the flag is clear.
    if (in.bits(1) && in.bits(8) == 255) // aspect ratio
        in.skip(32);
    if (in.bits(1)) // overscan
        in.skip(1);
    if (in.bits(1)) { // video signal type
        in.skip(4);
        if (in.bits(1))
            in.skip(24);
    }
    if (in.bits(1)) { // chroma location
        in.ue();
        in.ue();
    }
}

bool ParameterSetTiming::fromH264Sps(const uint8_t *nal, size_t size, int64_t &numerator, int64_t &denominator)
{
    Bits in(nal, size, 1);
    const uint32_t profile = in.bits(8);
    in.skip(16); // constraint flags, level
    in.ue();     // seq_parameter_set_id
    // Only these profiles carry the chroma format, bit depths and scaling matrices; in the others
    // the frame number field comes next.
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
    case 139: case 134: case 135: {
        const uint32_t chromaFormat = in.ue();
        if (chromaFormat == 3)
            in.skip(1);
        in.ue();
        in.ue();
        in.skip(1);
        if (in.bits(1)) { // scaling matrices
            for (uint32_t list = 0; list < (chromaFormat == 3 ? 12u : 8u) && in.ok(); ++list) {
                if (!in.bits(1))
                    continue;
                int last = 8, next = 8;
                // Each entry is coded as a difference from the last. Once next becomes 0, as with
                // a first difference of -8, the rest of the list repeats the last value and has no
                // bits to read.
                for (int j = 0; j < (list < 6 ? 16 : 64) && in.ok(); ++j) {
                    if (next != 0)
                        next = (last + in.se() + 256) % 256;
                    last = next == 0 ? last : next;
                }
            }
        }
        break;
    }
    default:
        break;
    }
    in.ue(); // log2_max_frame_num_minus4
    const uint32_t orderType = in.ue();
    // Type 2 has no fields of its own, so it passes both branches.
    if (orderType == 0) {
        in.ue();
    } else if (orderType == 1) {
        in.skip(1);
        in.se();
        in.se();
        const uint32_t cycle = in.ue();
        // The count comes from the stream and may be huge; the check ends the loop once the
        // payload runs out.
        for (uint32_t i = 0; i < cycle && in.ok(); ++i)
            in.se();
    }
    in.ue();     // max_num_ref_frames
    in.skip(1);
    in.ue();     // width
    in.ue();     // height
    if (!in.bits(1)) // frame_mbs_only_flag
        in.skip(1);
    in.skip(1);
    if (in.bits(1)) { // cropping
        for (int i = 0; i < 4; ++i)
            in.ue();
    }
    if (!in.bits(1) || !in.ok()) // vui_parameters_present_flag
        return false;
    skipVuiStart(in);
    if (!in.bits(1)) // timing_info_present_flag
        return false;
    // A tick is a field: a picture lasts two.
    return readTiming(in, 2, numerator, denominator);
}

bool ParameterSetTiming::fromH265Vps(const uint8_t *nal, size_t size, int64_t &numerator, int64_t &denominator)
{
    Bits in(nal, size, 2);
    in.skip(4 + 1 + 1 + 6); // id, base layer flags, max layers
    const uint32_t subLayers = in.bits(3);
    in.skip(1 + 16);
    skipProfileTierLevel(in, subLayers);
    const bool orderingForEach = in.bits(1);
    // Three values for each sub-layer, or one set of three for them all: without the flag the loop
    // starts at its last index and runs once.
    for (uint32_t i = orderingForEach ? 0 : subLayers; i <= subLayers && in.ok(); ++i) {
        in.ue();
        in.ue();
        in.ue();
    }
    const uint32_t maxLayerId = in.bits(6);
    const uint32_t layerSets = in.ue();
    if (layerSets > 1023 || !in.ok())
        return false;
    // Starts at 1 because the stream gives no flags for layer set 0. Each other set has one flag
    // for each layer id from 0 to maxLayerId.
    for (uint32_t i = 1; i <= layerSets && in.ok(); ++i)
        in.skip(int(maxLayerId) + 1);
    if (!in.bits(1)) // vps_timing_info_present_flag
        return false;
    return readTiming(in, 1, numerator, denominator);
}

// The general profile and level come first, then all the presence flags, and only then the
// sub-layers' data, hence two loops. The count comes from three bits, so at most 7 of the 8 places
// are used.
void ParameterSetTiming::skipProfileTierLevel(Bits &in, uint32_t subLayers)
{
    in.skip(88 + 8);
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i) {
        profilePresent[i] = in.bits(1);
        levelPresent[i] = in.bits(1);
    }
    // Pads the flag pairs to eight: 2 sub-layers have 4 bits of flags and 12 of padding.
    if (subLayers > 0)
        in.skip(2 * (8 - int(subLayers)));
    for (uint32_t i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            in.skip(88);
        if (levelPresent[i])
            in.skip(8);
    }
}

bool ParameterSetTiming::fromH265Sps(const uint8_t *nal, size_t size, int64_t &numerator, int64_t &denominator)
{
    Bits in(nal, size, 2);
    in.skip(4);
    const uint32_t subLayers = in.bits(3);
    in.skip(1);
    skipProfileTierLevel(in, subLayers);
    in.ue(); // sps_seq_parameter_set_id
    if (in.ue() == 3) // chroma_format_idc
        in.skip(1);
    in.ue();
    in.ue();
    if (in.bits(1)) { // conformance window
        for (int i = 0; i < 4; ++i)
            in.ue();
    }
    in.ue();
    in.ue();
    // Kept because the long-term pictures further down store numbers of this width.
    const uint32_t orderLsbBits = in.ue() + 4;
    const bool orderingForEach = in.bits(1);
    for (uint32_t i = orderingForEach ? 0 : subLayers; i <= subLayers && in.ok(); ++i) {
        in.ue();
        in.ue();
        in.ue();
    }
    for (int i = 0; i < 6; ++i) // block and transform sizes, hierarchy depths
        in.ue();
    if (in.bits(1) && in.bits(1)) { // scaling lists enabled, and given here
        for (int sizeId = 0; sizeId < 4; ++sizeId) {
            // The largest size has matrices 0 and 3 only, the others all six.
            for (int matrixId = 0; matrixId < 6 && in.ok(); matrixId += sizeId == 3 ? 3 : 1) {
                if (!in.bits(1)) {
                    in.ue();
                    continue;
                }
                // 16 coefficients for the smallest size, 64 for the rest; the two largest have a
                // separate first value before them.
                const int coefficients = std::min(64, 1 << (4 + (sizeId << 1)));
                if (sizeId > 1)
                    in.se();
                for (int i = 0; i < coefficients && in.ok(); ++i)
                    in.se();
            }
        }
    }
    in.skip(2); // amp, sample adaptive offset
    if (in.bits(1)) { // pcm
        in.skip(8);
        in.ue();
        in.ue();
        in.skip(1);
    }
    const uint32_t sets = in.ue();
    if (sets > 64)
        return false;
    // How many pictures each set refers to, needed because a predicted set's length depends on the
    // set before it.
    std::vector<uint32_t> deltaPocs(sets, 0);
    for (uint32_t set = 0; set < sets && in.ok(); ++set) {
        if (set > 0 && in.bits(1)) { // predicted from the set before
            in.skip(1);
            in.ue();
            uint32_t count = 0;
            // One entry more than the set before has pictures. The second flag is there only when
            // the first is 0, and an entry counts if either is 1: after a set of 2, the bits 1,
            // 01, 00 make a count of 2.
            for (uint32_t j = 0; j <= deltaPocs[set - 1] && in.ok(); ++j) {
                const bool used = in.bits(1);
                if (used || in.bits(1))
                    ++count;
            }
            deltaPocs[set] = count;
        } else {
            const uint32_t negative = in.ue(), positive = in.ue();
            if (negative > 16 || positive > 16)
                return false;
            for (uint32_t j = 0; j < negative + positive && in.ok(); ++j) {
                in.ue();
                in.skip(1);
            }
            deltaPocs[set] = negative + positive;
        }
    }
    if (in.bits(1)) { // long-term pictures
        const uint32_t longTerm = in.ue();
        if (longTerm > 32)
            return false;
        for (uint32_t i = 0; i < longTerm && in.ok(); ++i)
            in.skip(int(orderLsbBits) + 1);
    }
    in.skip(2); // temporal motion vectors, strong intra smoothing
    if (!in.bits(1) || !in.ok()) // vui_parameters_present_flag
        return false;
    skipVuiStart(in);
    in.skip(3);
    if (in.bits(1)) { // default display window
        for (int i = 0; i < 4; ++i)
            in.ue();
    }
    if (!in.bits(1)) // vui_timing_info_present_flag
        return false;
    // Here a tick is a whole picture, unlike in H.264: 1 unit and a time scale of 25 give 25/1.
    return readTiming(in, 1, numerator, denominator);
}
