// The tool with PNG pictures and the standard streams: formats by signature and by the output's
// name, notes about what a conversion changes, pictures and texts through pipes, what a terminal
// is shown and asked, any bytes with --raw, and refusals that name what was wrong.

#include "CliHarness.h"
#include "Texts.h"
#include "support/PngPictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <string>
#include <thread>

using namespace clitest;
using mirovant::test::makePng;
using mirovant::test::PngShape;

namespace {

namespace fs = std::filesystem;

// Files in this folder whose names start with "x" are the broken ones the last suite test feeds to
// every command; that test is skipped when the folder is absent.
const fs::path kPngSuite = fs::path(MIROVANT_SHARED_DIR) / "png" / "pngsuite";

// The eight-byte signature every PNG stream starts with; it is used to tell PNG output from BMP
// output.
const std::string kPngSignature = "\x89PNG\r\n\x1A\n";

std::string asString(const Bytes& b) {
    return {b.begin(), b.end()};
}

// This is a prefix check only, so an empty or shorter string is never taken as PNG.
bool isPng(const std::string& bytes) {
    return bytes.starts_with(kPngSignature);
}

// The bytes of the image header's colour type.
int colourType(const std::string& png) {
    // In the PNG layout the colour-type byte sits at offset 25: an 8-byte signature, then 4 bytes
    // of length, 4 of "IHDR", 4 of width, 4 of height and 1 of bit depth (8+4+4+4+4+1 = 25).
    // std::string::at throws on a shorter string, so a truncated file fails loudly instead of
    // reading past the end.
    return static_cast<unsigned char>(png.at(25));
}

// Each test gets a fresh TempDir holding the same four sources. Everything runs the tool through
// pipes, except the tests that call runOnTerminal.
class PngCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The 4-bit palette copy is made so that one palette picture can keep its palette after
        // encoding while the 8-bit one cannot.
        writeFile(dir.path("rgba.png"), makePng({"RGBA", 6, 8}, 40, 30, 1));
        // Nearly all of 256 colours in use: a text does not leave it room for its own.
        writeFile(dir.path("palette.png"), makePng({"palette", 3, 8}, 40, 30, 2));
        writeFile(dir.path("palette4.png"), makePng({"palette", 3, 4}, 40, 30, 2));
        writeFile(dir.path("in.bmp"), makeBmp24({.width = 40, .height = 30, .seed = 3}));
    }
    // Every call shares the fixture's folder, so a test's later runs see the files its earlier
    // runs wrote.
    RunResult run(const std::vector<std::string>& args, const std::string& input = {}) {
        return runCli(dir, args, input);
    }
    // Reads the whole file into a string so that isPng and colourType can look at it.
    std::string file(const std::string& name) const { return asString(readFile(dir.path(name))); }
    TempDir dir;
};

TEST_F(PngCli, TheOutputsFormatFollowsItsNameOrFormatAndTheTextComesBackFromEither) {
    struct Case {
        const char* input;
        const char* output;
        std::vector<std::string> extra;
        bool png;
    };
    // The format comes from the output's extension, case-insensitively, and --format in either
    // spelling overrides it. An extension that is neither PNG nor BMP ("out.bin") falls back to
    // BMP.
    const Case cases[] = {
        {"rgba.png", "out.png", {}, true},
        {"rgba.png", "out.PNG", {}, true},
        {"rgba.png", "out.bmp", {}, false},
        {"in.bmp", "out.png", {}, true},
        {"in.bmp", "out.bin", {}, false},
        {"in.bmp", "out.bmp", {"--format", "png"}, true},
        {"rgba.png", "out.png", {"--format=bmp"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
        std::vector<std::string> args = {"encode", dir.path(c.input), dir.path(c.output), "--text",
                                         "Zażółć gęślą jaźń"};
        // Extra options go after the text, so the option order does not matter to the tool.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult encoded = run(args);
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        const std::string written = file(c.output);
        EXPECT_EQ(isPng(written), c.png);
        // Every output must be either PNG or BMP ("BM"). Failing both checks at once would mean a
        // third format was written.
        EXPECT_EQ(!isPng(written), written.starts_with("BM"));
        const RunResult decoded = run({"decode", dir.path(c.output)});
        EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
        EXPECT_EQ(decoded.out, "Zażółć gęślą jaźń");
        // An RGBA picture stays RGBA as PNG.
        if (c.png && std::string(c.input) == "rgba.png") {
            EXPECT_EQ(colourType(written), 6);
        }
        // Removed so that the next case naming the same output, such as out.png in the first and
        // fourth cases, writes it anew.
        fs::remove(dir.path(c.output));
    }
    // Runs after the loop; every encode wrote elsewhere, so rgba.png is still the untouched
    // source.
    EXPECT_EQ(run({"capacity", dir.path("rgba.png")}).out, "40x30 444\n");
    // An unknown --format is a usage error (exit 2), not a failure of the picture (exit 1).
    EXPECT_EQ(run({"encode", dir.path("in.bmp"), dir.path("o"), "--format", "gif", "--text", "a"})
                  .exitCode,
              2);
}

TEST_F(PngCli, AConversionSaysWhatItChanges) {
    // The note goes to standard error and does not change the exit code, which stays 0.
    const RunResult palette =
        run({"encode", dir.path("palette.png"), dir.path("out.png"), "--text", "x"});
    EXPECT_EQ(palette.exitCode, 0);
    // Named, so that a loop over many pictures tells which one.
    EXPECT_EQ(palette.err, "mirovant-cli: " + dir.path("palette.png") +
                               ": note: the 8-bit palette picture is written as 8-bit RGB\n");
    // Colour type 2 is plain RGB, the form the note announces.
    EXPECT_EQ(colourType(file("out.png")), 2);
    // 16 colours and the few the text makes of them still fit a palette: nothing to say.
    const RunResult kept =
        run({"encode", dir.path("palette4.png"), dir.path("kept.png"), "--text", "x"});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(kept.err, "");
    // Colour type 3 is indexed colour, so here the palette survived.
    EXPECT_EQ(colourType(file("kept.png")), 3);
    const RunResult alpha =
        run({"encode", dir.path("rgba.png"), dir.path("out.bmp"), "--text", "x"});
    EXPECT_EQ(alpha.exitCode, 0);
    // Only part of this message is matched, so the wording around it may change.
    EXPECT_NE(alpha.err.find("alpha channel is left out"), std::string::npos) << alpha.err;
    const RunResult plain =
        run({"encode", dir.path("rgba.png"), dir.path("same.png"), "--text", "x"});
    // RGBA to PNG loses nothing, so standard error must stay empty.
    EXPECT_EQ(plain.err, "");
}

TEST_F(PngCli, PicturesAndTextsGoThroughTheStandardStreamsAndNoFileIsNamedDash) {
    const std::string png = file("rgba.png");
    // A picture from a pipe, written to one in its own format, read back from one.
    const RunResult encoded = run({"encode", "-", "-", "--text", "z potoku"}, png);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_TRUE(isPng(encoded.out));
    EXPECT_EQ(run({"decode", "-"}, encoded.out).out, "z potoku");
    EXPECT_EQ(run({"capacity", "-"}, encoded.out).out, "40x30 444\n");
    // --format chooses for standard output; the text from a pipe with --text-file -.
    const RunResult asBmp =
        run({"encode", dir.path("rgba.png"), "-", "--format", "bmp", "--text-file", "-"}, "tekst");
    ASSERT_EQ(asBmp.exitCode, 0) << asBmp.err;
    EXPECT_TRUE(asBmp.out.starts_with("BM"));
    EXPECT_EQ(run({"decode", "-", "--raw"}, asBmp.out).out, "tekst");
    // Standard input serves once.
    const RunResult twice = run({"encode", "-", dir.path("o.png")}, png);
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_NE(twice.err.find("only once"), std::string::npos);
    EXPECT_EQ(run({"decode", "-", "-"}, png).exitCode, 2);
    // A pipe that holds no picture.
    const RunResult empty = run({"decode", "-"}, "");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "mirovant-cli: standard input: Bitmap image is not valid\n");
    // Checks that no argument "-" was ever taken as a file name, in any of the runs above.
    for (const auto& entry : fs::directory_iterator(dir.root()))
        EXPECT_NE(entry.path().filename(), "-");
}

TEST_F(PngCli, RawHidesAnyBytesZeroIncludedAndSaysWhatTheWindowShows) {
    std::string bytes;
    // All 256 byte values, from 0 through 255, so zero and every high byte are hidden at once.
    for (int v = 0; v < 256; ++v) bytes += static_cast<char>(v);
    writeFile(dir.path("secret.bin"), bytes);
    const RunResult encoded = run({"encode", dir.path("in.bmp"), dir.path("out.png"), "--raw",
                                   "--text-file", dir.path("secret.bin")});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    // With --raw the zero byte is allowed but still noted, and the note points at the first one.
    EXPECT_NE(encoded.err.find("note: the text holds a zero byte"), std::string::npos);
    EXPECT_NE(encoded.err.find("first zero byte"), std::string::npos);
    EXPECT_EQ(run({"decode", dir.path("out.png"), "--raw"}).out, bytes);
    // Without --raw a zero byte is still refused, and says how to hide it.
    const RunResult refused = run(
        {"encode", dir.path("in.bmp"), dir.path("o.png"), "--text-file", dir.path("secret.bin")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--raw"), std::string::npos);
}

TEST_F(PngCli, OtherFormatsAreRefusedByNameWithTheCommandThatConverts) {
    using namespace std::string_literals;
    // Only the opening bytes of each format are written, enough for recognition by signature. The
    // file names' extensions play no part in the check.
    const struct {
        const char* file;
        std::string bytes;
        const char* format;
    } cases[] = {
        {"photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, "JPEG"},
        {"anim.gif", "GIF89a\x01\0\x01\0"s, "GIF"},
        {"photo.webp", "RIFF\x24\0\0\0WEBPVP8 "s, "WebP"},
        {"scan.tif", "II*\0\x08\0\0\0"s, "TIFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(dir.path(c.file), c.bytes);
        // Both reading commands must refuse each format, naming it and suggesting a convert
        // command.
        for (const char* command : {"capacity", "decode"}) {
            const RunResult r = run({command, dir.path(c.file)});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(c.format), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("convert "), std::string::npos) << r.err;
        }
    }
    const RunResult jpeg = run({"decode", dir.path("photo.jpg")});
    // JPEG alone is also described as lossy.
    EXPECT_NE(jpeg.err.find("lossy"), std::string::npos) << jpeg.err;
}

TEST_F(PngCli, EveryBrokenSuiteFileIsRefusedByEveryCommand) {
    if (!fs::is_directory(kPngSuite)) GTEST_SKIP() << "no " << kPngSuite;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kPngSuite)) {
        const std::string name = entry.path().filename();
        // Entries whose names do not start with "x" are skipped and not counted.
        if (!name.starts_with("x")) continue;
        ++files;
        SCOPED_TRACE(name);
        const RunResult decoded = run({"decode", entry.path()});
        EXPECT_EQ(decoded.exitCode, 1);
        EXPECT_NE(decoded.err.find("PNG picture is not valid: "), std::string::npos) << decoded.err;
        EXPECT_EQ(run({"encode", entry.path(), dir.path("o.png"), "--text", "a"}).exitCode, 1);
        // The same o.png path is used for every file, so a leftover from any refused encode would
        // fail every later check.
        EXPECT_FALSE(fs::exists(dir.path("o.png")));
    }
    // Guards against a suite folder that is partly present: fewer or more broken files than 14
    // fails the test.
    EXPECT_EQ(files, 14);
}

// Runs the tool with a terminal for its standard streams; input is typed at it.
struct TerminalRun {
    // Stays -1 if the terminal cannot be opened, the spawn fails, or the tool ends by a signal.
    int exitCode = -1;
    std::string screen;
};

TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                          const std::vector<std::string>& locale = {}) {
    int master = -1, slave = -1;
    TerminalRun result;
    // On failure no thread or process is started, and the result is returned with exitCode -1.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    // The reader starts before the spawn, so the tool's output is consumed from its first byte.
    std::thread reader([&] { // drains the terminal so the tool never blocks on it
        char buffer[4096];
        // The loop ends when read returns 0, or -1 for a reason other than EINTR. Once every slave
        // descriptor is closed, reading the master fails and the loop stops.
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0 || errno == EINTR;)
            if (got > 0) result.screen.append(buffer, static_cast<std::size_t>(got));
    });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The slave becomes the child's standard input, output and error, so the tool sees a terminal
    // on all three.
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    const ToolCall call(args, locale);
    pid_t pid;
    // The locale entries go into the child's environment through ToolCall.
    if (posix_spawn(&pid, MIROVANT_CLI, &actions, nullptr, call.argv(), call.envp()) == 0) {
        // Typed ahead: the terminal keeps it until the tool reads.
        if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) result.screen = "?";
        int status = 0;
        waitpid(pid, &status, 0);
        // Only a normal exit gives a status; a signal leaves -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's slave must be closed before the join. Otherwise the master never reports an end
    // and the reader blocks forever.
    close(slave);
    reader.join();
    close(master);
    return result;
}

TEST_F(PngCli, ATerminalIsAskedForTheTextShownItWithALineBreakAndGivenNoPicture) {
    // One Ctrl-D ends the text, even in the middle of a line.
    const TerminalRun typed =
        runOnTerminal({"encode", dir.path("in.bmp"), dir.path("out.png")}, "Ala ma\nkota\x04");
    EXPECT_EQ(typed.exitCode, 0) << typed.screen;
    EXPECT_NE(typed.screen.find("Ctrl-D"), std::string::npos) << typed.screen;
    // The Ctrl-D is not part of the text, and the line break typed inside it is kept.
    EXPECT_EQ(run({"decode", dir.path("out.png")}).out, "Ala ma\nkota");

    const TerminalRun shown = runOnTerminal({"decode", dir.path("out.png")}, "");
    EXPECT_EQ(shown.exitCode, 0);
    // The terminal turns the tool's "\n" into "\r\n", which shows that decode ends its output with
    // a line break on a terminal.
    EXPECT_TRUE(shown.screen.ends_with("kota\r\n")) << shown.screen;

    const TerminalRun picture =
        runOnTerminal({"encode", dir.path("in.bmp"), "-", "--text", "x"}, "");
    // A picture is refused on a terminal and no BMP bytes reach the screen.
    EXPECT_EQ(picture.exitCode, 1);
    EXPECT_NE(picture.screen.find("not written to a terminal"), std::string::npos);
    EXPECT_EQ(picture.screen.find("BM"), std::string::npos);
}

TEST_F(PngCli, SpeaksEnglishOrPolishAsTheLocaleAsksInHelpErrorsNotesAndProgress) {
    if (!polishLocaleInstalled())
        GTEST_SKIP() << "no pl_PL.UTF-8 locale (scripts/setup.sh makes it)";
    const std::string plain = dir.path("in.bmp");
    const RunResult english = run({"decode", plain});
    EXPECT_EQ(english.err, "mirovant-cli: This picture holds no hidden text!\n");
    // Each variable that names a language is heard; Polish reuses the window's own wording.
    for (const std::vector<std::string>& locale :
         std::vector<std::vector<std::string>>{{"LANG=pl_PL.UTF-8"},
                                               {"LANG=C.UTF-8", "LC_MESSAGES=pl_PL.UTF-8"},
                                               {"LANG=C.UTF-8", "LANGUAGE=pl"}}) {
        SCOPED_TRACE(locale.back());
        const RunResult polish = runCli(dir, {"decode", plain}, {}, -1, locale);
        // Polish runs of decode exit 3 for a picture with no text. The English run checks only the
        // message.
        EXPECT_EQ(polish.exitCode, 3);
        EXPECT_EQ(polish.err,
                  "mirovant-cli: " + std::string(mirovant::texts::kNoHiddenText) + "\n");
    }
    // The window's other warnings the tool gives, in the window's words.
    const RunResult empty = runCli(dir, {"encode", plain, dir.path("o.bmp"), "--text", ""}, {}, -1,
                                   {"LANG=pl_PL.UTF-8"});
    EXPECT_EQ(empty.err, "mirovant-cli: " + std::string(mirovant::texts::kNoText) + "\n");
    const RunResult tooLong =
        runCli(dir, {"encode", plain, dir.path("o.bmp"), "--text", std::string(500, 'x')}, {}, -1,
               {"LANG=pl_PL.UTF-8"});
    // Only the first line is fixed; more text may follow it.
    EXPECT_TRUE(
        tooLong.err.starts_with("mirovant-cli: " + std::string(mirovant::texts::kTooSmall) + "\n"))
        << tooLong.err;
    const std::vector<std::string> pl = {"LANG=pl_PL.UTF-8"};
    EXPECT_TRUE(runCli(dir, {"--help"}, {}, -1, pl).out.starts_with("mirovant-cli ukrywa tekst"));
    EXPECT_TRUE(run({"--help"}).out.starts_with("mirovant-cli hides a text"));
    const RunResult usage = runCli(dir, {"encode"}, {}, -1, pl);
    // A missing output argument is a usage error (exit 2), followed by a hint line in Polish.
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(
        usage.err ==
        "mirovant-cli: encode przyjmuje obraz i plik wynikowy\nSpróbuj 'mirovant-cli --help'.\n")
        << usage.err;
    const RunResult note = runCli(
        dir, {"encode", dir.path("palette.png"), dir.path("o.png"), "--text", "x"}, {}, -1, pl);
    EXPECT_EQ(note.err,
              "mirovant-cli: " + dir.path("palette.png") +
                  ": uwaga: 8-bitowy obraz z paletą zostaje zapisany jako 8-bitowy RGB\n");
    const RunResult missing = runCli(dir, {"capacity", dir.path("none.png")}, {}, -1, pl);
    EXPECT_NE(missing.err.find("Nie można otworzyć pliku"), std::string::npos) << missing.err;
    // Progress is looked for in a terminal run, with a 100-character text, under the Polish
    // locale.
    const TerminalRun progress = runOnTerminal(
        {"encode", plain, dir.path("o.bmp"), "--text", std::string(100, 'x')}, "", pl);
    EXPECT_NE(progress.screen.find("Kodowanie ["), std::string::npos) << progress.screen;
}

} // namespace
