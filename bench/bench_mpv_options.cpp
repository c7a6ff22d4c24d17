// Prints, one per line as mpv's command line takes them, the options the
// component gives every player that bear on decoding, drawing and sound,
// and the colour filter of a recording that names no primaries, so that
// the benchmarks give bare mpv exactly what the component runs. With
// "keys": the decoder's options where the component decodes key pictures
// only.
#include "ColourPolicy.h"
#include "DecodePolicy.h"
#include "MpvEngine.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "keys") == 0) {
        std::printf("--vd-lavc-skipframe=%s\n--vd-lavc-o=%s\n", DecodePolicy::skipFrame(DecodePolicy::Pictures::Keys),
                    DecodePolicy::decoderOptions(DecodePolicy::Pictures::Keys));
        return 0;
    }
    for (const MpvEngine::Option &option : MpvEngine::options(0)) {
        if (!option.session && !option.value.empty())
            std::printf("--%s=%s\n", option.name, option.value.c_str());
    }
    const int unspecified = 2;
    std::printf("--vf=%s\n", ColourPolicy::videoFilter(unspecified).c_str());
    return 0;
}
