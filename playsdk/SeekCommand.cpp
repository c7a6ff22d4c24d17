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

bool SeekCommand::seek(PlaybackEngine &engine, int64_t milliseconds, const SharedIndex *raw, int colourPrimaries,
                       bool *exact, DecodePolicy::Pictures pictures, bool newDecoder)
{
    if (exact)
        *exact = true;
    if (!raw)
        return engine.seekExactly(milliseconds / 1000.0, newDecoder);
    // mpv seeks a raw stream by byte only, and counts time again from where
    // it lands, one picture's time for each picture decoded: it lands on
    // the key picture, and its filters put the pictures' times back.
    const SharedIndex::Place place = raw->locate(milliseconds / 1000.0);
    if (exact)
        *exact = place.exact;
    std::string filters;
    const double perPicture = raw->timeOf(1);
    const std::vector<int64_t> keys =
        pictures == DecodePolicy::Pictures::Keys ? raw->keysFrom(place.keyPicture, 4096) : std::vector<int64_t>();
    if (keys.size() >= 2 && keys.front() == place.keyPicture) {
        filters = "lavfi=[setpts='(" + keyTimes(keys, perPicture) + ")/TB']";
    } else {
        // Every picture decoded: those up to the target are dropped.
        char text[128];
        std::snprintf(text, sizeof text, "lavfi=[trim=start_frame=%lld,setpts=PTS+%.9f/TB]",
                      static_cast<long long>(place.skip), raw->timeOf(place.keyPicture));
        filters = text;
    }
    std::string chain = ColourPolicy::videoFilter(colourPrimaries);
    chain += (chain.empty() ? "" : ",") + filters;
    // Half a byte in, so that rounding cannot land before the key.
    return engine.setVideoFilters(chain)
           && engine.seekToBytes((double(place.keyOffset) + 0.5) * 100.0 / double(raw->bytes()), newDecoder);
}

std::string SeekCommand::keyTimes(const std::vector<int64_t> &keys, double secondsPerPicture)
{
    // Keys a steady number of pictures apart make one stretch of the
    // expression; a camera's keep one spacing, so a few stretches cover
    // hours.
    constexpr int MostStretches = 32;
    std::string expression;
    int open = 0;
    int64_t n = 0;
    for (size_t i = 0; i < keys.size();) {
        size_t last = i;
        int64_t gap = 0;
        if (i + 1 < keys.size()) {
            gap = keys[i + 1] - keys[i];
            last = i + 1;
            while (last + 1 < keys.size() && keys[last + 1] - keys[last] == gap)
                ++last;
        }
        char stretch[96];
        std::snprintf(stretch, sizeof stretch, "%.9f+(N-%lld)*%.9f", double(keys[i]) * secondsPerPicture,
                      static_cast<long long>(n), double(gap) * secondsPerPicture);
        const int64_t count = int64_t(last - i) + 1;
        if (last + 1 >= keys.size() || open + 1 == MostStretches) {
            expression += stretch;
            break;
        }
        // The stretch ends at its last key, which the next one starts from.
        expression += "if(lt(N," + std::to_string(n + count - 1) + ")," + stretch + ",";
        ++open;
        n += count - 1;
        i = last;
    }
    return expression + std::string(size_t(open), ')');
}
