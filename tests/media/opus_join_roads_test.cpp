// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/opus_frame_join.h"
#include "media/copying/opus_join_copier.h"
#include "media/render_job.h"
#include "tests/media/opus_sources.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

// Which Opus joins copy packets, and what a copying join keeps of
// everything else a join writes: chapters, tags, the partial file, a stop.
namespace kestrine::testing {
namespace {

class OpusJoinRoads : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }

    // Files of the chirp ending at `cuts`, each encoded on its own; with
    // the same pre-skip in each, a file whose length is a multiple of
    // 2.5 ms leaves the next on the grid of the output's frames.
    RenderPlan planOf(const std::vector<std::int64_t>& cuts, const std::string& prefix = "part",
                      const OpusSourceSpec& spec = {})
    {
        RenderPlan plan;
        plan.format = OutputFormat{48000, spec.channels, 16, Encoding::Opus};
        std::int64_t at = 0;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            PlannedSource source;
            source.path = pathOf(prefix + std::to_string(i) + ".opus");
            const std::string made = writeOpusChirp(source.path, spec, at, cuts[i]);
            EXPECT_TRUE(made.empty()) << made;
            source.firstFrame = at;
            source.endFrame = cuts[i];
            source.mediaStop = (cuts[i] - at) * 10'000'000 / 48000;
            plan.sources.push_back(source);
            at = cuts[i];
        }
        plan.totalFrames = at;
        return plan;
    }

    // Why `plan` is not copied; empty when it is.
    static std::string reasonAgainst(const RenderPlan& plan)
    {
        std::unique_ptr<OpusFrameJoin> join;
        std::string reason;
        EXPECT_EQ(OpusFrameJoin::plan(plan, join, reason), result::kOk);
        EXPECT_EQ(join == nullptr, !reason.empty());
        return reason;
    }

    // A copy of `plan` whose second source is `name`, made by `made`.
    RenderPlan withSecond(const RenderPlan& plan, const std::string& name, const std::string& made)
    {
        EXPECT_EQ(made, "") << name;
        RenderPlan changed = plan;
        changed.sources[1].path = pathOf(name);
        return changed;
    }

    QTemporaryDir folder_;
};

// Never a guessed pre-skip or end, a packet of another codec or container,
// or a page that fails its checksum: each of these joins is encoded, and says why.
TEST_F(OpusJoinRoads, SourcesThatCannotBeCopiedExactlySendTheJoinToTheEncoder)
{
    const RenderPlan copyable = planOf({60'000, 130'007});
    ASSERT_EQ(reasonAgainst(copyable), "");
    const OpusSourceSpec spec;
    const std::int64_t first = copyable.sources[1].firstFrame;
    const std::int64_t end = copyable.sources[1].endFrame;

    const RenderPlan matroska =
        withSecond(copyable, "part.mka", writeOpusChirp(pathOf("part.mka"), spec, first, end));
    const RenderPlan mp3 = withSecond(copyable, "part.mp3", writeMp3Chirp(pathOf("part.mp3"), {}, first, end));
    const RenderPlan flacInOgg = withSecond(copyable, "flac.ogg",
                                            writeOpusChirp(pathOf("flac.ogg"), spec, first, end, {"-c:a", "flac"}));
    const RenderPlan mono =
        withSecond(copyable, "mono.opus", writeOpusChirp(pathOf("mono.opus"), {48000, 1, 64, "audio"}, first, end));
    // Encoded on its own after a file one sample longer: its packets would
    // play its samples a sample early.
    RenderPlan offGrid = planOf({60'001, 130'007}, "off");
    // A page in the middle with a byte changed.
    std::string bytes = testmedia::readBytes(copyable.sources[1].path);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    const RenderPlan damaged = withSecond(copyable, "damaged.opus",
                                          testmedia::writeBytes(pathOf("damaged.opus"), bytes) ? "" : "not written");
    // Cut off in the middle of a page, without its end of stream.
    const std::string whole = testmedia::readBytes(copyable.sources[1].path);
    const RenderPlan cutShort =
        withSecond(copyable, "cut-short.opus",
                   testmedia::writeBytes(pathOf("cut-short.opus"), whole.substr(0, whole.size() * 2 / 3)) ? ""
                                                                                                           : "not written");
    // The first page's OpusHead given an output gain of +1 dB, its checksum made again.
    std::string gained = testmedia::readBytes(copyable.sources[1].path);
    const std::size_t head = gained.find("OpusHead");
    gained[head + 16] = 0x00;
    gained[head + 17] = 0x01;
    const std::size_t firstPageEnd = head + 19; // the OpusHead of a mono or stereo file ends it
    gained.replace(22, 4, std::string(4, '\0'));
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < firstPageEnd; ++i) {
        crc ^= static_cast<std::uint32_t>(static_cast<std::uint8_t>(gained[i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        gained[22 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
    const RenderPlan otherGain = withSecond(copyable, "gained.opus",
                                            testmedia::writeBytes(pathOf("gained.opus"), gained) ? "" : "not written");
    RenderPlan trimmed = copyable;
    trimmed.sources[1].mediaStart = 10'000;
    RenderPlan longer = copyable;
    longer.sources[1].endFrame = longer.totalFrames = end + 2000;
    // Files shorter than the frames encoded anew around their joins.
    std::vector<std::int64_t> tinyCuts;
    for (std::int64_t at = 1200; at <= 4 * 1200; at += 1200)
        tinyCuts.push_back(at);
    const RenderPlan tiny = planOf(tinyCuts, "tiny");

    struct Case {
        const char* what;
        const RenderPlan& plan;
        std::string reason;
    };
    for (const Case& tested :
         {Case{"Opus in Matroska", matroska, "part.mka is not an Ogg file"},
          Case{"MP3 among Opus", mp3, "part.mp3 is not an Ogg file"},
          Case{"FLAC in Ogg", flacInOgg, "flac.ogg holds no Opus"},
          Case{"mono among stereo", mono, "mono.opus differs from the output in its channels"},
          Case{"off the 2.5 ms grid", offGrid, "off1.opus does not start on the join's grid of 2.5 ms Opus frames"},
          Case{"another output gain", otherGain, "gained.opus has another output gain than the first file"},
          Case{"a damaged page", damaged, "damaged.opus has an Ogg page that fails its checksum"},
          Case{"cut short", cutShort, "cut-short.opus has a damaged Ogg page"},
          Case{"a part of a file", trimmed, "part1.opus is not joined whole, right after the file before it"},
          Case{"longer than stated", longer, "part1.opus plays another length than its last granule position states"},
          Case{"tiny files", tiny, "the join's files are too short to copy"}})
        EXPECT_EQ(reasonAgainst(tested.plan), tested.reason) << tested.what;
}

// A join goes down the copy road from renderJoin, as kestrine-join and the
// window start it; --reencode sends it to the encoder. Both play exactly
// the join's length.
TEST_F(OpusJoinRoads, RenderJoinCopiesUnlessAskedToReencode)
{
    for (const bool reencode : {false, true}) {
        SCOPED_TRACE(reencode ? "reencoded" : "copied");
        RenderPlan plan = planOf({48'000 + 120 * 7, 96'000 + 333});
        plan.request.reencode = reencode;
        RenderProgress progress;
        const std::string output = pathOf(reencode ? "encoded.opus" : "copied.opus");
        ASSERT_EQ(renderJoin(plan, output, progress, {}), result::kOk);
        EXPECT_EQ(progress.road.load(), reencode ? JoinRoad::Encode : JoinRoad::Copy);
        EXPECT_EQ(testmedia::countDecodedFrames(output).frames, plan.totalFrames);
        EXPECT_EQ(opusinfoComplaints(output), "");
    }
}

// A damaged page: the join is made on the encode road, whose decoder deals
// with the damage, and no packet of that page reaches the output unread.
TEST_F(OpusJoinRoads, DamagedSourceIsJoinedOnTheEncodeRoad)
{
    const RenderPlan plan = planOf({60'000, 160'007});
    std::string bytes = testmedia::readBytes(plan.sources[1].path);
    for (std::size_t i = 0; i < 300; ++i)
        bytes[bytes.size() / 2 + i] = static_cast<char>((i * 7919 + 13) >> 3);
    ASSERT_TRUE(testmedia::writeBytes(plan.sources[1].path, bytes));

    RenderProgress progress;
    const std::string output = pathOf("joined.opus");
    const MediaResult joined = renderJoin(plan, output, progress, {});
    EXPECT_EQ(progress.road.load(), JoinRoad::Encode);
    struct stat partial {};
    EXPECT_NE(::stat((output + ".part").c_str(), &partial), 0);
    if (joined == result::kOk) {
        EXPECT_EQ(decodeWithFfmpeg(output).warnings, "");
        EXPECT_EQ(opusinfoComplaints(output), "");
    } else {
        // Or a clear failure, and no output at all.
        EXPECT_NE(::stat(output.c_str(), &partial), 0);
    }
}

TEST_F(OpusJoinRoads, CopiedJoinKeepsChaptersAndTags)
{
    RenderPlan plan = planOf({48'480, 96'960, 150'000});
    plan.withMarkers = true;
    plan.sourceTitles = {"Intro", "Talk", "Outro"};
    plan.tags.fields = {{"album", "Copied Album"}, {"artist", "Someone"}};
    RenderProgress progress;
    const std::string output = pathOf("joined.opus");
    ASSERT_EQ(renderJoin(plan, output, progress, {}), result::kOk);
    ASSERT_EQ(progress.road.load(), JoinRoad::Copy);

    const std::vector<testmedia::Chapter> chapters = testmedia::chaptersOf(output);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].title, "Intro");
    EXPECT_EQ(chapters[1].title, "Talk");
    EXPECT_EQ(chapters[1].ms, 1010);
    EXPECT_EQ(chapters[2].title, "Outro");
    EXPECT_EQ(chapters[2].ms, 2020);
    const Tool probed = runTool("ffprobe", {"-v", "error", "-show_entries", "stream_tags=album,artist", "-of",
                                            "default=noprint_wrappers=1", QString::fromStdString(output)});
    EXPECT_TRUE(probed.out.contains("TAG:ALBUM=Copied Album")) << probed.out.toStdString();
    EXPECT_TRUE(probed.out.contains("TAG:ARTIST=Someone")) << probed.out.toStdString();
    EXPECT_EQ(testmedia::countDecodedFrames(output).frames, plan.totalFrames);
    EXPECT_EQ(decodeWithFfmpeg(output).warnings, "");
    EXPECT_EQ(opusinfoComplaints(output), "");
}

// Stopped midway, the output is a valid Ogg Opus file of the join's
// start, as long as the join says, and no partial file is left beside it.
TEST_F(OpusJoinRoads, StoppedJoinLeavesValidShorterFile)
{
    std::vector<std::int64_t> cuts;
    for (int i = 1; i <= 6; ++i)
        cuts.push_back(i * 60'000);
    const RenderPlan plan = planOf(cuts);
    std::unique_ptr<OpusFrameJoin> join;
    std::string reason;
    ASSERT_EQ(OpusFrameJoin::plan(plan, join, reason), result::kOk);
    ASSERT_TRUE(join) << reason;
    const std::string output = pathOf("joined.opus");
    RenderProgress progress;
    std::stop_source stop;
    std::jthread stopper([&] {
        while (progress.framesComplete.load() < 3 * 60'000 && !stop.stop_requested())
            std::this_thread::yield();
        stop.request_stop();
    });
    const MediaResult ended = writeOpusFrameJoin(plan, *join, output, progress, stop.get_token());
    stop.request_stop();
    ASSERT_EQ(ended, result::kStopped);
    const std::int64_t complete = progress.framesComplete.load();
    EXPECT_GT(complete, 0);
    EXPECT_LT(complete, plan.totalFrames);

    struct stat partial {};
    EXPECT_NE(::stat((output + ".part").c_str(), &partial), 0);
    EXPECT_EQ(testmedia::countDecodedFrames(output).frames, complete);
    EXPECT_EQ(opusinfoComplaints(output), "");
    const Decoded decoded = decodeWithFfmpeg(output);
    EXPECT_EQ(decoded.warnings, "");
    const Decoded first = decodeWithFfmpeg(plan.sources[0].path);
    ASSERT_GE(decoded.samples.size(), first.samples.size());
    for (std::size_t i = 0; i < static_cast<std::size_t>(plan.sources[0].endFrame - 2 * 960) * 2; ++i)
        ASSERT_EQ(decoded.samples[i], first.samples[i]) << "sample " << i / 2;
}

TEST_F(OpusJoinRoads, JoinStoppedBeforeAnySoundLeavesNothing)
{
    const RenderPlan plan = planOf({48'000, 96'000});
    std::unique_ptr<OpusFrameJoin> join;
    std::string reason;
    ASSERT_EQ(OpusFrameJoin::plan(plan, join, reason), result::kOk);
    ASSERT_TRUE(join) << reason;
    const std::string output = pathOf("joined.opus");
    ASSERT_TRUE(testmedia::writeBytes(output, "older file"));
    RenderProgress progress;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(writeOpusFrameJoin(plan, *join, output, progress, stop.get_token()), result::kStopped);
    EXPECT_EQ(testmedia::readBytes(output), "older file");
    struct stat partial {};
    EXPECT_NE(::stat((output + ".part").c_str(), &partial), 0);
}

} // namespace
} // namespace kestrine::testing
