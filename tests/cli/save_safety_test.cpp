// What the tool says when a save or its standard output fails: a closed or full standard output is
// an error with the system's reason, a source that breaks while the output is written in place
// leaves the output as it was and the message names both, and a copy of old contents left by a
// save that was cut short is pointed out and never written over.
#include "CliHarness.h"
#include "support/PngPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace clitest;
namespace fs = std::filesystem;

// How a standard stream of the tool is set up.
enum class Stream { Closed, Full, File };

struct StreamRun {
    int exitCode = -1;
    std::string err;
};

// Runs the tool with its standard output as given (a File goes to "out").
StreamRun runWith(const TempDir& dir, const std::vector<std::string>& args, Stream out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out == Stream::Closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_addopen(
            &actions, 1, out == Stream::Full ? "/dev/full" : dir.path("out").c_str(),
            O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string err = dir.path(".stderr");
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const ToolCall call(args, {});
    StreamRun run;
    run.exitCode = spawnCli(actions, call);
    posix_spawn_file_actions_destroy(&actions);
    const Bytes bytes = readFile(err);
    run.err.assign(bytes.begin(), bytes.end());
    return run;
}

class CliSaveSafety : public testing::Test {
protected:
    void SetUp() override {
        mirovant::test::writePhotoPng(dir.path("in.png"), 120, 400);
        ASSERT_EQ(runCli(dir, {"encode", in(), dir.path("old.png"), "--text", "stary"}).exitCode,
                  0);
    }
    std::string in() const { return dir.path("in.png"); }
    TempDir dir;
};

TEST_F(CliSaveSafety, AClosedOrFullStandardOutputIsAnErrorWithTheSystemsReason) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Stream out;
        int exitCode;
        const char* reason;
    };
    const Case cases[] = {
        {"decode, output closed",
         {"decode", dir.path("old.png")},
         Stream::Closed,
         1,
         "Bad file descriptor"},
        {"picture to a closed output",
         {"encode", in(), "-", "--text", "x"},
         Stream::Closed,
         1,
         "Bad file descriptor"},
        {"capacity, output full", {"capacity", in()}, Stream::Full, 1, "No space left on device"},
        {"output closed but not used",
         {"encode", in(), dir.path("new.png"), "--text", "x"},
         Stream::Closed,
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamRun run = runWith(dir, c.args, c.out);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(fs::exists(dir.path("new.png")), c.exitCode == 0);
        fs::remove(dir.path("new.png"));
    }
}

TEST_F(CliSaveSafety, ASourceBrokenBelowTheTextLeavesAnOutputWrittenInPlaceAsItWas) {
    // A download cut short: the rows that hold the text are there, the last ones are not.
    Bytes cut = readFile(in());
    cut.resize(cut.size() * 2 / 3);
    writeFile(dir.path("cut.png"), cut);
    const Bytes old = readFile(dir.path("old.png"));
    // A second hard link: the output is written in place.
    fs::create_hard_link(dir.path("old.png"), dir.path("link.png"));
    const RunResult run = runCli(
        dir, {"encode", dir.path("cut.png"), dir.path("old.png"), "--text", "nowy", "--force"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(dir.path("cut.png") + ": PNG picture is not valid"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(dir.path("old.png") + " is unchanged"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.path("link.png")), old);
    EXPECT_EQ(runCli(dir, {"decode", dir.path("link.png")}).out, "stary");
    EXPECT_FALSE(fs::exists(dir.path(".old.png.mirovant-old")));
}

TEST_F(CliSaveSafety, ACopyLeftByASaveCutShortIsPointedOutAndNotWrittenOver) {
    // As a save in place killed halfway leaves it: the file broken, its old contents beside it.
    const Bytes old = readFile(dir.path("old.png"));
    const std::string copy = dir.path(".old.png.mirovant-old");
    writeFile(copy, old);
    Bytes broken = old;
    broken.resize(old.size() / 2);
    writeFile(dir.path("old.png"), broken);
    const std::string restore =
        "To put them back: cp -- " + copy + " " + dir.path("old.png") + " && rm -- " + copy;

    const RunResult decoded = runCli(dir, {"decode", dir.path("old.png")});
    EXPECT_NE(decoded.err.find("note: a save into " + dir.path("old.png") +
                               " did not finish; its old contents are kept in " + copy),
              std::string::npos)
        << decoded.err;
    EXPECT_NE(decoded.err.find(restore), std::string::npos) << decoded.err;

    const RunResult encoded =
        runCli(dir, {"encode", in(), dir.path("old.png"), "--text", "x", "--force"});
    EXPECT_EQ(encoded.exitCode, 1);
    EXPECT_NE(encoded.err.find("Cannot create file " + dir.path("old.png") + ": a save into"),
              std::string::npos)
        << encoded.err;
    EXPECT_NE(encoded.err.find("first remove " + copy), std::string::npos) << encoded.err;
    EXPECT_EQ(readFile(dir.path("old.png")), broken);
    EXPECT_EQ(readFile(copy), old);

    // The command given puts the old file back.
    ASSERT_EQ(
        std::system(("cd " + dir.root().string() + " && " + restore.substr(restore.find("cp -- ")))
                        .c_str()),
        0);
    EXPECT_EQ(runCli(dir, {"decode", dir.path("old.png")}).out, "stary");
    EXPECT_EQ(runCli(dir, {"decode", dir.path("old.png")}).err, "");
}

} // namespace
