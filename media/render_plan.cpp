// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/render_plan.h"

#include "media/ffmpeg.h"

#include <algorithm>
#include <cctype>

namespace kestrine {

// At 44,100 Hz, half a second of timeline (5,000,000 units at 10^7 a second) falls on frame
// 22,050.
std::int64_t frameAt(MediaTime time, int sampleRate)
{
    // FFmpeg's rescale is exact past 64 bits and rounds half away from zero.
    return av_rescale_rnd(time, sampleRate, kUnitsPerSecond, AV_ROUND_NEAR_INF);
}

std::int64_t framesDone(const RenderProgress& progress)
{
    const std::int64_t complete = progress.framesComplete.load();
    // With a total of 1,000 frames, all written, 500 measured back and none scaled yet: (2,000 +
    // 500 + 0) / 4 = 625.
    if (progress.measuresAfter.load())
        return (2 * complete + progress.framesMeasured.load() + progress.framesScaled.load()) / 4;
    // With all 1,000 frames measured and 200 written: (1,000 + 200) / 2 = 600.
    if (progress.measuresFirst.load())
        return (progress.framesMeasured.load() + complete) / 2;
    return complete;
}

MediaResult countPlanFrames(RenderPlan& plan, std::vector<std::size_t>* kept)
{
    const int rate = plan.format.sampleRate;
    std::vector<PlannedSource> counted;
    std::vector<std::size_t> keptIndices;
    counted.reserve(plan.sources.size());
    // The total starts at the timeline's own length, so silence after the last source stays in the
    // output. The end of every source can lengthen it, even a source that is dropped below.
    std::int64_t total = frameAt(plan.length, rate);
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        PlannedSource& source = plan.sources[i];
        source.firstFrame = frameAt(source.start, rate);
        source.endFrame = frameAt(source.stop, rate);
        // Cleared so that the frames a source must give are counted again from its media times at
        // this rate.
        source.soundFrames = -1;
        total = std::max(total, source.endFrame);
        // A source whose range is empty or reversed is left out, and its index is not kept.
        if (source.endFrame <= source.firstFrame)
            continue;
        // Overlap is checked only against the last source kept, so sources must come in output
        // order; a source that starts exactly where the previous one ends is accepted.
        if (!counted.empty() && source.firstFrame < counted.back().endFrame)
            return result::kInvalidArgument;
        counted.push_back(std::move(source));
        keptIndices.push_back(i);
    }
    // What was learnt of each source stays with it.
    if (plan.sourceTitles.size() == plan.sources.size()) {
        std::vector<std::string> titles;
        for (const std::size_t i : keptIndices)
            titles.push_back(std::move(plan.sourceTitles[i]));
        plan.sourceTitles = std::move(titles);
    }
    if (plan.sourceChapters.size() == plan.sources.size()) {
        std::vector<std::vector<SourceChapter>> chapters;
        for (const std::size_t i : keptIndices)
            chapters.push_back(std::move(plan.sourceChapters[i]));
        plan.sourceChapters = std::move(chapters);
    }
    plan.sources = std::move(counted);
    plan.totalFrames = total;
    if (kept)
        *kept = std::move(keptIndices);
    return result::kOk;
}

OutputFormat outputFormatFor(const std::string& path)
{
    OutputFormat format;
    // Searching for a slash as well keeps a dot in a folder's name from counting: in "take.1/out"
    // the last of the two is the slash, and the default WAV comes back.
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return format;
    std::string extension = path.substr(dot + 1);
    // The cast through unsigned char is there because std::tolower requires it for byte values
    // above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "flac") {
        format.encoding = Encoding::Flac;
    } else if (extension == "mp3") {
        format.encoding = Encoding::Mp3;
    } else if (extension == "opus" || extension == "ogg") {
        format.encoding = Encoding::Opus;
        format.sampleRate = 48000; // the only rate Opus codes at without resampling
    } else if (extension == "m4a") {
        format.encoding = Encoding::M4a;
    } else if (extension == "m4b") {
        format.encoding = Encoding::M4b;
    } else if (extension == "aif" || extension == "aiff") {
        format.encoding = Encoding::Aiff;
    }
    return format;
}

} // namespace kestrine
