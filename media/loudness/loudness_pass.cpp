// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/loudness/loudness_pass.h"

#include "media/loudness/loudness_meter.h"
#include "media/source_renderer.h"
#include "output/framework/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

namespace kestrine {
namespace {

// The plan's source whose range holds `frame`; -1 when none does.
template <typename Ranges>
std::ptrdiff_t rangeHolding(const Ranges& ranges, std::int64_t frame)
{
    // The ranges must be sorted by firstFrame and must not overlap. upper_bound finds the first
    // range that starts after `frame`, so the one before it is the last range starting at or
    // before `frame`. For example, with ranges [0,100) and [200,300), frame 250 gives index 1, and
    // frame 150 gives -1 because 150 is not below 100.
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), frame,
                                        [](std::int64_t at, const auto& range) { return at < range.firstFrame; });
    // `frame` lies before the start of the first range, or there are no ranges.
    if (after == ranges.begin())
        return -1;
    const auto found = std::prev(after);
    return frame < found->endFrame ? found - ranges.begin() : -1;
}

// Takes what the render would write of one source and measures it.
class MeasuringSink final : public OutputSink {
public:
    // bytesPerFrame_ comes from the plan's format. For example, 2 channels at 24 bits gives 6
    // bytes.
    MeasuringSink(const RenderPlan& plan, const PlannedSource& source, LoudnessMeter& meter,
                  std::atomic<std::int64_t>& framesMeasured)
        : source_(source), meter_(meter), framesMeasured_(framesMeasured),
          bytesPerFrame_(plan.format.channels * plan.format.bitsPerSample / 8)
    {
    }

    int bytesPerFrame() const override { return bytesPerFrame_; }
    MediaResult writeFrames(std::int64_t frame, const void* data, std::int64_t frames) override
    {
        // Each write is judged by its first frame only. Writes outside this source's own range are
        // dropped unmeasured, even though they report success.
        if (!holds(frame))
            return result::kOk;
        // The counter is shared by every worker's sink, so it adds atomically.
        framesMeasured_ += frames;
        return meter_.addFrames(data, frames);
    }
    MediaResult writeSilence(std::int64_t frame, std::int64_t frames, std::stop_token) override
    {
        if (!holds(frame))
            return result::kOk;
        framesMeasured_ += frames;
        return meter_.addSilence(frames);
    }
    // Nothing is ever stored, so there is nothing to end or remove.
    MediaResult finish(std::int64_t) override { return result::kOk; }
    void discard() override {}

private:
    bool holds(std::int64_t frame) const { return frame >= source_.firstFrame && frame < source_.endFrame; }

    const PlannedSource& source_;
    LoudnessMeter& meter_;
    std::atomic<std::int64_t>& framesMeasured_;
    int bytesPerFrame_;
};

std::int16_t scaled16(std::int16_t sample, double factor)
{
    // Clamped before it is rounded: the same result, and a loop the compiler can widen.
    return static_cast<std::int16_t>(std::lrint(std::min(std::max(sample * factor, -32768.0), 32767.0)));
}

void scale24(const std::uint8_t* in, std::uint8_t* out, double factor)
{
    // The three little-endian bytes fill the top 24 bits of a 32-bit word. The arithmetic shift
    // right by 8 then sign-extends, so bytes FF FF FF give -1.
    const std::int32_t sample =
        static_cast<std::int32_t>(std::uint32_t(in[0]) << 8 | std::uint32_t(in[1]) << 16 | std::uint32_t(in[2]) << 24) >> 8;
    // The result is held at the signed 24-bit range and written back as the low three bytes of its
    // two's complement, low byte first.
    const auto value = static_cast<std::uint32_t>(std::clamp(std::lrint(sample * factor), -8388608L, 8388607L));
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
}

} // namespace

void scaleSamples(const std::uint8_t* in, std::uint8_t* out, std::int64_t samples, int bitsPerSample, double factor)
{
    const auto count = static_cast<std::size_t>(samples);
    // Any depth other than 16 is taken as packed 24-bit. memcpy reads and writes samples that may
    // not be aligned.
    if (bitsPerSample == 16) {
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t sample;
            std::memcpy(&sample, in + 2 * i, 2);
            const std::int16_t result = scaled16(sample, factor);
            std::memcpy(out + 2 * i, &result, 2);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i)
            scale24(in + 3 * i, out + 3 * i, factor);
    }
}

MediaResult measureSources(const RenderPlan& plan, const SourceFeed& feed, LoudnessMeasurement& measurement,
                           std::ptrdiff_t& failedSource, std::stop_token stop, int workers)
{
    // A meter lives while its source is measured; what the join needs of it
    // afterwards is two numbers and its blocks, merged into the join's. So
    // memory grows with the workers, not with the sources.
    std::vector<Loudness> sources(plan.sources.size());
    GatedBlocks joinBlocks;
    // Each worker claims the next unmeasured source index from this counter, so every source is
    // taken by exactly one worker.
    std::atomic<std::size_t> next{0};
    std::stop_source failStop;
    // The caller's stop is forwarded into failStop. Workers then watch one token that ends on
    // either a cancel or a failure.
    const std::stop_callback stopLink(stop, [&] { failStop.request_stop(); });
    std::mutex mutex;
    std::optional<MediaResult> failure;
    // Only the first failure and its source index are kept. Every failure still requests a stop,
    // so the other workers quit at their next check.
    const auto fail = [&](MediaResult failedWith, std::size_t index) {
        const std::lock_guard lock(mutex);
        if (!failure) {
            failure = failedWith;
            failedSource = static_cast<std::ptrdiff_t>(index);
        }
        failStop.request_stop();
    };
    runOnWorkers(workerCount(plan.sources.size(), workers), [&] {
        const std::stop_token workerStop = failStop.get_token();
        for (std::size_t index = next++; index < plan.sources.size() && !workerStop.stop_requested();
             index = next++) {
            std::unique_ptr<LoudnessMeter> meter;
            if (const MediaResult created = LoudnessMeter::create(plan.format.channels, plan.format.sampleRate,
                                                                  plan.format.bitsPerSample, meter);
                failed(created)) {
                fail(created, index);
                // Only this worker leaves its loop here. The others see the stop at their next
                // index.
                break;
            }
            const MediaResult measured = feed(index, *meter, workerStop);
            // kStopped is not recorded as a failure. It follows a stop that was already asked for,
            // either by the caller or by another source's failure.
            if (failed(measured) && measured != result::kStopped)
                fail(measured, index);
            if (succeeded(measured)) {
                // No lock is needed for sources[index], because only this worker holds that index.
                // joinBlocks is shared, so the merge is locked.
                sources[index] = {meter->integrated(), meter->truePeak()};
                const std::lock_guard lock(mutex);
                joinBlocks.merge(meter->blocks());
            }
        }
    });
    // A recorded failure is reported ahead of kStopped, even when the caller also asked for a
    // stop.
    if (failure)
        return *failure;
    if (stop.stop_requested())
        return result::kStopped;

    measurement.sources = std::move(sources);
    // The join's loudness comes from the merged blocks, not from averaging the per-source values.
    // Its true peak is the largest of the sources' peaks.
    measurement.join = {joinBlocks.integrated(), 0.0};
    for (const Loudness& source : measurement.sources)
        measurement.join.truePeak = std::max(measurement.join.truePeak, source.truePeak);
    return result::kOk;
}

MediaResult measureLoudness(const RenderPlan& plan, LoudnessMeasurement& measurement,
                            std::atomic<std::int64_t>& framesMeasured, std::ptrdiff_t& failedSource,
                            std::stop_token stop, int workers)
{
    return measureSources(
        plan,
        [&](std::size_t index, LoudnessMeter& meter, std::stop_token sourceStop) {
            // Each worker decodes through buffers of its own, kept from one source to the next.
            thread_local RenderBuffers buffers;
            const PlannedSource& source = plan.sources[index];
            MeasuringSink sink(plan, source, meter, framesMeasured);
            // The source goes through the same render path as the real output, so the meter hears
            // the same frames. The progress callback ignores its argument.
            return renderSource(source, plan.format, sink, sourceStop, buffers, [](std::int64_t) {});
        },
        measurement, failedSource, stop, workers);
}

std::vector<double> sourceGainsFor(const LoudnessRequest& request, const LoudnessMeasurement& measurement)
{
    std::vector<double> gains(measurement.sources.size(), 0.0);
    // Lowered where the loudest true peak would pass the ceiling: the sound
    // keeps its shape, where a limiter would reach the target by changing it.
    const auto gainFor = [&](const Loudness& loudness) {
        // Silence measures as -infinity and gets 0 dB rather than an unbounded gain.
        if (!std::isfinite(loudness.integrated))
            return 0.0;
        const double gain = request.target - loudness.integrated;
        // For example, with target -14 and integrated -20 the gain is 6. With a ceiling of -1 and
        // a peak at -3 dB the headroom is only 2, so the gain is 2.
        return std::min(gain, request.truePeakCeiling - decibelsOf(loudness.truePeak));
    };
    switch (request.mode) {
    case LoudnessMode::Leave:
    case LoudnessMode::Tags:
        break;
    case LoudnessMode::Track:
        for (std::size_t i = 0; i < gains.size(); ++i)
            gains[i] = gainFor(measurement.sources[i]);
        break;
    case LoudnessMode::Album:
        // Every source gets the one gain found for the join, so their balance is kept.
        std::fill(gains.begin(), gains.end(), gainFor(measurement.join));
        break;
    }
    return gains;
}

std::vector<GainRange> gainRangesOf(const RenderPlan& plan, const std::vector<double>& gains)
{
    std::vector<GainRange> ranges;
    // Extra entries on either side are ignored. A gain of exactly 0 makes no range, so those
    // frames pass unscaled. The ranges follow the plan's order, and rangeHolding relies on that
    // order.
    for (std::size_t i = 0; i < plan.sources.size() && i < gains.size(); ++i)
        if (gains[i] != 0.0)
            ranges.push_back({plan.sources[i].firstFrame, plan.sources[i].endFrame, linearOf(gains[i])});
    return ranges;
}

GainSink::GainSink(OutputSink& inner, const RenderPlan& plan, const std::vector<double>& gains)
    : inner_(inner), bitsPerSample_(plan.format.bitsPerSample), channels_(plan.format.channels),
      ranges_(gainRangesOf(plan, gains))
{
}

MediaResult GainSink::writeFrames(std::int64_t frame, const void* data, std::int64_t frames)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const int frameBytes = bytesPerFrame();
    // Workers write side by side, each through a buffer of its own, kept
    // from one write to the next.
    thread_local std::vector<std::uint8_t> scaled;
    // The write is cut at range edges, so each piece has a single factor. For example, with a
    // range [100,200), a write of 200 frames at 50 becomes 50 unscaled, 100 scaled and 50
    // unscaled.
    while (frames > 0) {
        const std::ptrdiff_t range = rangeHolding(ranges_, frame);
        // Up to where the next range starts or this one ends.
        std::int64_t count = frames;
        if (range >= 0) {
            count = std::min(count, ranges_[static_cast<std::size_t>(range)].endFrame - frame);
        } else {
            const auto nextRange = std::upper_bound(ranges_.begin(), ranges_.end(), frame,
                                                    [](std::int64_t at, const GainRange& r) { return at < r.firstFrame; });
            // With no later range, the rest of the write passes as one unscaled piece.
            if (nextRange != ranges_.end())
                count = std::min(count, nextRange->firstFrame - frame);
        }
        const void* out = bytes;
        if (range >= 0) {
            const double factor = ranges_[static_cast<std::size_t>(range)].factor;
            scaled.resize(static_cast<std::size_t>(count * frameBytes));
            // A piece holds count × channels samples. For example, 10 stereo frames are 20
            // samples.
            scaleSamples(bytes, scaled.data(), count * channels_, bitsPerSample_, factor);
            out = scaled.data();
        }
        // The loop stops at the first failed inner write. Pieces written before it stay written.
        if (const MediaResult written = inner_.writeFrames(frame, out, count); failed(written))
            return written;
        bytes += count * frameBytes;
        frame += count;
        frames -= count;
    }
    return result::kOk;
}

} // namespace kestrine
