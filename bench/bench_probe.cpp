// Time of the component's OpenFile (its libavformat probe) against a bare
// avformat_open_input + avformat_find_stream_info on the same files.
//   bench_probe [ROUNDS] FILE...
#include "K5_PlaySDK.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the two middle values: of 4 samples, index 2, the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double microseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

bool bareProbe(const char *path)
{
    // A failed open frees the context itself, so the early return leaves nothing to close; after a
    // successful open it is closed whether or not stream info was found.
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, path, nullptr, nullptr) < 0)
        return false;
    const bool ok = avformat_find_stream_info(ctx, nullptr) >= 0;
    avformat_close_input(&ctx);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS FILE...\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    // Zero, negative or non-numeric text still gives one round.
    const int rounds = std::max(1, std::atoi(argv[1]));
    const int port = K5_MP4Play_GetFreePort();
    std::vector<double> component, bare;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 2; i < argc; ++i) {
            auto start = Clock::now();
            // The bare probe runs first, so any cold disk reads of the first round fall on it. A
            // file it cannot probe is skipped before either time is stored, which keeps both lists
            // the same length.
            if (!bareProbe(argv[i]))
                continue;
            bare.push_back(microseconds(start));
            start = Clock::now();
            if (K5_MP4Play_OpenFile(port, argv[i]) != 1) {
                std::fprintf(stderr, "OpenFile failed: %s\n", argv[i]);
                return 1;
            }
            component.push_back(microseconds(start));
        }
    }
    const double c = median(component), b = median(bare);
    std::printf("probes: %zu\n", component.size());
    std::printf("OpenFile median: %.0f us\n", c);
    std::printf("bare libavformat median: %.0f us\n", b);
    // With no file probed both medians are 0, and the ratio prints as 0.00 instead of dividing by
    // zero.
    std::printf("ratio: %.2f\n", b > 0 ? c / b : 0);
    return 0;
}
