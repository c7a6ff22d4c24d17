// Writes an MPEG program stream as surveillance recorders export it: pack
// headers, a stream map before every second's first picture, one PES per
// picture, and the sound in PES packets of its own. ffmpeg's muxer writes no
// stream map, without which libavformat does not recognise H.264 or H.265.
//   make_program_stream [--gap PICTURE SECONDS] OUT VIDEO h264|h265 RATE [AUDIO alaw|mulaw|aac [header]]
// VIDEO is an Annex B stream with an access unit delimiter before every
// picture and no B-pictures; AUDIO is raw A-law or µ-law at 8 kHz, or AAC
// in ADTS. With "header" the file starts with the 40-byte header of the
// recorders whose G.711 libavformat recognises. With --gap, times jump
// SECONDS ahead from picture PICTURE on, as when a recorder stops between
// two motions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t crc32Mpeg(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xffffffff;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04c11db7 : crc << 1;
    }
    return crc;
}

void packHeader(Bytes &out, uint64_t scr)
{
    const uint32_t muxRate = 0x3fff; // in 50 bytes/s units: far above what the tests write
    const uint8_t header[] = {
        0x00, 0x00, 0x01, 0xba,
        uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
        uint8_t(scr >> 20),
        uint8_t(((scr >> 12) & 0xf8) | 0x04 | ((scr >> 13) & 0x03)),
        uint8_t(scr >> 5),
        uint8_t(((scr << 3) & 0xf8) | 0x04),
        0x01,
        uint8_t(muxRate >> 14), uint8_t(muxRate >> 6), uint8_t(((muxRate << 2) & 0xfc) | 0x03),
        0xf8,
    };
    out.insert(out.end(), std::begin(header), std::end(header));
}

void streamMap(Bytes &out, uint8_t videoType, uint8_t audioType)
{
    Bytes map = {0x00, 0x00, 0x01, 0xbc, 0, 0, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};
    map.insert(map.end(), {videoType, 0xe0, 0x00, 0x00});
    if (audioType)
        map.insert(map.end(), {audioType, 0xc0, 0x00, 0x00});
    const size_t entries = map.size() - 12;
    map[10] = uint8_t(entries >> 8);
    map[11] = uint8_t(entries);
    const size_t length = map.size() - 6 + 4;
    map[4] = uint8_t(length >> 8);
    map[5] = uint8_t(length);
    const uint32_t crc = crc32Mpeg(map.data(), map.size());
    map.insert(map.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    out.insert(out.end(), map.begin(), map.end());
}

// One PES per unit, split where a packet's length field runs out; only the
// first part carries the time.
void pes(Bytes &out, uint8_t streamId, uint64_t pts, const uint8_t *data, size_t size)
{
    bool first = true;
    while (size > 0 || first) {
        const size_t part = std::min<size_t>(size, 65000);
        const size_t headerData = first ? 5 : 0;
        const size_t length = 3 + headerData + part;
        out.insert(out.end(), {0x00, 0x00, 0x01, streamId, uint8_t(length >> 8), uint8_t(length),
                               uint8_t(first ? 0x84 : 0x80), uint8_t(first ? 0x80 : 0x00), uint8_t(headerData)});
        if (first) {
            out.insert(out.end(), {uint8_t(0x21 | ((pts >> 29) & 0x0e)), uint8_t(pts >> 22),
                                   uint8_t(((pts >> 14) & 0xfe) | 1), uint8_t(pts >> 7), uint8_t(((pts << 1) & 0xfe) | 1)});
        }
        out.insert(out.end(), data, data + part);
        data += part;
        size -= part;
        first = false;
    }
}

// Offsets of the access units: each begins with its delimiter.
std::vector<size_t> accessUnits(const Bytes &video, bool h265)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < video.size(); ++i) {
        if (video[i] != 0 || video[i + 1] != 0 || video[i + 2] != 1)
            continue;
        const int type = h265 ? (video[i + 3] >> 1) & 0x3f : video[i + 3] & 0x1f;
        if (type == (h265 ? 35 : 9))
            starts.push_back(i > 0 && video[i - 1] == 0 ? i - 1 : i);
    }
    starts.push_back(video.size());
    return starts;
}

struct AudioUnit {
    uint64_t pts;
    size_t offset;
    size_t size;
};

std::vector<AudioUnit> audioUnits(const Bytes &audio, const std::string &kind, uint64_t start)
{
    std::vector<AudioUnit> units;
    if (kind == "alaw" || kind == "mulaw") {
        // 40 ms a packet.
        for (size_t offset = 0; offset < audio.size(); offset += 320)
            units.push_back({start + offset * 90000 / 8000, offset, std::min<size_t>(320, audio.size() - offset)});
        return units;
    }
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    uint64_t samples = 0;
    for (size_t offset = 0; offset + 7 <= audio.size();) {
        if (audio[offset] != 0xff || (audio[offset + 1] & 0xf0) != 0xf0)
            break;
        const size_t size = ((audio[offset + 3] & 0x03) << 11) | (audio[offset + 4] << 3) | (audio[offset + 5] >> 5);
        const int rate = rates[std::min((audio[offset + 2] >> 2) & 0x0f, 12)];
        if (size < 7 || offset + size > audio.size())
            break;
        units.push_back({start + samples * 90000 / uint64_t(rate), offset, size});
        samples += 1024;
        offset += size;
    }
    return units;
}

} // namespace

int main(int argc, char **argv)
{
    size_t gapAt = SIZE_MAX;
    uint64_t gapTicks = 0;
    if (argc > 3 && std::strcmp(argv[1], "--gap") == 0) {
        gapAt = size_t(std::atol(argv[2]));
        gapTicks = uint64_t(std::atol(argv[3])) * 90000;
        argv[3] = argv[0];
        argv += 3;
        argc -= 3;
    }
    if (argc != 5 && argc != 7 && !(argc == 8 && std::strcmp(argv[7], "header") == 0)) {
        std::fprintf(stderr, "usage: %s [--gap PICTURE SECONDS] OUT VIDEO h264|h265 RATE [AUDIO alaw|mulaw|aac [header]]\n", argv[0]);
        return 2;
    }
    const bool h265 = std::strcmp(argv[3], "h265") == 0;
    const int rate = std::atoi(argv[4]);
    const Bytes video = readFile(argv[2]);
    const Bytes audio = argc >= 7 ? readFile(argv[5]) : Bytes();
    const std::string audioKind = argc >= 7 ? argv[6] : "";
    if (video.empty() || rate <= 0 || (argc >= 7 && audio.empty()))
        return 1;

    // Times start where recorders' clocks do, well above zero.
    const uint64_t start = 90000 * 10;
    const std::vector<size_t> units = accessUnits(video, h265);
    const std::vector<AudioUnit> sound = audioUnits(audio, audioKind, start);
    const uint8_t audioType = audioKind == "alaw" ? 0x90 : audioKind == "mulaw" ? 0x91 : audioKind == "aac" ? 0x0f : 0;
    Bytes out;
    if (argc == 8) {
        out = {'I', 'M', 'K', 'H'};
        out.resize(40);
    }
    size_t nextSound = 0;
    for (size_t picture = 0; picture + 1 < units.size(); ++picture) {
        const uint64_t pts = start + picture * 90000 / uint64_t(rate) + (picture >= gapAt ? gapTicks : 0);
        packHeader(out, pts - 3600);
        if (picture % size_t(rate) == 0)
            streamMap(out, h265 ? 0x24 : 0x1b, audioType);
        pes(out, 0xe0, pts, video.data() + units[picture], units[picture + 1] - units[picture]);
        for (; nextSound < sound.size() && sound[nextSound].pts <= pts + 90000 / uint64_t(rate); ++nextSound) {
            packHeader(out, pts - 3600);
            pes(out, 0xc0, sound[nextSound].pts, audio.data() + sound[nextSound].offset, sound[nextSound].size);
        }
    }
    out.insert(out.end(), {0x00, 0x00, 0x01, 0xb9});
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
    return file.good() ? 0 : 1;
}
