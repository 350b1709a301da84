// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "cli/exit_codes.h"
#include "tests/cli/program_run.h"
#include "tests/support/test_media.h"
#include "tests/support/wav_assertions.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

// Every name kestrine-join writes (the output, its partial file, the cue
// sheet and the label list) is checked before any file to join is read, and
// a refusal says what is wrong in its own words.
namespace kestrine::testing {
namespace {

using testmedia::MediaFormat;

// Each test gets a fresh temporary folder holding the tone a.wav and the text file notes.mp3;
// every test body must leave written() as it expects, since the folder itself is the record of
// what a join wrote.
class WrittenPathsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A tone of 0.1 s; the joins below expect 4410 frames for one copy of it and 8820 for two.
        testmedia::ToneSpec spec;
        spec.seconds = 0.1;
        const testmedia::Generated file = testmedia::writeTone(dir.path().toStdString(), "a", MediaFormat::WavS16, spec);
        ASSERT_TRUE(file) << file.message;
        // input keeps the tone's full path, which every test passes as a file to join.
        input = QString::fromStdString(file.path);
        // Text named like a sound: measuring it fails, so a refusal that
        // comes instead of that failure came before any file was read.
        ASSERT_TRUE(testmedia::writeBytes(path("notes.mp3").toStdString(), "not a sound\n"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Makes a symbolic link named `at` inside the folder; the target may be missing, which is how
    // the dangling-link cases are built. Returns whether symlink() succeeded.
    bool makeLink(const QString& target, const QString& at) const
    {
        return ::symlink(target.toStdString().c_str(), path(at).toStdString().c_str()) == 0;
    }
    // Names in the folder, the tone and the text file left out.
    QStringList written() const
    {
        // QDir::System is included so that links whose target is missing are listed too, and a
        // stray link cannot go unnoticed.
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        names.removeAll(QStringLiteral("a.wav"));
        names.removeAll(QStringLiteral("notes.mp3"));
        return names;
    }

    QTemporaryDir dir;
    QString input;
};

// One refused set of names: the options it gives, the exit code and a piece of the error text it
// must produce.
struct RefusedCase {
    const char* name;
    // Prepares the folder and gives the options naming what is written.
    std::function<QStringList(WrittenPathsTest&)> options;
    // Compared with the program's exit code, kExitUsage for names that clash with each other and
    // kExitFailed for names the file system refuses.
    int exitCode;
    const char* message; // %1 is the folder
    // How many times the tone is passed before notes.mp3; the 99-track case sets 100, so that 101
    // files are given in all.
    std::size_t copiesOfInput = 1;
};

// Lets gtest name a failing case by its name rather than print the struct's bytes.
void PrintTo(const RefusedCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class RefusedPathTest : public WrittenPathsTest, public ::testing::WithParamInterface<RefusedCase> {};

// The cases differ only in the options they return, and in what they make in the folder before
// returning them.
TEST_P(RefusedPathTest, IsRefusedBeforeAnyFileIsRead)
{
    QStringList arguments = GetParam().options(*this);
    // Taken after options() ran, so folders and links the case made count as already there, and
    // only what the program makes is compared.
    const QStringList before = written();
    for (std::size_t i = 0; i < GetParam().copiesOfInput; ++i)
        arguments.append(input);
    // notes.mp3 always goes last, after the tone, so a join that got as far as measuring would
    // fail on it and mention its name.
    arguments.append(path("notes.mp3"));

    const ProgramRun run = runProgram(arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    QString message = QString::fromUtf8(GetParam().message);
    // arg() is applied only when the text holds %1; texts without it, such as the 99-track one,
    // are matched as they stand.
    if (message.contains(QStringLiteral("%1")))
        message = message.arg(dir.path());
    EXPECT_TRUE(run.err.contains(message))
        << run.err.toStdString();
    // The refusal must name only the written path, never the text file, which proves the files to
    // join were never read.
    EXPECT_FALSE(run.err.contains(QStringLiteral("notes.mp3"))) << run.err.toStdString();
    EXPECT_EQ(written(), before) << "the refused join wrote something";
}

// Each case's name becomes its test name through the last argument.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedPathTest,
    ::testing::Values(
        RefusedCase{"CueSheetInAFolderThatDoesNotExist",
                    [](auto& f) { return QStringList{"-o", f.path("out.wav"), "--cue", f.path("none/out.cue")}; },
                    kExitFailed, "The cue sheet %1/none/out.cue cannot be written: its folder %1/none does not exist."},
        RefusedCase{"LabelListInAFolderThatDoesNotExist",
                    [](auto& f) { return QStringList{"-o", f.path("out.wav"), "--labels", f.path("none/out.txt")}; },
                    kExitFailed, "its folder %1/none does not exist."},
        RefusedCase{"OutputInAFolderThatDoesNotExist",
                    [](auto& f) { return QStringList{"-o", f.path("none/out.wav")}; }, kExitFailed,
                    "The output file %1/none/out.wav cannot be written: its folder %1/none does not exist."},
        RefusedCase{"CueSheetIsTheOutputsPartialFile",
                    [](auto& f) { return QStringList{"-o", f.path("out.wav"), "--cue", f.path("out.wav.part")}; },
                    kExitUsage,
                    "The cue sheet %1/out.wav.part is the partial file that the output file %1/out.wav is written "
                    "into until it is complete."},
        RefusedCase{"OutputIsTheCueSheetsPartialFile",
                    [](auto& f) { return QStringList{"-o", f.path("j.cue.part"), "--cue", f.path("j.cue")}; },
                    kExitUsage, "The output file %1/j.cue.part is the partial file that the cue sheet %1/j.cue"},
        RefusedCase{"CueSheetIsTheLabelListsPartialFile",
                    [](auto& f) {
                        // The cue sheet is given the name that the label list j.txt would use for
                        // its partial file, j.txt.part.
                        return QStringList{"-o", f.path("out.wav"), "--cue", f.path("j.txt.part"), "--labels",
                                           f.path("j.txt")};
                    },
                    kExitUsage, "The cue sheet %1/j.txt.part is the partial file that the label list %1/j.txt"},
        RefusedCase{"AFolderWhereThePartialFileGoes",
                    [](auto& f) {
                        // A folder, not a file, already stands at the output's partial-file name.
                        QDir(f.dir.path()).mkdir("out.flac.part");
                        return QStringList{"-o", f.path("out.flac")};
                    },
                    kExitFailed,
                    "The output file %1/out.flac cannot be written: it is written as %1/out.flac.part until it is "
                    "complete, and a folder stands at that name."},
        RefusedCase{"ALinkIntoAFolderThatDoesNotExist",
                    [](auto& f) {
                        // out.wav becomes a link whose target lies in the folder "none", which is
                        // never made.
                        EXPECT_TRUE(f.makeLink(f.path("none/target.wav"), "out.wav"));
                        return QStringList{"-o", f.path("out.wav")};
                    },
                    kExitFailed,
                    "The output file %1/out.wav is a link to %1/none/target.wav, whose folder does not exist."},
        RefusedCase{"ALoopOfLinks",
                    [](auto& f) {
                        // b.wav and out.wav point at each other, so following either link never
                        // reaches a file.
                        EXPECT_TRUE(f.makeLink(f.path("b.wav"), "out.wav"));
                        EXPECT_TRUE(f.makeLink(f.path("out.wav"), "b.wav"));
                        return QStringList{"-y", "-o", f.path("out.wav")};
                    },
                    kExitFailed, "The output file %1/out.wav is a link that leads round in a loop."},
        RefusedCase{"ANameLongerThanTheSystemAllows",
                    [](auto& f) { return QStringList{"-o", f.path(QString(252, u'n') + ".wav")}; }, kExitFailed,
                    "is longer than the system allows."},
        RefusedCase{"ACueSheetOfMoreThan99Tracks",
                    [](auto& f) { return QStringList{"-o", f.path("out.wav"), "--cue", f.path("out.cue")}; },
                    kExitUsage, "A cue sheet holds at most 99 tracks, one per file, and 101 files were given", 100}),
    [](const auto& tested) { return std::string(tested.param.name); });

// 251 letters plus ".wav" make 255 bytes, one short of the case above that is refused; adding
// ".part" would make 260, yet the join still succeeds.
TEST_F(WrittenPathsTest, ANameTooLongForItsPartialFileIsStillJoined)
{
    // 255 bytes: the longest name there is, and no room for ".part".
    const QString output = path(QString(251, u'n') + ".wav");
    // Two copies of the tone, hence the 8820 frames checked next.
    const ProgramRun run = runProgram({"-o", output, input, input});
    ASSERT_EQ(run.exitCode, kExitJoined) << run.err.toStdString();
    EXPECT_TRUE(testmedia::isJoinedWav(testmedia::readWav(output.toStdString()), 8820));
    // Only the output is left: no partial file, under any name, remains beside it.
    EXPECT_EQ(written(), QStringList{QFileInfo(output).fileName()});
}

// The link's folder "real" exists and its target does not, unlike the refused link into a missing
// folder.
TEST_F(WrittenPathsTest, ADanglingLinkIsFollowedToWhereItLeads)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(makeLink(path("real/target.wav"), "out.wav"));
    const ProgramRun run = runProgram({"-o", path("out.wav"), input});
    ASSERT_EQ(run.exitCode, kExitJoined) << run.err.toStdString();
    // The link itself is kept as a link; the joined sound is written at its target instead.
    EXPECT_TRUE(QFileInfo(path("out.wav")).isSymLink());
    EXPECT_TRUE(testmedia::isJoinedWav(testmedia::readWav(path("real/target.wav").toStdString()), 4410));
    // Nothing but the target is left in "real", so the partial file was cleaned up there as well.
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files), QStringList{"target.wav"});
}

// 99 copies is the most a cue sheet takes; one more file is refused in the table above.
TEST_F(WrittenPathsTest, ACueSheetOf99TracksIsWritten)
{
    QStringList arguments{"-o", path("out.wav"), "--cue", path("out.cue")};
    for (int i = 0; i < 99; ++i)
        arguments.append(input);
    const ProgramRun run = runProgram(arguments);
    ASSERT_EQ(run.exitCode, kExitJoined) << run.err.toStdString();
    const std::string cue = testmedia::readBytes(path("out.cue").toStdString());
    EXPECT_NE(cue.find("  TRACK 99 AUDIO\n"), std::string::npos);
    EXPECT_EQ(cue.find("TRACK 100"), std::string::npos);
}

// Two joins to one output at once: the second is refused and says so, and
// the first completes, its partial file never touched by the second.
TEST_F(WrittenPathsTest, ASecondJoinToTheSameOutputLeavesTheFirstAlone)
{
    // Twenty copies of a 30 s tone keep the first join busy long enough for the second to start
    // while it writes.
    testmedia::ToneSpec spec;
    spec.seconds = 30;
    const testmedia::Generated longer = testmedia::writeTone(dir.path().toStdString(), "long", MediaFormat::WavS16, spec);
    ASSERT_TRUE(longer) << longer.message;
    QStringList first{"-o", path("out.flac")};
    for (int i = 0; i < 20; ++i)
        first.append(QString::fromStdString(longer.path));

    QProcess firstJoin;
    firstJoin.start(QStringLiteral(KESTRINE_JOIN_PATH), first);
    ASSERT_TRUE(firstJoin.waitForStarted());
    const std::string partial = path("out.flac.part").toStdString();
    struct stat status {};
    // Polls every 5 ms, up to 2000 times, until the first join's partial file out.flac.part
    // appears.
    for (int i = 0; i < 2000 && ::stat(partial.c_str(), &status) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::stat(partial.c_str(), &status), 0) << "the first join never began to write";

    const ProgramRun second = runProgram({"-y", "-o", path("out.flac"), input});
    const ProgramRun firstRun = endOf(firstJoin, 120'000);
    EXPECT_EQ(second.exitCode, kExitFailed) << second.err.toStdString();
    EXPECT_EQ(second.err.trimmed(),
              QStringLiteral("kestrine-join: the join failed: Another join is writing the same output file right "
                             "now; this one wrote nothing."));
    ASSERT_EQ(firstRun.exitCode, kExitJoined) << firstRun.err.toStdString();
    // 20 copies of 30 s at 44100 frames a second: 26,460,000 frames, all from the first join.
    EXPECT_EQ(testmedia::countDecodedFrames(path("out.flac").toStdString()).frames, 20 * 30 * 44'100);
    EXPECT_EQ(written(), (QStringList{"long.wav", "out.flac"}));
}

// Whether the process listens for SIGINT yet: before its first instruction
// the system is still loading its libraries, and the signal does what the
// parent arranged.
bool catchesInterrupt(qint64 pid)
{
    // SigCgt in /proc/<pid>/status is a hexadecimal mask of the signals the process catches, bit
    // n-1 standing for signal n; for SIGINT (2) that is bit 1. An unreadable file or a missing
    // line gives false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // rfind(..., 0) == 0 tests that the line starts with the key; substr(7) drops "SigCgt:",
        // and stoull skips the tab that follows it.
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    }
    return false;
}

// Whether the process has ended and waits only to be reaped.
bool hasEnded(qint64 pid)
{
    // The line reads "pid (name) state ...", and the name may itself hold ')', hence rfind for the
    // last one; the state letter stands two characters after it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    // A missing ')' (the process already gone and its file empty) also counts as ended; 'Z' means
    // a zombie awaiting reaping.
    return name == std::string::npos || (name + 2 < line.size() && line[name + 2] == 'Z');
}

// Ctrl-C is heard in every phase of a join of many files, from measuring
// them to writing: moments spread over a whole run all end in a stop.
TEST_F(WrittenPathsTest, AnInterruptStopsAJoinOfAThousandFilesInAnyPhase)
{
    testmedia::ToneSpec spec;
    spec.seconds = 0.05;
    // One short FLAC file; the thousand names below are hard links to it, so the join reads it a
    // thousand times.
    const testmedia::Generated file = testmedia::writeTone(dir.path().toStdString(), "t", MediaFormat::Flac, spec);
    ASSERT_TRUE(file) << file.message;
    ASSERT_TRUE(QDir(dir.path()).mkdir("many"));
    QStringList arguments{"-y", "-o", path("out.wav")};
    for (int i = 0; i < 1000; ++i) {
        // Names such as "many/0007 xxx…x.flac": four digits, a space and 200 letters, 210 bytes in
        // all.
        const QString name = path(QStringLiteral("many/%1 %2.flac").arg(i, 4, 10, QLatin1Char('0')).arg(QString(200, u'x')));
        ASSERT_EQ(::link(file.path.c_str(), name.toStdString().c_str()), 0);
        arguments.append(name);
    }
    const auto started = std::chrono::steady_clock::now();
    // One uninterrupted run, timed, sets the scale for the moments at which later runs are
    // interrupted.
    const ProgramRun whole = runProgram(arguments);
    ASSERT_EQ(whole.exitCode, kExitJoined) << whole.err.toStdString();
    const auto took = std::chrono::steady_clock::now() - started;

    // Moments as shares of that whole run: at the start, then ever later into it.
    for (const double moment : {0.0, 0.1, 0.3, 0.5}) {
        // A run quicker than the timed one, on a machine less busy, may end
        // before a late moment: that moment comes again, earlier.
        bool interrupted = false;
        // Each failed try halves the moment, down to a sixteenth of it; for 0.5 the tries fall at
        // 0.5, 0.25, 0.125, 0.0625 and 0.03125 of a run.
        for (double at = moment; !interrupted && at >= moment / 16; at /= 2) {
            SCOPED_TRACE(::testing::Message() << "interrupted at " << at << " of a whole run");
            QProcess join;
            join.start(QStringLiteral(KESTRINE_JOIN_PATH), arguments);
            ASSERT_TRUE(join.waitForStarted());
            // Waits, up to about 2 s, until the join catches SIGINT; a signal sent sooner would
            // get the default action and never test the stop.
            for (int i = 0; i < 2000 && !catchesInterrupt(join.processId()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(took * at));
            // A join already over cannot be interrupted: it is reaped, and the try comes again
            // earlier.
            if (hasEnded(join.processId())) {
                endOf(join, 60'000);
                continue;
            }
            ::kill(static_cast<pid_t>(join.processId()), SIGINT);
            const ProgramRun run = endOf(join, 60'000);
            // A stopped join must exit with kExitInterrupted and report "kestrine-join: stopped",
            // whatever phase it was in.
            EXPECT_EQ(run.exitCode, kExitInterrupted) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("kestrine-join: stopped"))) << run.err.toStdString();
            interrupted = true;
        }
        // Fails only when every try at this moment found the join already over.
        EXPECT_TRUE(interrupted) << "every join ended before " << moment << " of a whole run";
    }
}

} // namespace
} // namespace kestrine::testing
