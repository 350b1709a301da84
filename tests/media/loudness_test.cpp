// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/loudness/loudness_meter.h"
#include "media/loudness/loudness_pass.h"
#include "tests/media/media_fixture.h"
#include "tests/support/loudness_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

namespace kestrine::testing {
namespace {

// Each pink noise source lasts this long, both as the written file and as the media length given
// to the plan.
constexpr double kSourceSeconds = 20.0;
constexpr double kSilence = -200.0; // the noise's volume that makes it digital silence
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// Pink noise sources at the given volumes, each kSourceSeconds long, and the
// plan that joins them.
class LoudnessFixture : public MediaFixture {
protected:
    // Writes one file per volume, named noise0, noise1 and so on, with seed i + 1 so no two
    // sources share their noise. A failed write gives an empty path: the expectation fails, yet
    // the item is still planned with that path.
    RenderPlan pinkNoisePlan(const std::vector<double>& volumes, const OutputFormat& format = {})
    {
        std::vector<std::pair<std::string, MediaTime>> items;
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            const std::string path =
                writePinkNoise(folder(), "noise" + std::to_string(i), volumes[i], kSourceSeconds, static_cast<int>(i) + 1);
            EXPECT_FALSE(path.empty());
            items.emplace_back(path, seconds(kSourceSeconds));
        }
        return planOf(items, format);
    }
};

// The parameter is the output's bits per sample, 16 or 24.
class LoudnessMeasureTest : public LoudnessFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LoudnessMeasureTest, EachSourceAndTheJoinMeasureAsFfmpegMeasuresThem)
{
    OutputFormat format;
    format.bitsPerSample = GetParam();
    // The third source, at index 2, is digital silence; the loop below handles it apart from the
    // other three.
    const RenderPlan plan = pinkNoisePlan({-23.0, 0.0, kSilence, -15.0}, format);
    LoudnessMeasurement measurement;
    // Frames counted as measureLoudness reads them; once it returns they must add up to the plan's
    // whole length.
    std::atomic<std::int64_t> framesMeasured{0};
    std::ptrdiff_t failedSource = -1;
    ASSERT_EQ(measureLoudness(plan, measurement, framesMeasured, failedSource, {}, 2), result::kOk);
    ASSERT_EQ(measurement.sources.size(), 4u);
    EXPECT_EQ(framesMeasured.load(), plan.totalFrames);

    // Each source's measure is checked against FFmpeg's measure of that file. The meter's true
    // peak is linear, so it goes through decibelsOf before it is compared in dBTP.
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        SCOPED_TRACE(plan.sources[i].path);
        const MeasuredLoudness outside = ebur128Of(plan.sources[i].path);
        ASSERT_TRUE(outside.ok);
        // Index 2 is the kSilence source, for which FFmpeg's numbers are not compared.
        if (i == 2) {
            // Silence has no loudness and no peak, and keeps both out of the join's.
            EXPECT_EQ(measurement.sources[i].integrated, kMinusInfinity);
            EXPECT_EQ(measurement.sources[i].truePeak, 0.0);
            continue;
        }
        EXPECT_NEAR(measurement.sources[i].integrated, outside.integrated, 0.1);
        EXPECT_NEAR(decibelsOf(measurement.sources[i].truePeak), outside.truePeak, 0.3);
    }
    // The join as one stream: what FFmpeg measures in the plain join, but for
    // the few 400 ms blocks that straddle a join, which FFmpeg measures and
    // meters of one source each cannot.
    ASSERT_EQ(renderToWav(plan, pathOf("plain.wav"), *std::make_unique<RenderProgress>(), {}), result::kOk);
    // The plain render of the join is the one-stream reference. Its loudness tolerance of 0.2 is
    // twice the per-source one, leaving room for the blocks that straddle a join.
    const MeasuredLoudness joined = ebur128Of(pathOf("plain.wav"));
    ASSERT_TRUE(joined.ok);
    EXPECT_NEAR(measurement.join.integrated, joined.integrated, 0.2);
    EXPECT_NEAR(decibelsOf(measurement.join.truePeak), joined.truePeak, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Bits, LoudnessMeasureTest, ::testing::Values(16, 24),
                         [](const auto& bits) { return std::to_string(bits.param) + "bit"; });

// A compressed output cannot be read back to be measured: it is measured first.
TEST_F(LoudnessFixture, StopWhileMeasuringWritesNothingAndLeavesTheOldOutput)
{
    // Two copies of a 120 s tone give the measuring pass enough frames to still be running when
    // the stop comes.
    testmedia::ToneSpec tone;
    tone.seconds = 120.0;
    const std::string source = makeTone("long", testmedia::MediaFormat::WavS16, tone);
    if (skipped())
        GTEST_SKIP() << skipReason();
    const std::string output = pathOf("joined.flac");
    RenderPlan plan = planOf({{source, seconds(tone.seconds)}, {source, seconds(tone.seconds)}}, outputFormatFor(output));
    plan.request.loudness.mode = LoudnessMode::Album;
    // The bytes "old" stand for an earlier output, so the test can check that a stopped render
    // leaves it as it was.
    ASSERT_TRUE(testmedia::writeBytes(output, "old"));

    RenderProgress progress;
    std::stop_source stop;
    std::atomic<bool> ended{false};
    MediaResult rendered = result::kOk;
    // The render runs on its own thread so that this thread can request the stop while measuring
    // is under way.
    std::thread render([&] {
        rendered = renderJoin(plan, output, progress, stop.get_token());
        ended = true;
    });
    // Waits for the first measured frames or for the render's end. The 60 s deadline keeps a
    // render that never starts measuring from stalling the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (progress.framesMeasured.load() == 0 && !ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.request_stop();
    render.join();
    // Album mode with a FLAC output must have chosen to measure before writing.
    ASSERT_TRUE(progress.measuresFirst.load());
    EXPECT_LT(progress.framesMeasured.load(), plan.totalFrames) << "measuring ended before the stop";
    EXPECT_EQ(rendered, result::kStopped);
    EXPECT_EQ(progress.framesComplete.load(), 0);
    EXPECT_EQ(testmedia::readBytes(output), "old");
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
}

struct GainCase {
    const char* name;
    LoudnessMode mode;
    std::vector<Loudness> sources; // truePeak in dBTP here, made linear below
    Loudness join;
    std::vector<double> gains;
};

TEST(LoudnessGainsTest, GainsBringSourcesToTheTargetUnderTheCeiling)
{
    // The cases show a target of -16 LUFS and a ceiling of -1 dBTP. In "track lowered by the
    // ceiling", the full 14 dB would put the -5 dBTP peak at +9, so the gain is 4, which lands the
    // peak at -1. In album mode the join's loudness sets one gain for all: a join at -20 gets +4,
    // and a join peaked at -3 dBTP is held to +2. Silent sources get 0.
    const GainCase cases[] = {
        {"track each to -16", LoudnessMode::Track, {{-30, -20}, {-10, -5}}, {-14, -5}, {14.0, -6.0}},
        {"track lowered by the ceiling", LoudnessMode::Track, {{-30, -5}}, {-30, -5}, {4.0}},
        {"track leaves silence alone", LoudnessMode::Track, {{kMinusInfinity, kMinusInfinity}, {-20, -10}}, {-20, -10}, {0.0, 4.0}},
        {"album moves all by one gain", LoudnessMode::Album, {{-30, -20}, {-10, -5}}, {-20, -12}, {4.0, 4.0}},
        {"album lowered by the join's peak", LoudnessMode::Album, {{-30, -20}, {-18, -3}}, {-20, -3}, {2.0, 2.0}},
        {"album of silence", LoudnessMode::Album, {{kMinusInfinity, kMinusInfinity}}, {kMinusInfinity, kMinusInfinity}, {0.0}},
        {"tags change no sample", LoudnessMode::Tags, {{-30, -20}}, {-30, -20}, {0.0}},
        {"leave changes no sample", LoudnessMode::Leave, {{-30, -20}}, {-30, -20}, {0.0}},
    };
    for (const GainCase& gainCase : cases) {
        SCOPED_TRACE(gainCase.name);
        LoudnessMeasurement measurement;
        for (Loudness source : gainCase.sources) {
            // Peaks are written in dBTP; finite ones become linear, and minus infinity becomes
            // 0.0, the peak a silent source reports.
            source.truePeak = std::isfinite(source.truePeak) ? linearOf(source.truePeak) : 0.0;
            measurement.sources.push_back(source);
        }
        measurement.join = {gainCase.join.integrated,
                            std::isfinite(gainCase.join.truePeak) ? linearOf(gainCase.join.truePeak) : 0.0};
        LoudnessRequest request;
        request.mode = gainCase.mode;
        // One gain per source, in dB.
        const std::vector<double> gains = sourceGainsFor(request, measurement);
        ASSERT_EQ(gains.size(), gainCase.gains.size());
        for (std::size_t i = 0; i < gains.size(); ++i)
            EXPECT_NEAR(gains[i], gainCase.gains[i], 1e-9) << "source " << i;
    }
}

} // namespace
} // namespace kestrine::testing
