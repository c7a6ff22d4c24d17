// Time of the raw-stream index built when a raw H.264 or H.265 file is
// opened, against `ffprobe -count_packets` on the same file, both with the
// file in the page cache.
//   bench_index ROUNDS FILE...
#include "StreamIndex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS FILE...\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    std::printf("%-28s %8s %9s %9s %10s %10s %10s %10s\n", "file", "MB", "pictures", "ffprobe", "index s",
                "index s/GB", "ffprobe s", "ffprobe s/GB");
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        struct stat status;
        if (stat(path.c_str(), &status) != 0)
            continue;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const StreamIndex::Codec codec = name.find("265") != std::string::npos || name.find("hevc") != std::string::npos
                                             ? StreamIndex::Codec::H265
                                             : StreamIndex::Codec::H264;
        warm(path);
        std::vector<double> index, probe;
        long pictures = -1, counted = -1;
        for (int round = 0; round < rounds; ++round) {
            StreamIndex stream;
            auto start = Clock::now();
            if (!stream.scan(path, codec))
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
