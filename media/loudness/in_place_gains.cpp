// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/loudness/in_place_gains.h"

#include "media/loudness/loudness_meter.h"
#include "output/framework/worker_pool.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace kestrine {
namespace {

// Frames read back at a time: few reads, in a buffer that stays in the cache.
constexpr std::int64_t kChunkFrames = std::int64_t{1} << 15;

// Turns the chunks that workers finish in any order into "gained from the
// beginning", which is what the output may claim and keep.
class ChunkPrefix {
public:
    explicit ChunkPrefix(std::size_t chunks) : done_(chunks, false) {}

    void markDone(std::size_t chunk)
    {
        const std::lock_guard lock(mutex_);
        done_[chunk] = true;
        while (first_ < done_.size() && done_[first_])
            ++first_;
    }
    std::size_t chunksDone() const
    {
        const std::lock_guard lock(mutex_);
        return first_;
    }

private:
    std::vector<bool> done_;
    std::size_t first_ = 0;
    mutable std::mutex mutex_;
};

// Reads back the frames of [first, end) that lie in a range with a gain,
// gives them that gain and writes them over.
MediaResult scaleChunk(const RenderPlan& plan, OutputSink& output, const std::vector<GainRange>& ranges,
                       std::int64_t first, std::int64_t end, std::vector<std::uint8_t>& buffer)
{
    const int channels = plan.format.channels;
    auto range = std::upper_bound(ranges.begin(), ranges.end(), first,
                                  [](std::int64_t at, const GainRange& r) { return at < r.endFrame; });
    for (; range != ranges.end() && range->firstFrame < end; ++range) {
        const std::int64_t from = std::max(first, range->firstFrame);
        const std::int64_t to = std::min(end, range->endFrame);
        if (const MediaResult read = output.readFrames(from, buffer.data(), to - from); failed(read))
            return read;
        scaleSamples(buffer.data(), buffer.data(), (to - from) * channels, plan.format.bitsPerSample, range->factor);
        if (const MediaResult written = output.writeFrames(from, buffer.data(), to - from); failed(written))
            return written;
    }
    return result::kOk;
}

} // namespace

MediaResult measureWrittenLoudness(const RenderPlan& plan, OutputSink& output, LoudnessMeasurement& measurement,
                                   std::atomic<std::int64_t>& framesMeasured, std::stop_token stop, int workers)
{
    const auto chunkBytes = static_cast<std::size_t>(kChunkFrames * output.bytesPerFrame());
    std::ptrdiff_t failedSource = -1; // no source is to blame for what the output reads
    const MediaResult measured = measureSources(
        plan,
        [&](std::size_t index, LoudnessMeter& meter, std::stop_token sourceStop) {
            thread_local std::vector<std::uint8_t> chunk;
            chunk.resize(chunkBytes);
            const PlannedSource& source = plan.sources[index];
            for (std::int64_t frame = source.firstFrame; frame < source.endFrame;) {
                if (sourceStop.stop_requested())
                    return result::kStopped;
                const std::int64_t count = std::min(kChunkFrames, source.endFrame - frame);
                if (const MediaResult read = output.readFrames(frame, chunk.data(), count); failed(read))
                    return read;
                if (const MediaResult added = meter.addFrames(chunk.data(), count); failed(added))
                    return added;
                framesMeasured += count;
                frame += count;
            }
            return result::kOk;
        },
        measurement, failedSource, stop, workers);
    if (failed(measured))
        return measured;
    // The silence between sources is measured by no meter, but is part of the way.
    std::int64_t sourceFrames = 0;
    for (const PlannedSource& source : plan.sources)
        sourceFrames += source.endFrame - source.firstFrame;
    framesMeasured += plan.totalFrames - sourceFrames;
    return result::kOk;
}

MediaResult applyGainsInPlace(const RenderPlan& plan, OutputSink& output, const std::vector<double>& gains,
                              std::atomic<std::int64_t>& framesScaled, std::int64_t& scaled, std::stop_token stop,
                              const RenderOptions& options)
{
    const std::vector<GainRange> ranges = gainRangesOf(plan, gains);

    const auto chunks = static_cast<std::size_t>((plan.totalFrames + kChunkFrames - 1) / kChunkFrames);
    ChunkPrefix prefix(chunks);
    const auto framesDoneFromStart = [&] {
        return std::min(static_cast<std::int64_t>(prefix.chunksDone()) * kChunkFrames, plan.totalFrames);
    };
    std::atomic<std::size_t> next{0};
    std::stop_source failStop;
    const std::stop_callback stopLink(stop, [&] { failStop.request_stop(); });
    std::mutex mutex;
    std::optional<MediaResult> failure;
    const auto chunkBytes = static_cast<std::size_t>(kChunkFrames * output.bytesPerFrame());
    // A failed claim is not the join's failure: the next one, or the finish,
    // says whether the disk still takes writes.
    runOnWorkers(
        workerCount(chunks, options.workers),
        [&] {
            std::vector<std::uint8_t> buffer(chunkBytes);
            const std::stop_token workerStop = failStop.get_token();
            for (std::size_t chunk = next++; chunk < chunks && !workerStop.stop_requested(); chunk = next++) {
                const std::int64_t first = static_cast<std::int64_t>(chunk) * kChunkFrames;
                const std::int64_t end = std::min(first + kChunkFrames, plan.totalFrames);
                if (const MediaResult done = scaleChunk(plan, output, ranges, first, end, buffer); failed(done)) {
                    const std::lock_guard lock(mutex);
                    if (!failure)
                        failure = done;
                    failStop.request_stop();
                    return;
                }
                framesScaled += end - first;
                prefix.markDone(chunk);
            }
        },
        options.claimInterval, [&] { output.claim(framesDoneFromStart()); });

    scaled = framesDoneFromStart();
    if (failure)
        return *failure;
    return scaled == plan.totalFrames ? result::kOk : result::kStopped;
}

} // namespace kestrine
