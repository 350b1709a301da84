// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/loudness/in_place_gains.h"
#include "media/loudness/loudness_pass.h"
#include "tests/media/media_fixture.h"
#include "tests/support/loudness_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace kestrine::testing {
namespace {

using testmedia::MediaFormat;
using testmedia::ToneSpec;

constexpr double kSilence = -200.0; // the noise's volume that makes it digital silence

// The offset of the first byte where two files differ; -1 when they are the same.
std::ptrdiff_t firstDifference(const std::string& a, const std::string& b)
{
    const std::string left = testmedia::readBytes(a);
    const std::string right = testmedia::readBytes(b);
    const auto [at, _] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    if (at == left.end() && left.size() == right.size())
        return -1;
    return at - left.begin();
}

// Runs a render on a thread of its own and stops it once `when` holds of its
// progress; the render's own end also ends the wait.
MediaResult renderStoppedWhen(const RenderPlan& plan, const std::string& output, RenderProgress& progress,
                              const RenderOptions& options, const std::function<bool()>& when)
{
    std::stop_source stop;
    std::atomic<bool> ended{false};
    MediaResult rendered = result::kOk;
    std::thread render([&] {
        rendered = renderJoin(plan, output, progress, stop.get_token(), options);
        ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!when() && !ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    stop.request_stop();
    render.join();
    return rendered;
}

class LoudnessInPlace : public MediaFixture {
protected:
    // Pink noise at each volume, `seconds` long, as files of `extension`.
    RenderPlan noisePlan(const std::vector<double>& volumes, const OutputFormat& format, double seconds,
                         const std::string& extension = "wav")
    {
        std::vector<std::pair<std::string, MediaTime>> items;
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            const std::string path = writePinkNoise(folder(), "noise" + std::to_string(i), volumes[i], seconds,
                                                    static_cast<int>(i) + 1, extension);
            EXPECT_FALSE(path.empty());
            items.emplace_back(path, MediaFixture::seconds(seconds));
        }
        return planOf(items, format);
    }

    // Two long tones, of which only FLAC's decoder makes frames: the writing
    // takes long enough to be stopped in.
    RenderPlan longTonePlan(const OutputFormat& format)
    {
        ToneSpec tone;
        tone.seconds = 150.0;
        tone.noise = 0.05;
        const std::string first = makeTone("first", MediaFormat::Flac, tone);
        tone.amplitude = 0.2;
        const std::string second = makeTone("second", MediaFormat::Flac, tone);
        return planOf({{first, seconds(tone.seconds)}, {second, seconds(tone.seconds)}}, format);
    }
};

// Leaves `gap` frames of silence before every source after the first, and
// after the last.
void spreadSources(RenderPlan& plan, std::int64_t gap)
{
    std::int64_t shift = 0;
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        if (i > 0)
            shift += gap;
        plan.sources[i].firstFrame += shift;
        plan.sources[i].endFrame += shift;
    }
    plan.totalFrames += shift + gap;
}

struct RoadCase {
    const char* name;
    LoudnessMode mode;
    int bits;
    int channels;
    const char* output; // its extension chooses the container
    std::vector<double> volumes;
    const char* sources = "wav";
    std::int64_t gap = 0; // silence between and after the sources
};

// The join measured in what it wrote, then gained in place, is the very file
// that measuring first and writing with the gains gives: the same figures
// from the same samples, the same rounding.
TEST_F(LoudnessInPlace, GivesTheFileThatMeasuringFirstGives)
{
    const RoadCase cases[] = {
        {"album, 16-bit stereo WAV", LoudnessMode::Album, 16, 2, "wav", {-23.0, -5.0, -32.0}},
        {"track, 24-bit stereo WAV from FLAC", LoudnessMode::Track, 24, 2, "wav", {-30.0, 0.0, -12.0}, "flac"},
        {"track, 16-bit mono AIFF with a silent source", LoudnessMode::Track, 16, 1, "aiff", {-20.0, kSilence, -8.0}},
        {"album, 24-bit mono AIFF", LoudnessMode::Album, 24, 1, "aiff", {-28.0, -12.0}},
        {"track, 24-bit stereo AIFF with silence between", LoudnessMode::Track, 24, 2, "aiff", {-25.0, -3.0}, "wav", 30000},
        {"album of silence", LoudnessMode::Album, 16, 2, "wav", {kSilence, kSilence}},
    };
    int index = 0;
    for (const RoadCase& road : cases) {
        SCOPED_TRACE(road.name);
        const std::string name = "case" + std::to_string(index++);
        OutputFormat format = outputFormatFor(pathOf(name + "." + road.output));
        format.bitsPerSample = road.bits;
        format.channels = road.channels;
        RenderPlan plan = noisePlan(road.volumes, format, 6.0, road.sources);
        spreadSources(plan, road.gap);
        const std::string plainPath = pathOf(name + "-plain." + road.output);
        const std::string inPlacePath = pathOf(name + "-in-place." + road.output);
        const std::string firstPath = pathOf(name + "-first." + road.output);

        RenderProgress plain;
        ASSERT_EQ(renderJoin(plan, plainPath, plain, {}), result::kOk);
        plan.request.loudness.mode = road.mode;
        // Stretches of a second, over two workers, as a long join would be cut.
        RenderOptions options;
        options.workers = 2;
        options.leastStretchSeconds = 1.0;
        RenderProgress inPlace;
        ASSERT_EQ(renderJoin(plan, inPlacePath, inPlace, {}, options), result::kOk);
        EXPECT_TRUE(inPlace.measuresAfter.load());
        EXPECT_FALSE(inPlace.measuresFirst.load());
        options.measureLoudnessFirst = true;
        RenderProgress first;
        ASSERT_EQ(renderJoin(plan, firstPath, first, {}, options), result::kOk);
        EXPECT_TRUE(first.measuresFirst.load());
        EXPECT_FALSE(first.measuresAfter.load());

        EXPECT_EQ(firstDifference(inPlacePath, firstPath), -1);
        const bool silent = std::all_of(road.volumes.begin(), road.volumes.end(), [](double v) { return v == kSilence; });
        // Silence has no gain to give; any other join here has one.
        EXPECT_EQ(firstDifference(inPlacePath, plainPath) == -1, silent);
        EXPECT_FALSE(std::filesystem::exists(inPlacePath + ".part"));
    }
}

// Stopped while the gains are given, the output is a finished file of the
// frames that have theirs from the start, and only of those.
TEST_F(LoudnessInPlace, StopWhileGainingKeepsTheGainedStart)
{
    const OutputFormat format = outputFormatFor(pathOf("joined.wav"));
    RenderPlan plan = longTonePlan(format);
    if (skipped())
        GTEST_SKIP() << skipReason();
    plan.request.loudness.mode = LoudnessMode::Track;
    RenderOptions options;
    options.workers = 1;
    options.claimInterval = std::chrono::milliseconds(1);
    options.measureLoudnessFirst = true;
    RenderProgress whole;
    ASSERT_EQ(renderJoin(plan, pathOf("whole.wav"), whole, {}, options), result::kOk);
    options.measureLoudnessFirst = false;

    RenderProgress progress;
    const std::string output = pathOf("joined.wav");
    const MediaResult rendered =
        renderStoppedWhen(plan, output, progress, options, [&] { return progress.framesScaled.load() > 0; });
    EXPECT_EQ(rendered, result::kStopped);
    ASSERT_LT(progress.framesScaled.load(), plan.totalFrames) << "the gains were all given before the stop";

    const testmedia::WavData stopped = testmedia::readWav(output);
    const testmedia::WavData reference = testmedia::readWav(pathOf("whole.wav"));
    ASSERT_TRUE(stopped.ok) << stopped.message;
    ASSERT_TRUE(reference.ok) << reference.message;
    EXPECT_GT(stopped.frames(), 0);
    EXPECT_LT(stopped.frames(), plan.totalFrames);
    EXPECT_EQ(stopped.headerFrames, stopped.frames());
    ASSERT_LE(stopped.frames(), reference.frames());
    EXPECT_TRUE(std::equal(stopped.samples.begin(), stopped.samples.end(), reference.samples.begin()))
        << "the frames kept are not the gained ones";
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
}

struct StopCase {
    const char* name;
    std::function<bool(const RenderProgress&)> when;
    std::function<bool(const RenderProgress&, std::int64_t total)> inTime; // the stop came in that pass
};

// Stopped before the gains are given, nothing of the join is kept: its
// frames are not yet the sound asked for.
TEST_F(LoudnessInPlace, StopBeforeTheGainsLeavesTheOldOutput)
{
    const StopCase cases[] = {
        {"while writing", [](const RenderProgress& p) { return p.framesComplete.load() > 0; },
         [](const RenderProgress& p, std::int64_t total) {
             return p.framesComplete.load() < total && p.framesMeasured.load() == 0;
         }},
        {"while measuring", [](const RenderProgress& p) { return p.framesMeasured.load() > 0; },
         [](const RenderProgress& p, std::int64_t total) {
             return p.framesMeasured.load() < total && p.framesScaled.load() == 0;
         }},
    };
    const std::string output = pathOf("joined.aiff");
    RenderPlan plan = longTonePlan(outputFormatFor(output));
    if (skipped())
        GTEST_SKIP() << skipReason();
    plan.request.loudness.mode = LoudnessMode::Album;
    RenderOptions options;
    options.workers = 1;
    for (const StopCase& stopCase : cases) {
        SCOPED_TRACE(stopCase.name);
        ASSERT_TRUE(testmedia::writeBytes(output, "old"));
        RenderProgress progress;
        const MediaResult rendered =
            renderStoppedWhen(plan, output, progress, options, [&] { return stopCase.when(progress); });
        EXPECT_TRUE(progress.measuresAfter.load());
        EXPECT_TRUE(stopCase.inTime(progress, plan.totalFrames)) << "the stop came in another pass";
        EXPECT_EQ(rendered, result::kStopped);
        EXPECT_EQ(testmedia::readBytes(output), "old");
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
}

// What the program shows of a join measured in what it wrote: the writing
// half the way, the measure and the gains a quarter each, never back, and
// the whole way at the end, silence between the sources included.
TEST_F(LoudnessInPlace, ProgressGrowsThroughEveryPassToTheWholeJoin)
{
    const OutputFormat format = outputFormatFor(pathOf("joined.wav"));
    RenderPlan plan = longTonePlan(format);
    if (skipped())
        GTEST_SKIP() << skipReason();
    spreadSources(plan, 44100);
    plan.request.loudness.mode = LoudnessMode::Track;
    RenderOptions options;
    options.workers = 1;

    RenderProgress progress;
    std::atomic<bool> ended{false};
    MediaResult rendered = result::kFail;
    std::thread render([&] {
        rendered = renderJoin(plan, pathOf("joined.wav"), progress, {}, options);
        ended = true;
    });
    // Each look reads what bounds it before or after the figure it checks,
    // so that the passes moving on meanwhile cannot make a fault of it.
    std::vector<std::int64_t> seen;
    bool writingOverHalf = false, measuringOverThreeQuarters = false, measuringUnderHalf = false;
    const auto look = [&] {
        const bool measuringBefore = progress.framesMeasured.load() > 0;
        const std::int64_t done = framesDone(progress);
        seen.push_back(done);
        writingOverHalf |= progress.framesMeasured.load() == 0 && done > plan.totalFrames / 2;
        measuringOverThreeQuarters |= progress.framesScaled.load() == 0 && done > plan.totalFrames * 3 / 4;
        measuringUnderHalf |= measuringBefore && done < plan.totalFrames / 2;
    };
    while (!ended) {
        look();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    render.join();
    ASSERT_EQ(rendered, result::kOk);
    look();

    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the progress went back";
    EXPECT_EQ(seen.back(), plan.totalFrames);
    EXPECT_FALSE(writingOverHalf) << "the writing counted for more than half the way";
    EXPECT_FALSE(measuringOverThreeQuarters) << "the measure counted for more than a quarter";
    EXPECT_FALSE(measuringUnderHalf) << "the measure began before half the way";
    EXPECT_GT(seen.size(), 10u);
}

// A file that cannot be decoded ends the join with its code and names it,
// whichever way the loudness is measured, and nothing of the join is kept:
// what came before it has no gain yet.
TEST_F(LoudnessInPlace, ABadSourceEndsTheJoinNamingItAndKeepsNothing)
{
    ToneSpec tone;
    tone.seconds = 2.0;
    const std::string good = makeTone("good", MediaFormat::Flac, tone);
    if (skipped())
        GTEST_SKIP() << skipReason();
    const std::string output = pathOf("joined.wav");
    RenderPlan plan = planOf({{good, seconds(2)}, {pathOf("missing.mp3"), seconds(2)}, {good, seconds(2)}},
                             outputFormatFor(output));
    plan.request.loudness.mode = LoudnessMode::Track;
    for (const bool measureFirst : {false, true}) {
        SCOPED_TRACE(measureFirst ? "measured first" : "measured as written");
        ASSERT_TRUE(testmedia::writeBytes(output, "old"));
        RenderOptions options;
        options.workers = 1;
        options.measureLoudnessFirst = measureFirst;
        RenderProgress progress;
        EXPECT_EQ(renderJoin(plan, output, progress, {}, options), AVERROR(ENOENT));
        EXPECT_EQ(progress.failedSource.load(), 1);
        EXPECT_EQ(testmedia::readBytes(output), "old");
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
}

// A join's frames in memory, of which those from `unreadableFrom` on cannot
// be read back, as when the output's disk fails under them.
class FailingReadSink final : public OutputSink {
public:
    FailingReadSink(std::int64_t frames, std::int64_t unreadableFrom)
        : bytes(static_cast<std::size_t>(frames) * 4), unreadableFrom_(unreadableFrom)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    }
    int bytesPerFrame() const override { return 4; }
    MediaResult writeFrames(std::int64_t frame, const void* data, std::int64_t frames) override
    {
        std::memcpy(bytes.data() + frame * 4, data, static_cast<std::size_t>(frames) * 4);
        return result::kOk;
    }
    MediaResult writeSilence(std::int64_t, std::int64_t, std::stop_token) override { return result::kOk; }
    MediaResult readFrames(std::int64_t frame, void* data, std::int64_t frames) override
    {
        if (frame + frames > unreadableFrom_)
            return result::kOutputReadFailed;
        std::memcpy(data, bytes.data() + frame * 4, static_cast<std::size_t>(frames) * 4);
        return result::kOk;
    }
    MediaResult claim(std::int64_t frames) override
    {
        claimed = std::max(claimed, frames);
        return result::kOk;
    }
    MediaResult finish(std::int64_t) override { return result::kOk; }
    void discard() override {}

    std::vector<std::uint8_t> bytes;
    std::int64_t claimed = 0;

private:
    std::int64_t unreadableFrom_;
};

// A read that fails ends the measure and the gains with its code; the gains
// end having changed no frame they did not finish, and the output claims
// only what has its gain.
TEST(LoudnessInPlaceFailure, AFailedReadEndsEachPassWithItsCode)
{
    RenderPlan plan;
    plan.sources.push_back({"first", 0, 0, 0, 300'000});
    plan.sources.push_back({"second", 0, 0, 300'000, 600'000});
    plan.totalFrames = 600'000;
    const std::int64_t unreadableFrom = 450'000;
    FailingReadSink sink(plan.totalFrames, unreadableFrom);
    const std::vector<std::uint8_t> before = sink.bytes;

    LoudnessMeasurement measurement;
    std::atomic<std::int64_t> framesMeasured{0};
    EXPECT_EQ(measureWrittenLoudness(plan, sink, measurement, framesMeasured, {}, 2), result::kOutputReadFailed);

    RenderOptions options;
    options.workers = 1;
    options.claimInterval = std::chrono::milliseconds(1);
    std::atomic<std::int64_t> framesScaled{0};
    std::int64_t scaled = -1;
    EXPECT_EQ(applyGainsInPlace(plan, sink, {6.0, 6.0}, framesScaled, scaled, {}, options), result::kOutputReadFailed);
    EXPECT_GT(scaled, 0);
    EXPECT_LE(scaled, unreadableFrom);
    EXPECT_LE(sink.claimed, scaled);
    // Twice as loud up to there, so not one frame as it was; untouched from there on.
    for (std::int64_t frame = 0; frame < scaled; frame += 1000)
        EXPECT_NE(std::memcmp(sink.bytes.data() + frame * 4, before.data() + frame * 4, 4), 0) << "frame " << frame;
    EXPECT_TRUE(std::equal(sink.bytes.begin() + unreadableFrom * 4, sink.bytes.end(), before.begin() + unreadableFrom * 4));
}

} // namespace
} // namespace kestrine::testing
