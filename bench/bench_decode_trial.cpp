// The component's trial decode of a recording, as the play port makes it at
// Play: prints the rate of each of ROUNDS trials, in pictures a second.
//   bench_decode_trial FILE [ROUNDS]
#include "DecodeTrial.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_decode_trial FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    for (int i = 0; i < rounds; ++i)
        std::printf("%.1f\n", DecodeTrial::picturesPerSecond(argv[1], 0.3, 60, [] { return true; }));
    return 0;
}
