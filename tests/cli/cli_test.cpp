// mirovant-cli end to end: the real binary on bitmap files written by the test itself.

#include "CliHarness.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

using namespace clitest;

namespace {

// How a round-trip case hands its text to encode: as the value of --text, as a file named by
// --text-file, or on standard input with neither option given.
enum class Source { Argument, File, Stdin };

// Copies the picture's bytes into a string, so that the hidden text can be compared with the
// string fields of the cases.
std::string asString(const Bytes& b) {
    return {b.begin(), b.end()};
}

// Every byte value from 1 to 255, so 255 bytes with no zero among them; the 30 x 24 picture that
// carries them holds 30 * 24 * 3 / 8 - 6 = 264.
std::string allBytesFrom1() {
    std::string s;
    for (int v = 1; v < 256; ++v) s += static_cast<char>(v);
    return s;
}

// The output must be the input with only the lowest bit of pixel bytes changed.
void expectOnlyLowestBitsChanged(const Bytes& before, const Bytes& after) {
    // Encoding must never change the file's length; the loop below indexes both files by the same
    // offset.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The first 54 bytes are the bitmap headers, which must come back exactly; every byte is
        // then also checked with its lowest bit masked off.
        if (i < 54) {
            ASSERT_EQ(before[i], after[i]) << "header byte " << i;
        }
        ASSERT_EQ(before[i] & 0xFE, after[i] & 0xFE) << "byte " << i;
    }
}

// One encode and decode case: stored is what hiddenText must find in the picture after encode and
// what decode --raw must print.
struct RoundTrip {
    const char* name;
    int width, height;
    std::string given; // the text as the user gives it
    Source source;
    bool raw;
    bool inPlace;       // OUTPUT is PICTURE
    std::string stored; // the bytes hidden in the picture
    const char* shown;  // what decode prints without --raw (nullptr: not checked)
};

// The stored bytes show the text turned into one byte per character, with each line break stored
// as CR LF, a lone CR included ("jaźń\r!" stores "\r\n!"); with --raw the bytes go in as given.
const RoundTrip kRoundTrips[] = {
    {"PolishLinesAsArgument", 16, 12, "Zażółć\ngęślą\r\njaźń\r!", Source::Argument, false, false,
     "Za\xBF\xF3\xB3\xE6\r\ng\xEA\x9Cl\xB9\r\nja\x9F\xF1\r\n!", "Zażółć\ngęślą\njaźń\n!"},
    {"PolishFromFile", 20, 10, "Łódź\n", Source::File, false, false,
     "\xA3\xF3"
     "d\x9F\r\n",
     "Łódź\n"},
    {"FromStdin", 16, 16, "ŻÓŁW\nend", Source::Stdin, false, false, "\xAF\xD3\xA3W\r\nend",
     "ŻÓŁW\nend"},
    {"RawEveryByteValue", 30, 24, allBytesFrom1(), Source::File, true, false, allBytesFrom1(),
     nullptr},
    {"RawFromStdinKeepsLoneLf", 9, 9, "a\nb\r", Source::Stdin, true, false, "a\nb\r", "a\nb\r"},
    {"OutputIsPicture", 13, 11, "in place", Source::Argument, false, true, "in place", "in place"},
    {"OnePixelWide", 1, 40, "A\nB", Source::Argument, false, false, "A\r\nB", "A\nB"},
    {"OnePixelHigh", 40, 1, "A\nB", Source::Argument, false, false, "A\r\nB", "A\nB"},
    {"ExactlyFullCapacity", 7, 5, "1234567", Source::Argument, false, false, "1234567", "1234567"},
};

// Lets gtest print a case by its name instead of its fields.
void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class CliRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Encodes, checks the picture bit by bit, then decodes it twice, raw and shown.
TEST_P(CliRoundTrip, HidesTheBytesAndReadsThemBack) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    const std::string picture = dir.path("in.bmp");
    // The in-place case writes over its own input; original keeps a copy of the bytes, so the
    // comparison below still works.
    const std::string output = c.inPlace ? picture : dir.path("out.bmp");
    const Bytes original = makeBmp24({.width = c.width, .height = c.height, .seed = 7});
    writeFile(picture, original);

    std::vector<std::string> args{"encode", picture, output};
    std::string input;
    if (c.source == Source::Argument) args.insert(args.end(), {"--text", c.given});
    if (c.source == Source::File) {
        writeFile(dir.path("text.txt"), c.given);
        args.insert(args.end(), {"--text-file", dir.path("text.txt")});
    }
    // Standard input stays empty unless the case reads from it, so the Argument and File cases
    // also check that encode does not wait for it.
    if (c.source == Source::Stdin) input = c.given;
    if (c.raw) args.push_back("--raw");

    const RunResult encoded = runCli(dir, args, input);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(encoded.err, ""); // no progress bar when standard error is not a terminal
    EXPECT_EQ(encoded.out, "");

    const Bytes result = readFile(output);
    // Checks the file first, so a broken header fails here before hiddenText reads from it.
    expectOnlyLowestBitsChanged(original, result);
    const auto hidden = hiddenText(result);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(asString(*hidden), c.stored);

    // --raw after the picture checks that options are taken in any position.
    const RunResult raw = runCli(dir, {"decode", output, "--raw"});
    EXPECT_EQ(raw.exitCode, 0);
    EXPECT_EQ(raw.out, c.stored);
    EXPECT_EQ(raw.err, "");
    // The case with every byte value leaves shown null and is checked raw only.
    if (c.shown) {
        const RunResult shown = runCli(dir, {"decode", output});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.out, c.shown);
    }
}

// Each instance takes the case's name, so each name must be a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Cases, CliRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// What a refused run must give: its exit code, a piece of its message, and no output file.
struct Refusal {
    const char* name;
    std::vector<std::string> args; // "@" stands for the folder, as "@/in.bmp"
    std::string input;
    int exitCode;
    std::string message;
};

const Refusal kRefusals[] = {
    {"EmptyText",
     {"encode", "@/in.bmp", "@/out.bmp", "--text", ""},
     "",
     1,
     "No text was given to hide!"},
    {"EmptyStdin", {"encode", "@/in.bmp", "@/out.bmp"}, "", 1, "No text was given to hide!"},
    {"OneByteOverCapacity",
     {"encode", "@/small.bmp", "@/out.bmp", "--text", "12345678"},
     "",
     1,
     "This picture is too small to hide this text!\n"
     "The text takes 8 bytes; this 7x5 picture holds at most 7."},
    {"LineBreaksCountTwice",
     {"encode", "@/small.bmp", "@/out.bmp"},
     "1\n2\n3\n",
     1,
     "The text takes 9 bytes"},
    {"PictureTooSmallForAnyText",
     {"encode", "@/tiny.bmp", "@/out.bmp", "--text", "A"},
     "",
     1,
     "this 3x5 picture holds at most -1."},
    {"UnencodableCharacter",
     {"encode", "@/in.bmp", "@/out.bmp", "--text", "ab\ncą😀"},
     "",
     1,
     "U+1F600 (line 2, column 3, byte offset 6)"},
    {"InvalidUtf8",
     {"encode", "@/in.bmp", "@/out.bmp", "--text", "ab\xFF"},
     "",
     1,
     "not valid UTF-8 (line 1, column 3, byte offset 2)"},
    {"ZeroByteWithoutRaw",
     {"encode", "@/in.bmp", "@/out.bmp"},
     std::string("ab\0c", 4),
     1,
     "zero byte (line 1, column 3, byte offset 2)"},
    {"MissingPicture",
     {"encode", "@/none.bmp", "@/out.bmp", "--text", "A"},
     "",
     1,
     "Cannot open file @/none.bmp"},
    {"MissingTextFile",
     {"encode", "@/in.bmp", "@/out.bmp", "--text-file", "@/none.txt"},
     "",
     1,
     "Cannot open file @/none.txt"},
    {"OutputFolderMissing",
     {"encode", "@/in.bmp", "@/no/out.bmp", "--text", "A"},
     "",
     1,
     "Cannot create file @/no/out.bmp"},
    {"NotABitmap", {"capacity", "@/text.bmp"}, "", 1, "Bitmap image is not valid"},
    {"DecodeNotABitmap", {"decode", "@/text.bmp"}, "", 1, "Bitmap image is not valid"},
    {"NoHiddenText", {"decode", "@/in.bmp"}, "", 3, "This picture holds no hidden text!"},
    {"NoRoomForHeader", {"decode", "@/tiny.bmp"}, "", 3, "This picture holds no hidden text!"},
    {"NoArguments", {}, "", 2, "no command given\nTry 'mirovant-cli --help'.\n"},
    {"UnknownCommand", {"hide", "@/in.bmp"}, "", 2, "unknown command hide"},
    {"MissingOutput", {"encode", "@/in.bmp", "--text", "A"}, "", 2, "Try 'mirovant-cli --help'."},
    {"TextAndTextFile",
     {"encode", "@/in.bmp", "@/out.bmp", "--text", "A", "--text-file", "x"},
     "",
     2,
     "either --text or --text-file"},
    {"TextWithoutValue", {"encode", "@/in.bmp", "@/out.bmp", "--text"}, "", 2, "needs a value"},
    {"UnknownOption", {"decode", "@/in.bmp", "--utf16"}, "", 2, "unknown option --utf16"},
    {"TextOnDecode", {"decode", "@/in.bmp", "--text", "A"}, "", 2, "unknown option --text"},
};

// Puts the test's folder in place of each "@". The second loop then turns every "//" into "/", so
// the paths in expected messages match the ones the tool prints.
std::string inFolder(const TempDir& dir, std::string s) {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir.path(""));
    // dir.path("") ends with a separator; "@/x" becomes "<dir>//x" without this.
    for (std::size_t at; (at = s.find("//")) != std::string::npos;) s.replace(at, 2, "/");
    return s;
}

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class CliRefusal : public testing::TestWithParam<Refusal> {};

// Each refusal runs in a fresh folder with the same four inputs and checks exit code, message,
// empty standard output and no out.bmp.
TEST_P(CliRefusal, ExitsWithItsCodeAndMessageAndWritesNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    writeFile(dir.path("in.bmp"), makeBmp24({.width = 12, .height = 10, .seed = 3}));
    writeFile(dir.path("small.bmp"), makeBmp24({.width = 7, .height = 5, .seed = 4}));
    writeFile(dir.path("tiny.bmp"), makeBmp24({.width = 3, .height = 5, .seed = 5}));
    writeFile(dir.path("text.bmp"), std::string("just some text, not a picture"));
    std::vector<std::string> args;
    // Messages go through inFolder too, because the tool prints the paths it was given.
    for (const std::string& a : c.args) args.push_back(inFolder(dir, a));

    const RunResult r = runCli(dir, args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(inFolder(dir, c.message)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures whose hidden bytes the tool's own encoder would never write.
TEST(Cli, DecodesMessagesLaidInByHand) {
    // Each message is the marker "Uz", a four-byte big-endian length and the text, laid into the
    // lowest bits by hideBits.
    const struct {
        const char* name;
        std::string message; // marker, length and text as laid into the picture
        int exitCode;
        std::string shown, raw;
    } cases[] = {
        {"zero byte ends the shown text",
         std::string("Uz\0\0\0\x06"
                     "ab\0c\r\n",
                     12),
         0, "ab", std::string("ab\0c\r\n", 6)},
        {"lone CR and LF stay",
         std::string("Uz\0\0\0\x04"
                     "a\rb\n",
                     10),
         0, "a\rb\n", "a\rb\n"},
        {"length 0", std::string("Uz\0\0\0\0", 6), 0, "", ""},
        {"length past the capacity",
         std::string("Uz\0\0\x03\xE8"
                     "abc",
                     9),
         3, "", ""},
        {"no marker",
         std::string("Ux\0\0\0\x01"
                     "a",
                     7),
         3, "", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // 12 * 10 * 3 / 8 - 6 = 39, so the length 0x03E8 = 1000 is past it and decode answers 3,
        // as it does for a wrong marker.
        Bytes file = makeBmp24({.width = 12, .height = 10, .seed = 11}); // capacity 39
        hideBits(file, Bytes(c.message.begin(), c.message.end()));
        writeFile(dir.path("p.bmp"), file);
        const RunResult shown = runCli(dir, {"decode", dir.path("p.bmp")});
        // The shown and raw outputs differ only where a zero byte ends the shown text; the exit
        // codes must agree.
        const RunResult raw = runCli(dir, {"decode", "--raw", dir.path("p.bmp")});
        EXPECT_EQ(shown.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(raw.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(shown.out, c.shown) << c.name;
        EXPECT_EQ(raw.out, c.raw) << c.name;
    }
}

// Several pictures: one named line each on standard output, failures named on standard error,
// the worst exit code. a.bmp holds a text with a backslash and line breaks, b.bmp none.
TEST(Cli, ChecksSeveralPicturesInOneCall) {
    // Each case runs in the shared folder; errs are pieces that must appear, in any order.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::vector<std::string> errs; // each must appear on standard error
    } cases[] = {
        {"capacity of two",
         {"capacity", "@/a.bmp", "@/b.bmp"},
         0,
         "@/a.bmp: 12x10 39\n@/b.bmp: 7x5 7\n",
         {}},
        {"capacity with a missing file",
         {"capacity", "@/none.bmp", "@/b.bmp"},
         1,
         "@/b.bmp: 7x5 7\n",
         {"mirovant-cli: @/none.bmp: Cannot open file @/none.bmp"}},
        {"decode escapes the text onto one line",
         {"decode", "@/a.bmp", "@/a.bmp"},
         0,
         "@/a.bmp: x\\\\y\\nz\\rw\n@/a.bmp: x\\\\y\\nz\\rw\n",
         {}},
        {"decode raw keeps CR LF apart",
         {"decode", "--raw", "@/a.bmp", "@/b.bmp"},
         3,
         "@/a.bmp: x\\\\y\\r\\nz\\rw\n",
         {"mirovant-cli: @/b.bmp: This picture holds no hidden text!"}},
        {"a file error outweighs a missing text",
         {"decode", "@/b.bmp", "@/t.bmp", "@/a.bmp"},
         1,
         "@/a.bmp: x\\\\y\\nz\\rw\n",
         {"@/b.bmp: This picture holds", "mirovant-cli: @/t.bmp: Bitmap image is not valid"}},
        {"no picture",
         {"decode", "--raw"},
         2,
         "",
         {"one or more pictures", "Try 'mirovant-cli --help'."}},
    };
    TempDir dir;
    Bytes a = makeBmp24({.width = 12, .height = 10, .seed = 1});
    // Six header bytes and eight of text: x, a backslash, y, CR LF, z, a lone CR, w. Shown, CR LF
    // becomes \n and the lone CR \r; raw keeps \r\n.
    const std::string message("Uz\0\0\0\x08x\\y\r\nz\rw", 14);
    hideBits(a, Bytes(message.begin(), message.end()));
    writeFile(dir.path("a.bmp"), a);
    // b.bmp is fresh and has no marker, so decoding it gives 3. In the mixed case the file error's
    // 1 wins over that 3, so "worst" ranks error kinds, not the larger number.
    writeFile(dir.path("b.bmp"), makeBmp24({.width = 7, .height = 5, .seed = 2}));
    writeFile(dir.path("t.bmp"), std::string("just some text, not a picture"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(inFolder(dir, arg));
        const RunResult r = runCli(dir, args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, inFolder(dir, c.out));
        for (const std::string& err : c.errs)
            EXPECT_NE(r.err.find(inFolder(dir, err)), std::string::npos) << r.err;
    }
}

TEST(Cli, RefusedEncodeInPlaceLeavesThePictureAsItWas) {
    TempDir dir;
    const Bytes original = makeBmp24({.width = 7, .height = 5, .seed = 9});
    writeFile(dir.path("p.bmp"), original);
    // 20 characters into a 7x5 picture that holds 7: refused before the file it shares with the
    // output is touched.
    const RunResult r = runCli(
        dir, {"encode", dir.path("p.bmp"), dir.path("p.bmp"), "--text", "far too long for 7x5"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readFile(dir.path("p.bmp")), original);
}

TEST(Cli, CapacityPrintsSizeAndMaxChars) {
    const struct {
        int width, height;
        const char* want;
    } cases[] = {
        {1, 1, "1x1 -6\n"}, {3, 6, "3x6 0\n"}, {5, 4, "5x4 1\n"}, {64, 48, "64x48 1146\n"}};
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir.path("p.bmp"), makeBmp24({.width = c.width, .height = c.height, .seed = 1}));
        const RunResult r = runCli(dir, {"capacity", dir.path("p.bmp")});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.want);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Cli, HelpDocumentsEveryOptionAndExitCode) {
    TempDir dir;
    const RunResult r = runCli(dir, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // The padded digits look for the exit codes' lines in the help text.
    for (const char* word : {"capacity", "encode", "decode", "--text", "--text-file", "--raw",
                             "-h,", "--help", "--version", "  0  ", "  1  ", "  2  ", "  3  "})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    const RunResult v = runCli(dir, {"--version"});
    EXPECT_EQ(v.exitCode, 0);
    // rfind at position 0 only matches a prefix, so the version line must start with the tool's
    // name.
    EXPECT_EQ(v.out.rfind("mirovant-cli ", 0), 0u);
}

TEST(Cli, DrawsTheProgressBarOnlyOnATerminal) {
    int master = -1, slave = -1;
    // Standard error alone goes to the slave side, so the bar is drawn there while decode's text
    // still comes back through the pipe in out.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string drawn;
    // The loop ends when read fails for a reason other than EINTR, which happens once every slave
    // descriptor is closed.
    std::thread reader([&] { // drains the terminal so the tool never blocks on it
        char buffer[4096];
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0 || errno == EINTR;)
            if (got > 0) drawn.append(buffer, static_cast<std::size_t>(got));
    });
    TempDir dir;
    writeFile(dir.path("in.bmp"), makeBmp24({.width = 40, .height = 30, .seed = 2}));
    // 100 bytes in a 40x30 picture that holds 40 * 30 * 3 / 8 - 6 = 444.
    const RunResult encoded = runCli(
        dir, {"encode", dir.path("in.bmp"), dir.path("out.bmp"), "--text", std::string(100, 'x')},
        {}, slave);
    const RunResult decoded = runCli(dir, {"decode", dir.path("out.bmp")}, {}, slave);
    // The slave must be closed before join: the reader only stops when the last descriptor of the
    // slave side is gone.
    close(slave);
    reader.join();
    close(master);

    EXPECT_EQ(encoded.exitCode, 0);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.out, std::string(100, 'x'));
    EXPECT_NE(drawn.find("Encoding ["), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Decoding ["), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("] 100%"), std::string::npos) << drawn;
    // The bar must stop at 100 percent.
    EXPECT_EQ(drawn.find("101%"), std::string::npos) << drawn;
    // The line is wiped at the end, so the prompt starts on a clean line.
    EXPECT_TRUE(drawn.ends_with("\r\x1b[K")) << drawn;
}

} // namespace
