// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/early_chapters.h"
#include "media/markers.h"
#include "output/framework/output_formats.h"
#include "tests/media/media_fixture.h"
#include "tests/support/encoded_media.h"
#include "tests/support/run_tool.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

namespace kestrine::testing {
namespace {

using testmedia::Chapter;
using testmedia::chaptersOf;
using testmedia::MediaFormat;
using testmedia::playedFrames;
using testmedia::ToneSpec;

// One format under test: the output's extension, the encoding and sample rate outputFormatFor must
// choose for it, and the codec name codecOf must report for the file written.
struct Encoded {
    const char* extension;
    Encoding encoding;
    int sampleRate;
    const char* codec;
};

// Lets gtest print a parameter as its extension alone, so a failure names the format and not the
// struct's bytes.
void PrintTo(const Encoded& encoded, std::ostream* out)
{
    *out << encoded.extension;
}

// Names each instance after its extension, so the tests read as Formats/EncodedJoin.Name/flac and
// so on.
std::string nameOf(const ::testing::TestParamInfo<Encoded>& info)
{
    return info.param.extension;
}

// The five encoded formats, each run through every TEST_P below. Opus is the only one at 48,000
// Hz, and M4A and M4B share the aac codec. WAV and AIFF have no entry.
const Encoded kEncodings[] = {{"flac", Encoding::Flac, 44100, "flac"},
                              {"mp3", Encoding::Mp3, 44100, "mp3"},
                              {"m4a", Encoding::M4a, 44100, "aac"},
                              {"m4b", Encoding::M4b, 44100, "aac"},
                              {"opus", Encoding::Opus, 48000, "opus"}};

// Reads `count` bytes from `at` as one unsigned big-endian number: bytes 00 01 00 with a count of
// 3 give 256. Callers pass 3 for a block length and 8 for a cue sheet offset, both of which fit 64
// bits.
std::uint64_t bigEndian(const std::string& bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// What flacMarkersOf found. `message` is set only when the file does not start with fLaC, and then
// both lists stay empty.
struct FlacMarkers {
    std::vector<std::pair<int, std::uint64_t>> tracks; // number, sample offset; the lead-out too
    std::vector<std::string> comments;
    std::string message;
};

// The cue sheet and the comments of a FLAC file, read from its blocks.
FlacMarkers flacMarkersOf(const std::string& path)
{
    // Walks FLAC's metadata blocks. Each has a 4-byte header: the top bit of its first byte marks
    // the last block, the low seven bits give its type, and the next three bytes give the body's
    // length.
    FlacMarkers found;
    const std::string bytes = testmedia::readBytes(path);
    if (bytes.compare(0, 4, "fLaC") != 0) {
        found.message = "not a FLAC file";
        return found;
    }
    // Stops at the block flagged last, or when fewer than 4 bytes remain for a header.
    for (std::size_t at = 4; at + 4 <= bytes.size();) {
        const int type = static_cast<std::uint8_t>(bytes[at]) & 0x7f;
        const bool last = (static_cast<std::uint8_t>(bytes[at]) & 0x80) != 0;
        const std::size_t length = bigEndian(bytes, at + 1, 3);
        const std::size_t body = at + 4;
        // Type 5 is FLAC's cue sheet block.
        if (type == 5) {
            // A track's entry starts after the 128-byte catalog number, the 8-byte lead-in count,
            // 259 bytes of flag and reserved space, and the 1-byte track count at body + 395.
            std::size_t track = body + 128 + 8 + 259 + 1;
            for (std::size_t count = static_cast<std::uint8_t>(bytes[body + 395]); count > 0;
                 --count) {
                // Each track's entry holds an 8-byte sample offset at its start and its 1-byte
                // track number right after it.
                found.tracks.emplace_back(static_cast<std::uint8_t>(bytes[track + 8]),
                                          bigEndian(bytes, track, 8));
                const std::size_t points = static_cast<std::uint8_t>(bytes[track + 35]);
                // A track's fixed part is 36 bytes, with its index point count in the last of
                // them. Each index point adds 12 bytes, so a track with one point takes 48 bytes.
                track += 36 + 12 * points;
            }
        } else if (type == 4) {
            // Reads four bytes little-endian by shifting in the highest byte first: bytes 05 00 00
            // 00 give 5.
            const auto little = [&](std::size_t from) {
                std::uint32_t value = 0;
                for (int i = 3; i >= 0; --i)
                    value = value << 8 |
                            static_cast<std::uint8_t>(bytes[from + static_cast<std::size_t>(i)]);
                return value;
            };
            // Skips the vendor string, which is a 4-byte length and then that many bytes, to reach
            // the comment count.
            std::size_t from = body + 4 + little(body);
            const std::uint32_t count = little(from);
            from += 4;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t size = little(from);
                found.comments.push_back(bytes.substr(from + 4, size));
                from += 4 + size;
            }
        }
        // Each block is skipped by its stated length, whether its type was read or not.
        at = body + length;
        if (last)
            break;
    }
    return found;
}

// Runs each test once per entry of kEncodings.
class EncodedJoin : public MediaFixture, public ::testing::WithParamInterface<Encoded> {
protected:
    // Takes the format from the output name, as a join does. Each test that calls this therefore
    // also checks outputFormatFor against the table.
    OutputFormat format() const
    {
        OutputFormat chosen = outputFormatFor(pathOf(std::string("join.") + GetParam().extension));
        EXPECT_EQ(chosen.encoding, GetParam().encoding);
        EXPECT_EQ(chosen.sampleRate, GetParam().sampleRate);
        return chosen;
    }

    // Half an hour of a 30 s tone at the output's rate in sixty sources, for
    // joins that are stopped 40 seconds in: FLAC encodes it fast enough that
    // a shorter join may end before a test on a loaded machine gets to stop it.
    void planLongTones(RenderPlan& plan)
    {
        ToneSpec tone;
        tone.seconds = 30;
        tone.sampleRate = GetParam().sampleRate;
        const std::string path = makeTone("long", MediaFormat::WavS16, tone);
        // An ASSERT can only end a void function. The callers wrap this call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops with it.
        ASSERT_FALSE(path.empty());
        MediaTime length = 0;
        ASSERT_EQ(measureDuration(path, length), result::kOk);
        // Sixty entries of the same file: 60 × 30 s gives 1,800 s, far past the 40 s at which the
        // tests stop the join.
        plan = planOf(std::vector<std::pair<std::string, MediaTime>>(60, {path, length}), format());
    }

    // Always two workers. When the caller passes no progress, a local one receives it, and a
    // default stop token never asks for a stop.
    MediaResult renderTo(const RenderPlan& plan, const std::string& output,
                         std::stop_token stop = {}, RenderProgress* progress = nullptr)
    {
        RenderProgress own;
        RenderOptions options;
        options.workers = 2;
        return renderJoin(plan, output, progress ? *progress : own, stop, options);
    }

    // The reference decoder of the format accepts the file, where there is one.
    static void expectOthersAccept(const std::string& output)
    {
        if (GetParam().encoding == Encoding::Flac) {
            EXPECT_EQ(testmedia::flacTestFailure(output), "");
        }
        if (GetParam().encoding == Encoding::Mp3) {
            const Tool checked = runTool("mp3val", {QString::fromStdString(output)});
            // An ASSERT rather than a skip, so a machine without mp3val fails the MP3 runs rather
            // than passing them unchecked.
            ASSERT_EQ(checked.exitCode, 0) << "mp3val (Debian package mp3val) could not run";
            EXPECT_FALSE(checked.out.contains("WARNING") || checked.out.contains("ERROR"))
                << checked.out.toStdString();
        }
    }
};

// A wav, an mp3, an ogg and an m4a source at three rates: the output holds
// exactly their lengths, and a marker at the first sample of each.
TEST_P(EncodedJoin, DecodesToTheJoinsLengthWithAMarkerAtEverySource)
{
    struct Source {
        const char* name;
        MediaFormat format;
        double seconds;
        int sampleRate;
        int channels;
    };
    // Lengths off the millisecond grid, so that a length or a marker kept
    // only to the millisecond shows.
    const Source sources[] = {{"first", MediaFormat::WavS16, 1.0213, 44100, 2},
                              {"second", MediaFormat::Mp3, 0.7071, 48000, 1},
                              {"third", MediaFormat::Ogg, 0.9137, 22050, 2},
                              {"fourth", MediaFormat::M4a, 1.1119, 44100, 2}};
    std::vector<std::pair<std::string, MediaTime>> items;
    for (const Source& source : sources) {
        ToneSpec tone;
        tone.seconds = source.seconds;
        tone.sampleRate = source.sampleRate;
        tone.channels = source.channels;
        const std::string path = makeTone(source.name, source.format, tone);
        if (skipped())
            GTEST_SKIP() << skipReason();
        MediaTime length = 0;
        ASSERT_EQ(measureDuration(path, length), result::kOk) << path;
        items.emplace_back(path, length);
    }
    const RenderPlan plan = planOf(items, format());
    const std::string output = pathOf(std::string("join.") + GetParam().extension);
    const MediaResult rendered = renderTo(plan, output);
    // An FFmpeg built without this format's encoder skips the test rather than failing it.
    if (rendered == result::kNoEncoder)
        GTEST_SKIP() << "this FFmpeg has no encoder for " << GetParam().extension;
    ASSERT_EQ(rendered, result::kOk);
    ASSERT_EQ(testmedia::codecOf(output), GetParam().codec);

    // Exactly the join's frames, neither the encoder's padding nor a rounded length.
    EXPECT_EQ(playedFrames(output, GetParam().encoding), plan.totalFrames);
    expectOthersAccept(output);
    const std::vector<Marker> markers = markersOf(plan);
    ASSERT_EQ(markers.size(), 4u);
    if (GetParam().encoding == Encoding::Flac) {
        const FlacMarkers found = flacMarkersOf(output);
        ASSERT_TRUE(found.message.empty()) << found.message;
        // The cue sheet holds one track per marker, numbered from 1, plus the lead-out.
        ASSERT_EQ(found.tracks.size(), markers.size() + 1);
        for (std::size_t i = 0; i < markers.size(); ++i) {
            EXPECT_EQ(found.tracks[i].first, static_cast<int>(i) + 1);
            EXPECT_EQ(found.tracks[i].second, static_cast<std::uint64_t>(markers[i].frame))
                << "track " << i + 1;
        }
        // The lead-out is track 255 and sits at the join's last frame.
        EXPECT_EQ(found.tracks.back().first, 255);
        EXPECT_EQ(found.tracks.back().second, static_cast<std::uint64_t>(plan.totalFrames));
        // Chapter comments number from 001, so the second source's name is under CHAPTER002NAME.
        EXPECT_NE(
            std::find(found.comments.begin(), found.comments.end(), "CHAPTER002NAME=second"),
            found.comments.end());
    }
    const std::vector<Chapter> chapters = chaptersOf(output);
    ASSERT_EQ(chapters.size(), markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) {
        // Chapter times are in milliseconds, rounded to the nearest. Frame 45,039 at 44,100 Hz is
        // 1,021.29 ms, which gives 1,021.
        EXPECT_EQ(chapters[i].ms,
                  av_rescale_rnd(markers[i].frame, 1000, plan.format.sampleRate, AV_ROUND_NEAR_INF))
            << "chapter " << i;
        EXPECT_EQ(chapters[i].title, markers[i].label);
    }
}

// A tone cut into three pieces at odd frames and joined back is the tone:
// no click, no shift, at each join, through the encoder and back.
TEST_P(EncodedJoin, SplitSineJoinsBackWithoutGapOrClick)
{
    const int rate = GetParam().sampleRate;
    const double frequency = 441.0;
    const double amplitude = 0.5;
    // Odd lengths, so the joins fall off any block size. At 44,100 Hz the pieces are 23,287,
    // 15,011 and 44,100 frames, which puts the joins at frames 23,287 and 38,298.
    const std::int64_t lengths[] = {rate / 2 + 1237, rate / 3 + 311, rate};
    RenderPlan plan;
    plan.format = format();
    std::int64_t at = 0;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        ToneSpec tone;
        tone.frequency = frequency;
        tone.amplitude = amplitude;
        tone.sampleRate = rate;
        tone.frames = lengths[i];
        // Each piece starts at the tone's phase for its first frame, so the joined pieces are one
        // unbroken sine.
        tone.firstSample = at;
        const std::string path = makeTone("piece" + std::to_string(i), MediaFormat::WavS16, tone);
        ASSERT_FALSE(path.empty());
        PlannedSource source;
        source.path = path;
        source.firstFrame = at;
        at += lengths[i];
        source.endFrame = at;
        plan.sources.push_back(source);
    }
    plan.totalFrames = at;
    const std::string output = pathOf(std::string("join.") + GetParam().extension);
    const MediaResult rendered = renderTo(plan, output);
    if (rendered == result::kNoEncoder)
        GTEST_SKIP() << "this FFmpeg has no encoder for " << GetParam().extension;
    ASSERT_EQ(rendered, result::kOk);
    ASSERT_EQ(testmedia::codecOf(output), GetParam().codec);
    expectOthersAccept(output);
    // Resampled to the output's rate in stereo, so Opus and the other formats are measured the
    // same way. The lambda below reads the left channel only.
    const testmedia::ResampledSound sound = testmedia::resampleWithFfmpeg(output, rate, 2);
    ASSERT_TRUE(sound.ok) << sound.message;
    ASSERT_GE(sound.frames(2), plan.totalFrames);

    ToneSpec ideal;
    ideal.frequency = frequency;
    ideal.amplitude = amplitude;
    ideal.sampleRate = rate;
    const auto sample = [&](std::int64_t n) {
        return sound.samples[static_cast<std::size_t>(n * 2)];
    };
    // The largest change a sine can make in one sample, scaled to 16 bits. At 441 Hz and 44,100 Hz
    // with amplitude 0.5 that is 2π × 0.01 × 0.5 × 32767 ≈ 1,029.
    const double idealStep = 2 * std::numbers::pi * frequency / rate * amplitude * 32767;
    // 30 ms on each side of a join: 1,323 frames at 44,100 Hz, or 1,440 at 48,000 Hz.
    const std::int64_t window = rate * 30 / 1000;
    for (std::size_t join = 1; join < plan.sources.size(); ++join) {
        const std::int64_t first = plan.sources[join].firstFrame;
        int largestStep = 0;
        for (std::int64_t n = first - window; n < first + window; ++n)
            largestStep = std::max(largestStep, std::abs(sample(n) - sample(n - 1)));
        int bestShift = 0;
        double bestRms = 1e9;
        // Fits the ideal tone at shifts of up to four frames either way. Only an unshifted fit
        // counts, so a join that drops or repeats frames shows as a best shift other than 0.
        for (int shift = -4; shift <= 4; ++shift) {
            double squaredError = 0;
            for (std::int64_t n = first - window; n < first + window; ++n) {
                const double error = sample(n) - testmedia::toneValue(ideal, n + shift) * 32767;
                squaredError += error * error;
            }
            // The RMS error as a fraction of the amplitude: 0.02 means 2%.
            const double rms =
                std::sqrt(squaredError / static_cast<double>(2 * window)) / (amplitude * 32767);
            if (rms < bestRms) {
                bestRms = rms;
                bestShift = shift;
            }
        }
        // The 25% over the ideal step leaves room for the codec's error, but a gap or a jump at
        // the join goes past it.
        EXPECT_LE(largestStep, idealStep * 1.25) << "click at the join before piece " << join;
        EXPECT_EQ(bestShift, 0) << "the sound around join " << join << " is shifted";
        EXPECT_LT(bestRms, 0.02) << "the sound around join " << join << " is not the tone";
        std::cout << GetParam().extension << " join " << join << ": largest step " << largestStep
                  << " (ideal " << std::lround(idealStep) << "), RMS difference " << bestRms * 100
                  << "% of amplitude\n";
    }
}

// Stopped midway, the output is a finished file of what was complete, and
// it decodes to exactly that.
TEST_P(EncodedJoin, StopLeavesAFinishedFileOfWhatWasWritten)
{
    RenderPlan plan;
    ASSERT_NO_FATAL_FAILURE(planLongTones(plan));
    const std::string output = pathOf(std::string("join.") + GetParam().extension);

    RenderProgress progress;
    std::stop_source stop;
    MediaResult rendered = result::kOk;
    std::atomic<bool> ended{false};
    // Renders on its own thread so that this one can watch the progress and ask for the stop.
    // `ended` also frees the wait when the join returns before 40 s.
    std::jthread renderer([&] {
        rendered = renderTo(plan, output, stop.get_token(), &progress);
        ended.store(true);
    });
    // Stopped 40 seconds in, or at once if it ends sooner (no encoder).
    waitForProgress(progress, ended, 40 * std::int64_t{GetParam().sampleRate});
    stop.request_stop();
    renderer.join();
    if (rendered == result::kNoEncoder)
        GTEST_SKIP() << "this FFmpeg has no encoder for " << GetParam().extension;
    // When the stop came in time, the join reports kStopped even though it left a finished file.
    ASSERT_EQ(rendered, result::kStopped);
    ASSERT_EQ(testmedia::codecOf(output), GetParam().codec);
    const std::int64_t complete = progress.framesComplete.load();
    EXPECT_GT(complete, 0);
    EXPECT_LT(complete, plan.totalFrames);
    // The file plays exactly the frames the progress counted as complete, not the frames of the
    // whole plan.
    EXPECT_EQ(playedFrames(output, GetParam().encoding), complete);
    expectOthersAccept(output);
    // Only the sources reached keep a marker, and no chapter runs past the sound.
    const std::size_t reached = static_cast<std::size_t>(
        std::count_if(plan.sources.begin(), plan.sources.end(),
                      [&](const PlannedSource& source) { return source.firstFrame < complete; }));
    const std::vector<Chapter> chapters = chaptersOf(output);
    EXPECT_EQ(chapters.size(), reached);
    // Ogg's chapter comments give no end; libavformat guesses one from the
    // stream's length before its pre-skip.
    const std::int64_t soundMs = av_rescale(complete, 1000, GetParam().sampleRate);
    if (GetParam().encoding != Encoding::Opus) {
        for (const Chapter& chapter : chapters)
            EXPECT_LE(chapter.endMs, soundMs + 1) << chapter.title << " runs past the sound";
    }
    if (GetParam().encoding == Encoding::Flac) {
        const auto found = flacMarkersOf(output);
        ASSERT_EQ(found.tracks.size(), reached + 1);
        // The cue sheet's lead-out moves to the shorter sound.
        EXPECT_EQ(found.tracks.back().second, static_cast<std::uint64_t>(complete));
    }
    struct stat status {};
    EXPECT_NE(::stat((output + ".part").c_str(), &status), 0) << "the partial file is left";
}

// While the join runs, its partial file is what a kill leaves: it names no
// source, not even the one being written, as a chapter; the markers go in
// when the join ends.
TEST_P(EncodedJoin, APartialFileNamesNoSourceAsAChapter)
{
    // About a quarter MiB of written sound, enough for the partial file to hold more than its
    // headers.
    constexpr off_t kSomeSoundBytes = 256 * 1024;
    RenderPlan plan;
    ASSERT_NO_FATAL_FAILURE(planLongTones(plan));
    const std::string output = pathOf(std::string("join.") + GetParam().extension);
    const std::string partial = output + ".part";

    RenderProgress progress;
    std::stop_source stop;
    // Atomic, since the render thread writes it while this one may read it.
    std::atomic<MediaResult> rendered = result::kOk;
    std::atomic<bool> ended = false;
    std::jthread renderer([&] {
        rendered = renderTo(plan, output, stop.get_token(), &progress);
        ended = true;
    });
    // 40 seconds in, and with sound in the partial file: encoders that work
    // on stretches at once write the file some seconds behind the progress.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto partialBytes = [&partial] {
        struct stat status {};
        return ::stat(partial.c_str(), &status) == 0 ? status.st_size : 0;
    };
    // Polls every millisecond until both the frames and the bytes are there. It gives up early if
    // the join ends, and after 60 s in any case.
    while ((progress.framesComplete.load() < 40 * GetParam().sampleRate || partialBytes() < kSomeSoundBytes) &&
           !ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // What the file held when it was seen: read to its end, a file growing
    // as fast as a FLAC encoder writes may be chased until the join ends.
    const std::string written = testmedia::readBytes(partial, static_cast<std::size_t>(partialBytes()));
    // Taken before the stop. A join that had already ended would leave no partial file to have
    // been looked at, and the check below fails then.
    const bool running = !ended;
    stop.request_stop();
    renderer.join();
    if (rendered == result::kNoEncoder)
        GTEST_SKIP() << "this FFmpeg has no encoder for " << GetParam().extension;
    ASSERT_TRUE(running) << "the join ended before its partial file could be looked at";
    ASSERT_FALSE(written.empty());
    // Once the join is stopped, its .part file goes, so the bytes seen are kept under a name of
    // their own for the readers below.
    std::ofstream(pathOf("copy.part"), std::ios::binary) << written;
    const std::string copy = pathOf("copy.part");
    switch (GetParam().encoding) {
    case Encoding::Flac: {
        const FlacMarkers found = flacMarkersOf(copy);
        ASSERT_TRUE(found.message.empty()) << found.message;
        EXPECT_TRUE(found.tracks.empty()) << found.tracks.size() << " cue sheet tracks";
        for (const std::string& comment : found.comments)
            EXPECT_NE(comment.substr(0, 7), "CHAPTER") << comment;
        break;
    }
    case Encoding::Mp3:
    case Encoding::Opus:
        EXPECT_TRUE(chaptersOf(copy).empty()) << chaptersOf(copy).size() << " chapters";
        break;
    case Encoding::M4a:
    case Encoding::M4b:
        // No index yet: no reader takes it for a file, let alone its chapters.
        EXPECT_EQ(written.find("moov"), std::string::npos);
        EXPECT_EQ(written.find("chpl"), std::string::npos);
        break;
    // Neither encoding is in kEncodings, so this case is never reached here.
    case Encoding::Wav:
    case Encoding::Aiff:
        break;
    }
}

// Stopped before anything was written, the old output stays as it was.
TEST_P(EncodedJoin, AJoinThatWritesNothingLeavesTheOldOutputAlone)
{
    const std::string path = makeTone("tone", MediaFormat::WavS16, ToneSpec{});
    ASSERT_FALSE(path.empty());
    // One source, with the length given to planOf as it stands.
    const RenderPlan plan = planOf({{path, 10'000'000}}, format());
    const std::string output = pathOf(std::string("join.") + GetParam().extension);
    // The old output, which must survive byte for byte.
    std::ofstream(output) << "the old join";
    std::stop_source stop;
    // The stop is asked for before the join starts, so nothing is written.
    stop.request_stop();
    EXPECT_EQ(renderTo(plan, output, stop.get_token()), result::kStopped);
    EXPECT_EQ(testmedia::readBytes(output), "the old join");
    struct stat status {};
    EXPECT_NE(::stat((output + ".part").c_str(), &status), 0) << "the partial file is left";
}

// A name that is not UTF-8 (Latin-1 here, as older systems wrote them)
// comes out as valid UTF-8, with what cannot be decoded replaced, in every
// container whose text must be UTF-8.
TEST_P(EncodedJoin, ANameThatIsNotUtf8BecomesValidUtf8)
{
    const std::string tone = makeTone("tone", MediaFormat::WavS16, ToneSpec{});
    ASSERT_FALSE(tone.empty());
    // Three bytes that are not UTF-8 (e9 and ff on their own) and one valid sequence (c3 a9).
    const std::string named = pathOf("caf\xe9 \xff \xc3\xa9.wav");
    // A hard link gives the same tone a second, undecodable name without copying it.
    ASSERT_EQ(::link(tone.c_str(), named.c_str()), 0);
    MediaTime length = 0;
    ASSERT_EQ(measureDuration(named, length), result::kOk);
    const RenderPlan plan = planOf({{tone, length}, {named, length}}, format());
    const std::string output = pathOf(std::string("join.") + GetParam().extension);
    const MediaResult rendered = renderTo(plan, output);
    if (rendered == result::kNoEncoder)
        GTEST_SKIP() << "this FFmpeg has no encoder for " << GetParam().extension;
    ASSERT_EQ(rendered, result::kOk);

    // Each undecodable byte becomes U+FFFD (ef bf bd), while the valid é passes through unchanged.
    const std::string expected = "caf\xef\xbf\xbd \xef\xbf\xbd \xc3\xa9";
    const std::vector<Chapter> chapters = chaptersOf(output);
    ASSERT_EQ(chapters.size(), 2u);
    // The second chapter, whose source is the undecodable name.
    EXPECT_EQ(chapters[1].title, expected);
    if (GetParam().encoding == Encoding::Flac) {
        const std::vector<std::string> comments = flacMarkersOf(output).comments;
        EXPECT_THAT(comments, ::testing::Contains("CHAPTER002NAME=" + expected));
        expectOthersAccept(output);
    }
}

// At the list's limit of 1,000 sources every reader sees each chapter once,
// under its own name. Chapter comments (FLAC, Opus) number three digits: they
// name the first 999 sources and leave the last out.
TEST_P(EncodedJoin, AThousandSourcesGiveEachChapterOnceUnderItsName)
{
    ToneSpec tone;
    // 480 frames per source, so 1,000 sources stay short to encode: 10 ms each at 48,000 Hz.
    tone.frames = 480;
    tone.sampleRate = GetParam().sampleRate;
    const std::string path = makeTone("tone", MediaFormat::WavS16, tone);
    ASSERT_FALSE(path.empty());
    MediaTime length = 0;
    ASSERT_EQ(measureDuration(path, length), result::kOk);
    std::vector<std::pair<std::string, MediaTime>> items;
    for (int i = 1; i <= 1000; ++i) {
        const std::string name = pathOf("source " + std::to_string(i) + ".wav");
        // A thousand hard links to one file, each giving the tone its own name.
        ASSERT_EQ(::link(path.c_str(), name.c_str()), 0);
        items.emplace_back(name, length);
    }
    const RenderPlan plan = planOf(items, format());
    const std::string output = pathOf(std::string("join.") + GetParam().extension);
    const MediaResult rendered = renderTo(plan, output);
    if (rendered == result::kNoEncoder)
        GTEST_SKIP() << "this FFmpeg has no encoder for " << GetParam().extension;
    ASSERT_EQ(rendered, result::kOk);

    const bool numberedComments =
        GetParam().encoding == Encoding::Flac || GetParam().encoding == Encoding::Opus;
    const std::vector<Chapter> chapters = chaptersOf(output);
    // With three digits, chapter comments end at 999, so FLAC and Opus show one chapter fewer.
    ASSERT_EQ(chapters.size(), numberedComments ? 999u : 1000u);
    const std::vector<Marker> markers = markersOf(plan);
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        EXPECT_EQ(chapters[i].title, markers[i].label) << "chapter " << i + 1;
        EXPECT_EQ(chapters[i].ms, av_rescale_rnd(markers[i].frame, 1000, plan.format.sampleRate,
                                                 AV_ROUND_NEAR_INF))
            << "chapter " << i + 1;
    }
    expectOthersAccept(output);
}

// Runs every TEST_P of EncodedJoin once per entry of kEncodings, named by nameOf.
INSTANTIATE_TEST_SUITE_P(Formats, EncodedJoin, ::testing::ValuesIn(kEncodings), nameOf);

// The chapters that MP3 and Ogg Opus carry before the sound are cut back in
// place; nothing after them moves, and the sound stays exactly as it was.
class EarlyChaptersTest : public MediaFixture {
protected:
    // A finished join of `count` one-second sources with long names, not
    // all ASCII, at `output`: the names alone fill more than one Ogg page.
    RenderPlan joinWithLongNames(int count, const std::string& output)
    {
        ToneSpec tone;
        tone.seconds = 1;
        const std::string path = makeTone("tone", MediaFormat::WavS16, tone);
        MediaTime length = 0;
        EXPECT_EQ(measureDuration(path, length), result::kOk);
        std::vector<std::pair<std::string, MediaTime>> items;
        for (int i = 0; i < count; ++i) {
            // Each name is the index, a two-byte é and 236 n's, so about 240 bytes. 300 of them
            // pass the 65,025 bytes (255 segments of 255) one Ogg page can hold.
            const std::string name = pathOf(std::to_string(i) + "\xc3\xa9" + std::string(236, 'n') + ".wav");
            EXPECT_EQ(::link(path.c_str(), name.c_str()), 0);
            items.emplace_back(name, length);
        }
        const RenderPlan plan = planOf(items, outputFormatFor(output));
        RenderProgress progress;
        RenderOptions options;
        options.workers = 2;
        // EXPECT rather than ASSERT, since this helper returns the plan. A failed join still fails
        // the test.
        EXPECT_EQ(renderJoin(plan, output, progress, {}, options), result::kOk);
        return plan;
    }
};

TEST_F(EarlyChaptersTest, AnOpusCommentHeaderOverSeveralPagesKeepsItsFirstChapters)
{
    const std::string output = pathOf("join.opus");
    const RenderPlan plan = joinWithLongNames(300, output);
    ASSERT_EQ(chaptersOf(output).size(), 300u);
    const std::string before = testmedia::readBytes(output);
    const testmedia::ResampledSound soundBefore = testmedia::resampleWithFfmpeg(output, 48000, 2);
    ASSERT_TRUE(soundBefore.ok) << soundBefore.message;

    const int fd = ::open(output.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Cuts the comment header back to its first five chapters in place, through an open
    // descriptor.
    EXPECT_EQ(keepOpusChapters(fd, 5), result::kOk);
    ::close(fd);

    const std::vector<Chapter> chapters = chaptersOf(output);
    ASSERT_EQ(chapters.size(), 5u);
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        EXPECT_EQ(chapters[i].title, markersOf(plan)[i].label);
        // The sources are one second each, so chapter i starts at i × 1,000 ms.
        EXPECT_EQ(chapters[i].ms, static_cast<std::int64_t>(i) * 1000);
    }
    const std::string after = testmedia::readBytes(output);
    // Cut back in place: the file keeps its size, with the freed space taken up rather than
    // removed.
    ASSERT_EQ(after.size(), before.size());
    // The header pages: the identification page, then the comment header's
    // first page and the pages that continue it.
    std::size_t sound = 0;
    int continued = 0;
    // Walks Ogg pages from the start. A page header is 27 bytes, byte 5 holds the flags (bit 0
    // marks a page continuing the packet before it), and byte 26 gives the number of segment sizes
    // that follow.
    for (int page = 0; sound + 27 <= before.size(); ++page) {
        // Page 0 is the identification header and page 1 starts the comment header. The first
        // later page that continues nothing is the first page of sound.
        if (page >= 2 && (before[sound + 5] & 1) == 0)
            break;
        continued += page >= 2;
        const std::size_t segments = static_cast<std::uint8_t>(before[sound + 26]);
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += static_cast<std::uint8_t>(before[sound + 27 + i]);
        sound += 27 + segments + body;
    }
    EXPECT_GE(continued, 1) << "the comment header fits one page";
    // The header pages changed, yet every byte from the first sound page on is the same.
    EXPECT_NE(after.substr(0, sound), before.substr(0, sound));
    EXPECT_EQ(after.substr(sound), before.substr(sound));
    const testmedia::ResampledSound soundAfter = testmedia::resampleWithFfmpeg(output, 48000, 2);
    ASSERT_TRUE(soundAfter.ok) << soundAfter.message;
    EXPECT_TRUE(soundAfter.samples == soundBefore.samples);
}

TEST_F(EarlyChaptersTest, AnId3TagIsReplacedByASmallerOneOnlyAndPaddedToItsSize)
{
    const std::string output = pathOf("join.mp3");
    const RenderPlan plan = joinWithLongNames(20, output);
    const std::vector<Chapter> chapters = chaptersOf(output);
    ASSERT_EQ(chapters.size(), 20u);
    for (std::size_t i = 0; i < chapters.size(); ++i)
        EXPECT_EQ(chapters[i].title, markersOf(plan)[i].label);
    const std::string before = testmedia::readBytes(output);
    // ID3v2.3 with one title frame.
    const std::string title = "stopped";
    // An ID3v2.3 header (ID3, version 3.0, no flags, a 4-byte size) and one TIT2 frame. The
    // frame's size is 8 bytes, a Latin-1 encoding byte and the seven-letter title, and its two
    // flag bytes and the encoding byte are zero.
    std::string bytes = std::string("ID3\3\0\0\0\0\0", 10) + "TIT2" + std::string(3, '\0') +
                        char(1 + title.size()) + std::string(3, '\0') + title;
    // The tag's size without its 10-byte header: 10 + 8 = 18, small enough for one syncsafe byte.
    bytes[9] = static_cast<char>(bytes.size() - 10);
    const std::vector<std::uint8_t> tag(bytes.begin(), bytes.end());

    const int fd = ::open(output.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> larger = tag;
    // Longer than the whole file, and stating the largest syncsafe size (each byte 7f, 268,435,455
    // bytes), so it cannot take the old tag's place.
    larger.resize(before.size() + 1, 0);
    larger[6] = larger[7] = larger[8] = larger[9] = 0x7f;
    // A larger tag is refused, and the file stays unchanged.
    EXPECT_EQ(replaceId3Tag(fd, larger), result::kUnexpected);
    EXPECT_EQ(testmedia::readBytes(output), before);
    EXPECT_EQ(replaceId3Tag(fd, tag), result::kOk);
    ::close(fd);

    const std::string after = testmedia::readBytes(output);
    ASSERT_EQ(after.size(), before.size());
    // The new tag has only a title frame, so it carries no chapters.
    EXPECT_TRUE(chaptersOf(output).empty());
    // Twenty one-second sources at the MP3 output's 44,100 Hz.
    EXPECT_EQ(playedFrames(output, Encoding::Mp3), 20 * 44100);
    // The Xing or Info header lies in the first audio frame, so from there on the bytes are the
    // sound and must be unchanged.
    const std::size_t sound = before.find("Xing") != std::string::npos ? before.find("Xing") : before.find("Info");
    ASSERT_NE(sound, std::string::npos);
    EXPECT_EQ(after.substr(sound), before.substr(sound));
}

TEST(OutputFormatFor, TheExtensionChoosesTheEncodingInAnyCase)
{
    // Case is ignored in the extension, and only the final name's last extension counts. Unknown,
    // missing, directory or .part names fall back to WAV at 44,100 Hz, and .ogg means Opus at
    // 48,000 Hz.
    const struct {
        const char* path;
        Encoding encoding;
        int sampleRate;
    } cases[] = {{"/a/join.wav", Encoding::Wav, 44100}, {"/a/join.FLAC", Encoding::Flac, 44100},
                 {"join.Mp3", Encoding::Mp3, 44100},    {"/a/join.opus", Encoding::Opus, 48000},
                 {"/a/join.m4a", Encoding::M4a, 44100}, {"/a/join.ogg", Encoding::Opus, 48000},
                 {"/a/join.AIF", Encoding::Aiff, 44100}, {"/a/join.aiff", Encoding::Aiff, 44100},
                 {"/a/join.Ogg", Encoding::Opus, 48000}, {"/a/join.AiFf", Encoding::Aiff, 44100},
                 {"/a/join.txt", Encoding::Wav, 44100},  {"/a/book.M4B", Encoding::M4b, 44100},
                 {"/a/join", Encoding::Wav, 44100},     {"/a.flac/join", Encoding::Wav, 44100},
                 {"/a/.mp3", Encoding::Mp3, 44100},     {"/a/join.mp3.part", Encoding::Wav, 44100}};
    for (const auto& each : cases) {
        const OutputFormat format = outputFormatFor(each.path);
        EXPECT_EQ(format.encoding, each.encoding) << each.path;
        EXPECT_EQ(format.sampleRate, each.sampleRate) << each.path;
        EXPECT_EQ(format.channels, 2);
        EXPECT_EQ(format.bitsPerSample, 16);
    }
}

// The names refused before a join and the names the engine writes as more
// than WAV never meet: a format the engine learns to write is no longer refused.
TEST(OutputFormatFor, NoNameItWritesIsRefused)
{
    // Fails only for a name that is both refused and written as something other than WAV.
    for (const char* extension : {"wav", "flac", "mp3", "m4a", "m4b", "opus", "ogg", "oga", "aif", "aiff", "aifc",
                                  "aac", "wma", "mp4", "mkv", "mka", "webm", "caf", "w64", "txt"}) {
        const std::string path = std::string("/a/join.") + extension;
        EXPECT_FALSE(isUnwritableMediaName(path) && outputFormatFor(path).encoding != Encoding::Wav) << path;
    }
}

} // namespace
} // namespace kestrine::testing
