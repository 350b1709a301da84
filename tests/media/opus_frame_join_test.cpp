// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/opus_frame_join.h"
#include "media/copying/opus_join_copier.h"
#include "tests/media/join_measures.h"
#include "tests/media/opus_sources.h"
#include "tests/support/open_file_limit.h"
#include "tests/support/test_media.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

// Joins of Ogg Opus files that copy the sources' packets: exact in length
// and place, valid as other programs see them, and made of the sources'
// own packets but for a few around each join.
namespace kestrine::testing {
namespace {

constexpr std::int64_t kFrame = 960;
// Around a join, the frames encoded anew (one before it, three past the
// next file's pre-skip) and the copied frames after them whose decoder
// state still differs from the one in their own file.
constexpr std::int64_t kJoinReachSamples = 8 * kFrame;
// Past that reach, the copied frames decode within this of their source:
// the decoder's memory of the stretch (CELT's energy prediction and
// post-filter) fades, but only within a few hundred milliseconds comes to
// the very same float values.
constexpr float kLargestDifferenceAwayFromJoins = 1e-3f;
constexpr double kLeastJoinSnrDb = 15.0;
constexpr double kLeastCopiedShare = 0.9;

struct PartSpec {
    OpusSourceSpec spec;
    std::int64_t samples; // at 48,000 Hz
};

struct JoinCase {
    const char* name;
    std::vector<PartSpec> parts;
};

void PrintTo(const JoinCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class OpusFrameJoinTable : public ::testing::TestWithParam<JoinCase> {
protected:
    std::string pathOf(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }

    // One Ogg Opus file a part, each the chirp from its place in the join on.
    RenderPlan makeSources(const JoinCase& tested)
    {
        RenderPlan plan;
        plan.format = OutputFormat{48000, tested.parts.front().spec.channels, 16, Encoding::Opus};
        plan.withMarkers = false;
        std::int64_t at = 0;
        for (std::size_t i = 0; i < tested.parts.size(); ++i) {
            const PartSpec& part = tested.parts[i];
            PlannedSource source;
            source.path = pathOf("part" + std::to_string(i) + ".opus");
            const auto inInput = [&](std::int64_t samples) { return samples * part.spec.inputRate / 48000; };
            const std::string made =
                writeOpusChirp(source.path, part.spec, inInput(at), inInput(at) + inInput(part.samples));
            EXPECT_TRUE(made.empty()) << made;
            // The resampler may make a sample more or less of 44.1 kHz sound:
            // that matters to the files whose length places the next.
            const testmedia::DecodedCount count = testmedia::countDecodedFrames(source.path);
            if (i + 1 < tested.parts.size()) {
                EXPECT_EQ(count.frames, part.samples) << source.path << " " << count.message;
            }
            source.firstFrame = at;
            source.endFrame = at + count.frames;
            source.mediaStop = count.frames * 10'000'000 / 48000;
            plan.sources.push_back(source);
            at = source.endFrame;
        }
        plan.totalFrames = at;
        return plan;
    }

    QTemporaryDir folder_;
};

TEST_P(OpusFrameJoinTable, CopiesPacketsAndStaysExact)
{
    const JoinCase& tested = GetParam();
    const RenderPlan plan = makeSources(tested);
    ASSERT_FALSE(HasFailure());
    std::unique_ptr<OpusFrameJoin> join;
    std::string reason;
    ASSERT_EQ(OpusFrameJoin::plan(plan, join, reason), result::kOk);
    ASSERT_TRUE(join) << reason;
    const std::string output = pathOf("joined.opus");
    RenderProgress progress;
    ASSERT_EQ(writeOpusFrameJoin(plan, *join, output, progress, {}), result::kOk);
    EXPECT_EQ(progress.framesComplete.load(), plan.totalFrames);

    // Valid as opusinfo and ffmpeg read it, and exactly the sources' length.
    EXPECT_EQ(opusinfoComplaints(output), "");
    const int channels = plan.format.channels;
    const Decoded joined = decodeWithFfmpeg(output);
    EXPECT_EQ(joined.warnings, "");
    std::vector<float> reference;
    for (const PlannedSource& source : plan.sources) {
        const Decoded part = decodeWithFfmpeg(source.path);
        ASSERT_EQ(part.warnings, "");
        reference.insert(reference.end(), part.samples.begin(), part.samples.end());
    }
    ASSERT_EQ(joined.samples.size(), reference.size());
    ASSERT_EQ(static_cast<std::int64_t>(joined.samples.size()), plan.totalFrames * channels);

    // Away from the joins, the sources' samples.
    std::vector<std::int64_t> joins;
    for (std::size_t i = 0; i + 1 < plan.sources.size(); ++i)
        joins.push_back(plan.sources[i].endFrame);
    float largest = 0.0f;
    std::int64_t exactFrom = 0; // the last sample that differs, from a join
    for (std::int64_t n = 0; n < plan.totalFrames; ++n) {
        std::int64_t fromJoin = -1;
        for (const std::int64_t at : joins)
            if (n >= at - kJoinReachSamples && n < at + kJoinReachSamples)
                fromJoin = 0;
            else if (n >= at && (fromJoin < 0 || n - at < fromJoin))
                fromJoin = n - at;
        for (int c = 0; c < channels; ++c) {
            const auto i = static_cast<std::size_t>(n * channels + c);
            const float difference = std::abs(joined.samples[i] - reference[i]);
            if (difference != 0.0f && fromJoin > 0)
                exactFrom = std::max(exactFrom, fromJoin);
            if (fromJoin != 0)
                largest = std::max(largest, difference);
        }
    }
    EXPECT_LE(largest, kLargestDifferenceAwayFromJoins);
    RecordProperty("largest_difference_away_from_joins", std::to_string(largest));
    RecordProperty("samples_after_a_join_that_differ", std::to_string(exactFrom));

    // At each join: no gap, no overlap, no click.
    for (const std::int64_t at : joins) {
        SCOPED_TRACE("join at sample " + std::to_string(at));
        constexpr int kLags = 60;
        const auto within = [&](std::int64_t n) { return std::clamp<std::int64_t>(n, kLags, plan.totalFrames - kLags); };
        EXPECT_EQ(bestLag(reference, joined.samples, channels, within(at - 2 * kFrame), within(at + 2 * kFrame), kLags),
                  0);
        const double snr =
            snrDb(reference, joined.samples, static_cast<std::size_t>(within(at - kJoinReachSamples) * channels),
                  static_cast<std::size_t>(within(at + kJoinReachSamples) * channels));
        EXPECT_GE(snr, kLeastJoinSnrDb);
        RecordProperty("snr_db_at_" + std::to_string(at), std::to_string(snr));
        // And in every 20 ms of it: a burst of noise as short as a frame is heard.
        double worst = INFINITY;
        for (std::int64_t n = within(at - kJoinReachSamples); n + kFrame <= within(at + kJoinReachSamples); n += kFrame)
            worst = std::min(worst, snrDb(reference, joined.samples, static_cast<std::size_t>(n * channels),
                                          static_cast<std::size_t>((n + kFrame) * channels)));
        EXPECT_GE(worst, kLeastJoinSnrDb);
        RecordProperty("worst_20ms_snr_db_at_" + std::to_string(at), std::to_string(worst));
    }

    // Made of the sources' own packets.
    std::set<std::string> sourcePackets;
    for (const PlannedSource& source : plan.sources)
        for (std::string& packet : opusPacketsOf(source.path))
            sourcePackets.insert(std::move(packet));
    const std::vector<std::string> outputPackets = opusPacketsOf(output);
    std::size_t copied = 0;
    for (const std::string& packet : outputPackets)
        copied += sourcePackets.count(packet);
    EXPECT_GE(static_cast<std::int64_t>(copied), join->copiedPackets());
    RecordProperty("packets_copied", std::to_string(copied) + " of " + std::to_string(outputPackets.size()));
    EXPECT_GE(double(copied) / double(outputPackets.size()), kLeastCopiedShare)
        << copied << " of " << outputPackets.size();
}

constexpr OpusSourceSpec kStereo{48000, 2, 128, "audio"};
constexpr OpusSourceSpec kStereoLowDelay{48000, 2, 96, "lowdelay"};
// Packets of over 1,000 bytes: FFmpeg's muxer fills a page before a second
// is in it, and packets continue from one page onto the next.
constexpr OpusSourceSpec kStereoAt510k{48000, 2, 510, "audio"};
constexpr OpusSourceSpec kMono{48000, 1, 64, "audio"};
constexpr OpusSourceSpec kMonoFrom44100{44100, 1, 64, "audio"};

// A join of more files than the process may hold open at once, written
// while it may open only a few more than it has open.
class OpusFrameJoinOfMany : public OpusFrameJoinTable {};

TEST_F(OpusFrameJoinOfMany, HoldsOnlyTheFilesAtHandOpen)
{
    JoinCase many{"Many", {}};
    for (int i = 0; i < 40; ++i)
        many.parts.push_back({kStereo, 24'000});
    const RenderPlan plan = makeSources(many);
    ASSERT_FALSE(HasFailure());

    const std::string output = pathOf("joined.opus");
    std::unique_ptr<OpusFrameJoin> join;
    std::string reason;
    MediaResult planned = result::kUnexpected;
    MediaResult written = result::kUnexpected;
    RenderProgress progress;
    {
        const OpenFileLimit limit(12);
        ASSERT_TRUE(limit.lowered());
        planned = OpusFrameJoin::plan(plan, join, reason);
        if (planned == result::kOk && join)
            written = writeOpusFrameJoin(plan, *join, output, progress, {});
    }
    ASSERT_EQ(planned, result::kOk);
    ASSERT_TRUE(join) << reason;
    ASSERT_GT(join->copiedPackets(), 0);
    ASSERT_EQ(written, result::kOk);

    EXPECT_EQ(opusinfoComplaints(output), "");
    const Decoded joined = decodeWithFfmpeg(output);
    EXPECT_EQ(joined.warnings, "");
    EXPECT_EQ(static_cast<std::int64_t>(joined.samples.size()), plan.totalFrames * 2);
}

// The packets of a file land on the output's grid of 2.5 ms when its start
// in the join plus the first file's pre-skip minus its own is a multiple
// of 120 samples: the lengths below are chosen so, none of them whole 20 ms frames.
INSTANTIATE_TEST_SUITE_P(
    Streams, OpusFrameJoinTable,
    ::testing::Values(
        JoinCase{"TwoStereo", {{kStereo, 100'080}, {kStereo, 149'921}}},
        JoinCase{"TwoStereoOverPages", {{kStereoAt510k, 100'080}, {kStereoAt510k, 120'011}}},
        // 44.1 kHz sound, lengths of whole 1/300 s so that they are whole samples at both rates.
        JoinCase{"TwoMonoFrom44100", {{kMonoFrom44100, 96'480}, {kMonoFrom44100, 112'000}}},
        // Pre-skips of 312 and 120 samples, one after the other.
        JoinCase{"FourStereoOfTwoPreSkips",
                 {{kStereo, 96'048}, {kStereoLowDelay, 84'072}, {kStereo, 72'048}, {kStereoLowDelay, 100'003}}},
        // A second file shorter than the stretch around its joins is encoded anew whole.
        JoinCase{"FourMonoWithShortSecond",
                 {{kMono, 96'360}, {kMono, 3'000}, {kMonoFrom44100, 72'480}, {kMono, 50'017}}}),
    [](const auto& tested) { return std::string(tested.param.name); });

} // namespace
} // namespace kestrine::testing
