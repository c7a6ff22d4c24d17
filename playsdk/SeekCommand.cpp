#include "SeekCommand.h"
#include "ColourPolicy.h"
#include "RecorderHeaderStream.h"

#include "PlaybackEngine.h"

#include <algorithm>
#include <cstdio>

std::string SeekCommand::source(const std::string &path, const MediaInfo &info)
{
    return info.addRecorderHeader ? RecorderHeaderStream::url(path) : path;
}

std::string SeekCommand::prepareLoad(PlaybackEngine &engine, const MediaInfo &info)
{
    engine.setVideoFilters("");
    std::string options = "hr-seek-demuxer-offset=" + std::to_string(info.seekPreroll);
    // A raw stream has no timestamps: mpv makes them up at its rate.
    if (info.raw)
        options += ",fps=" + std::to_string(double(info.raw->rateNumerator()) / info.raw->rateDenominator());
    const std::string colour = ColourPolicy::videoFilter(info.colourPrimaries);
    if (!colour.empty())
        options += ",vf=" + colour;
    return options;
}

bool SeekCommand::seek(PlaybackEngine &engine, int64_t milliseconds, const SharedIndex *raw, int colourPrimaries, bool *exact)
{
    if (exact)
        *exact = true;
    // mpv seeks a raw stream by byte only, and counts time again from where
    // it lands: it lands on the key picture, and its filters drop the
    // pictures up to the target and put the key's time back.
    if (raw) {
        const SharedIndex::Place place = raw->locate(milliseconds / 1000.0);
        if (exact)
            *exact = place.exact;
        char filters[128];
        std::snprintf(filters, sizeof filters, "lavfi=[trim=start_frame=%lld,setpts=PTS+%.9f/TB]",
                      static_cast<long long>(place.skip), raw->timeOf(place.keyPicture));
        std::string chain = ColourPolicy::videoFilter(colourPrimaries);
        chain += (chain.empty() ? "" : ",") + std::string(filters);
        // Half a byte in, so that rounding cannot land before the key.
        return engine.setVideoFilters(chain)
               && engine.seekToBytes((double(place.keyOffset) + 0.5) * 100.0 / double(raw->bytes()));
    }
    return engine.seekExactly(milliseconds / 1000.0);
}
