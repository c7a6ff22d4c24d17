// The raw-stream index, measured two ways.
//   bench_index scan ROUNDS FILE...
// times the exact count of a raw H.264 or H.265 file against
// `ffprobe -count_packets`, both with the file in the page cache.
//   bench_index open FILE...
// opens each file through the component's C interface as the playlist
// does, each time with the file's pages evicted from the page cache first:
// the probe port's OpenFile + GetFileTime (time, bytes the calling thread
// read, from /proc/thread-self/io, in all and from the disk), a second
// port opening the same file while the first holds it, a close during the
// background count, the count's own time and how far the first length was
// from it, and an open once the count is kept in the cache.
//   bench_index estimate FILE...
// the first length of each raw stream against its exact count, with the
// bytes the estimate read and the stream's groups of pictures.
//   bench_index dhav ANNEXB COPIES GAP_AT GAP_SECONDS OUT
// writes a recorder's frame-dated export (libavformat's "dhav") of the
// H.264 pictures of ANNEXB (25 a second, a delimiter before each), COPIES
// times over, its dates jumping GAP_SECONDS ahead from picture GAP_AT on.
#include "K5_PlaySDK.h"
#include "RawStreamEstimate.h"
#include "SharedIndex.h"
#include "StreamIndex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The packets ffprobe counts, or -1.
long ffprobeCount(const std::string &path)
{
    const std::string command = "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                "stream=nb_read_packets -of csv=p=0 " + quoted(path);
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long count = -1;
    if (std::fscanf(pipe, "%ld", &count) != 1)
        count = -1;
    pclose(pipe);
    return count;
}

// Reads the file once, so that every round finds it in the page cache.
void warm(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    static char buffer[1 << 20];
    while (std::fread(buffer, 1, sizeof buffer, file) > 0) {
    }
    std::fclose(file);
}

// Drops the file's pages from the page cache, as if read for the first time.
void evict(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

StreamIndex::Codec codecOf(const std::string &name)
{
    return name.find("265") != std::string::npos || name.find("hevc") != std::string::npos ? StreamIndex::Codec::H265
                                                                                           : StreamIndex::Codec::H264;
}

bool rawName(const std::string &name)
{
    const std::string ext = name.substr(name.find_last_of('.') + 1);
    return ext == "264" || ext == "265" || ext == "h264" || ext == "hevc";
}

// Of the calling thread: the background count reads on its own.
struct Io {
    long long rchar = 0;
    long long readBytes = 0;
};

Io io()
{
    Io now;
    FILE *file = std::fopen("/proc/thread-self/io", "r");
    if (!file)
        return now;
    char name[64];
    long long value = 0;
    while (std::fscanf(file, "%63[^:]: %lld\n", name, &value) == 2) {
        if (std::strcmp(name, "rchar") == 0)
            now.rchar = value;
        else if (std::strcmp(name, "read_bytes") == 0)
            now.readBytes = value;
    }
    std::fclose(file);
    return now;
}

struct Measure {
    double seconds = 0;
    double megabytes = 0;     // rchar
    double diskMegabytes = 0; // read_bytes
};

template <typename Action> Measure measure(Action action)
{
    const Io before = io();
    const auto start = Clock::now();
    action();
    Measure m;
    m.seconds = seconds(start);
    const Io after = io();
    m.megabytes = double(after.rchar - before.rchar) / 1e6;
    m.diskMegabytes = double(after.readBytes - before.readBytes) / 1e6;
    return m;
}

int scanMain(int rounds, int count, char **files)
{
    std::printf("%-28s %8s %9s %9s %10s %10s %10s %10s\n", "file", "MB", "pictures", "ffprobe", "index s",
                "index s/GB", "ffprobe s", "ffprobe s/GB");
    for (int i = 0; i < count; ++i) {
        const std::string path = files[i];
        struct stat status;
        if (stat(path.c_str(), &status) != 0)
            continue;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        warm(path);
        std::vector<double> index, probe;
        long pictures = -1, counted = -1;
        for (int round = 0; round < rounds; ++round) {
            StreamIndex stream;
            auto start = Clock::now();
            if (!stream.scan(path, codecOf(name)))
                break;
            index.push_back(seconds(start));
            pictures = long(stream.pictures());
            start = Clock::now();
            counted = ffprobeCount(path);
            probe.push_back(seconds(start));
        }
        const double gigabytes = double(status.st_size) / 1e9;
        std::printf("%-28s %8.1f %9ld %9ld %10.3f %10.3f %10.3f %10.3f\n", name.c_str(), status.st_size / 1e6,
                    pictures, counted, median(index), median(index) / gigabytes, median(probe),
                    median(probe) / gigabytes);
    }
    return 0;
}

int openMain(int count, char **files)
{
    const int probePort = K5_MP4Play_GetFreePort();
    const int playPort = K5_MP4Play_GetFreePort();
    for (int i = 0; i < count; ++i) {
        const std::string path = files[i];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        struct stat status;
        if (stat(path.c_str(), &status) != 0)
            continue;
        std::printf("%s, %.1f MB\n", name.c_str(), status.st_size / 1e6);

        evict(path);
        int length = 0;
        const Measure probe = measure([&] {
            if (K5_MP4Play_OpenFile(probePort, path.c_str()) == 1)
                length = K5_MP4Play_GetFileTime(probePort);
        });
        std::printf("  probe port open + length: %.3f s, %.1f MB read (%.1f MB from disk), length %d s\n",
                    probe.seconds, probe.megabytes, probe.diskMegabytes, length);
        const Measure second = measure([&] { K5_MP4Play_OpenFile(playPort, path.c_str()); });
        std::printf("  second port open, first holding it: %.3f s, %.1f MB read\n", second.seconds, second.megabytes);
        if (!rawName(name)) {
            K5_MP4Play_CloseFile(playPort);
            K5_MP4Play_CloseFile(probePort);
            continue;
        }

        // While the count runs: the last close stops it.
        std::vector<double> closes;
        for (int round = 0; round < 5; ++round) {
            if (round > 0) {
                K5_MP4Play_OpenFile(probePort, path.c_str());
                K5_MP4Play_OpenFile(playPort, path.c_str());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + 200 * round));
            K5_MP4Play_CloseFile(playPort);
            closes.push_back(measure([&] { K5_MP4Play_CloseFile(probePort); }).seconds);
        }
        std::printf("  last close during the count, 5 rounds: median %.3f s, longest %.3f s\n", median(closes),
                    *std::max_element(closes.begin(), closes.end()));

        // The count on its own, from a cold cache, as a port holds it. Its
        // bytes are those the file's pages took in the page cache.
        evict(path);
        const auto start = Clock::now();
        std::shared_ptr<SharedIndex> index = SharedIndex::open(path, codecOf(name));
        if (!index)
            continue;
        const int64_t estimated = index->pictures();
        while (index->building())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double counting = seconds(start);
        const int64_t exact = index->pictures();
        std::printf("  background count: %.1f s, %.0f MB indexed, %lld pictures; first length %lld pictures (%+.3f %%)\n",
                    counting, double(index->indexedBytes()) / 1e6, static_cast<long long>(exact),
                    static_cast<long long>(estimated), 100.0 * double(estimated - exact) / double(exact));
        index.reset();

        evict(path);
        const Measure cached = measure([&] {
            if (K5_MP4Play_OpenFile(probePort, path.c_str()) == 1)
                length = K5_MP4Play_GetFileTime(probePort);
        });
        std::printf("  open again, count kept: %.3f s, %.1f MB read, length %d s\n", cached.seconds, cached.megabytes,
                    length);
        K5_MP4Play_CloseFile(probePort);
    }
    return 0;
}

int estimateMain(int count, char **files)
{
    std::printf("%-34s %8s %7s %9s %9s %9s %8s %8s\n", "file", "MB", "groups", "group MB", "estimate", "count",
                "error", "MB read");
    for (int i = 0; i < count; ++i) {
        const std::string path = files[i];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        RawStreamEstimate estimate;
        bool measured = false;
        const Measure read = measure([&] { measured = estimate.measure(path, codecOf(name)); });
        StreamIndex exact;
        if (!measured || !exact.scan(path, codecOf(name)) || exact.keys().size() < 2) {
            std::printf("%-34s not measured\n", name.c_str());
            continue;
        }
        const double groupBytes = double(exact.keys().back().offset - exact.keys().front().offset)
                                  / double(exact.keys().size() - 1);
        std::printf("%-34s %8.1f %7zu %9.2f %9lld %9lld %+7.2f%% %8.1f\n", name.c_str(), double(exact.bytes()) / 1e6,
                    exact.keys().size(), groupBytes / 1e6, static_cast<long long>(estimate.pictures()),
                    static_cast<long long>(exact.pictures()),
                    100.0 * double(estimate.pictures() - exact.pictures()) / double(exact.pictures()), read.megabytes);
    }
    return 0;
}

void putLittleEndian(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

int dhavMain(const char *annexB, int copies, long gapAt, long gapSeconds, const char *outPath)
{
    FILE *in = std::fopen(annexB, "rb");
    if (!in)
        return 1;
    std::string stream;
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        stream.append(buffer, got);
    std::fclose(in);
    std::vector<size_t> starts;
    const std::string delimiter("\0\0\1\x09", 4);
    for (size_t at = stream.find(delimiter); at != std::string::npos; at = stream.find(delimiter, at + 1))
        starts.push_back(at > 0 && stream[at - 1] == '\0' ? at - 1 : at);
    starts.push_back(stream.size());
    FILE *out = std::fopen(outPath, "wb");
    if (!out || starts.size() < 2)
        return 1;
    long picture = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (size_t i = 0; i + 1 < starts.size(); ++i, ++picture) {
            const std::string unit = stream.substr(starts[i], starts[i + 1] - starts[i]);
            bool key = false;
            for (size_t at = unit.find(std::string("\0\0\1", 3)); at != std::string::npos && at + 3 < unit.size();
                 at = unit.find(std::string("\0\0\1", 3), at + 3))
                key = key || (unit[at + 3] & 0x1f) == 5;
            std::string extension;
            if (key) {
                extension.append("\x82\0\0\0", 4);
                putLittleEndian(extension, 1920, 2);
                putLittleEndian(extension, 1080, 2);
                extension.append("\x81\0\x02\x19", 4); // H.264, 25 a second
            }
            const int64_t milliseconds = int64_t(picture) * 40 + (picture >= gapAt ? int64_t(gapSeconds) * 1000 : 0);
            const time_t wallSecond = time_t(1710511500 + milliseconds / 1000); // 2024-03-15 14:05:00 UTC on
            std::tm wall;
            gmtime_r(&wallSecond, &wall);
            const uint32_t date = uint32_t(wall.tm_sec) | uint32_t(wall.tm_min) << 6 | uint32_t(wall.tm_hour) << 12
                                  | uint32_t(wall.tm_mday) << 17 | uint32_t(wall.tm_mon + 1) << 22
                                  | uint32_t(wall.tm_year - 100) << 26;
            const uint32_t length = uint32_t(24 + extension.size() + unit.size() + 8);
            std::string frame("DHAV", 4);
            frame += char(key ? 0xfd : 0xfc);
            frame.append(3, '\0');
            putLittleEndian(frame, uint32_t(picture), 4);
            putLittleEndian(frame, length, 4);
            putLittleEndian(frame, date, 4);
            putLittleEndian(frame, uint32_t(milliseconds) & 0xffff, 2);
            frame += char(extension.size());
            frame += '\0';
            frame += extension;
            frame += unit;
            frame.append("dhav", 4);
            putLittleEndian(frame, length, 4);
            if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size())
                return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const char *usage =
        "usage: %s scan ROUNDS FILE... | open FILE... | estimate FILE... | dhav ANNEXB COPIES GAP_AT GAP_SECONDS OUT\n";
    if (argc >= 4 && std::strcmp(argv[1], "scan") == 0)
        return scanMain(std::max(1, std::atoi(argv[2])), argc - 3, argv + 3);
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0)
        return openMain(argc - 2, argv + 2);
    if (argc >= 3 && std::strcmp(argv[1], "estimate") == 0)
        return estimateMain(argc - 2, argv + 2);
    if (argc == 7 && std::strcmp(argv[1], "dhav") == 0)
        return dhavMain(argv[2], std::max(1, std::atoi(argv[3])), std::atol(argv[4]), std::atol(argv[5]), argv[6]);
    std::fprintf(stderr, usage, argv[0]);
    return 2;
}
