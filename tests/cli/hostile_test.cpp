// mirovant-cli against hostile files and streams: each run is bounded in memory and processor
// time by the kernel (setrlimit in the child) and its peak resident memory is checked, so a
// file that makes the tool take gigabytes or minutes fails the test instead of the machine.

#include "CliHarness.h"
#include "support/PngPictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace clitest;

namespace {

void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v), b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v), put16(b, at + 2, v >> 16);
}

// The 54 bytes of a bitmap file's headers.
std::string bmpHeader(std::int32_t width, std::int32_t height, int bits, int compression,
                      std::uint32_t pixelOffset) {
    std::string h(54, '\0');
    h[0] = 'B', h[1] = 'M';
    put32(h, 10, pixelOffset);
    put32(h, 14, 40);
    put32(h, 18, static_cast<std::uint32_t>(width));
    put32(h, 22, static_cast<std::uint32_t>(height));
    put16(h, 26, 1);
    put16(h, 28, static_cast<std::uint32_t>(bits));
    put32(h, 30, static_cast<std::uint32_t>(compression));
    return h;
}

// A 24-bit file of 4 KB on disk whose pixel data, all holes, passes 6 GB: 2147483647 x 1.
void writeSparseWideBmp(const std::string& path) {
    const std::uint64_t stride = (std::uint64_t{2147483647} * 3 + 3) & ~std::uint64_t{3};
    writeFile(path, bmpHeader(2147483647, 1, 24, 0, 54));
    std::filesystem::resize_file(path, 54 + stride);
}

// An RLE8 file of 16.8 MB declaring 46341 x 46340 pixels (6 GiB decoded), about as small as the
// reader lets such a picture be: every row painted by runs of 255 white pixels, then the end.
void writeRleBomb(const std::string& path) {
    const int width = 46341, height = 46340;
    std::string palette(256 * 4, '\0');
    palette[4] = palette[5] = palette[6] = '\xFF';
    std::string row;
    for (int x = 0; x + 255 <= width; x += 255) row += "\xFF\x01";
    row += static_cast<char>(width % 255), row += '\x01';
    row += std::string("\0\0", 2);
    const std::uint64_t needed = (std::uint64_t{width} * height - 65536) / 128 + 1;
    std::ofstream file(path, std::ios::binary);
    file << bmpHeader(width, height, 8, 1, 54 + 1024) << palette;
    for (std::uint64_t written = 0; written < needed; written += row.size()) file << row;
}

std::string inDir(const TempDir& dir, std::string s) {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir.path(""));
    for (std::size_t at; (at = s.find("//")) != std::string::npos;) s.replace(at, 2, "/");
    return s;
}

class Hostile : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        writeFile(dir_->path("p64.bmp"),
                  makeBmp24({.width = 64, .height = 64, .seed = 1})); // holds 1530 bytes
        writeSparseWideBmp(dir_->path("sparse.bmp"));
        writeRleBomb(dir_->path("bomb.bmp"));
        // Held whole, 16-bit samples would take 54 MB; only the top rows are needed.
        mirovant::test::writeZeroPng(dir_->path("interlaced16.png"), 2600, 2600, 16, 6, true);
        // Held whole to be written: 300 MB of RGB.
        mirovant::test::writeZeroPng(dir_->path("interlaced1.png"), 10000, 10000, 1, 0, true);
        mirovant::test::writeZeroPng(dir_->path("emptychunks.png"), 64, 64, 8, 2, false, {},
                                     1000000);
        // 98 KB of deflated zeros for 96 MB of pixels.
        mirovant::test::writeZeroPng(dir_->path("zeros.png"), 8192, 4096, 8, 2, false);
        // 96 MB of pixels that a pipe sends whole: their top rows come last.
        writeFile(dir_->path("tall.bmp"), bmpHeader(8192, 4096, 24, 0, 54));
        std::filesystem::resize_file(dir_->path("tall.bmp"), 54 + 8192 * 3 * 4096);
        std::filesystem::copy_file(dir_->path("tall.bmp"), dir_->path("tall-cut.bmp"));
        std::filesystem::resize_file(dir_->path("tall-cut.bmp"), 53 + 8192 * 3 * 4096);
        writeFile(dir_->path("empty.bmp"), std::string());
        writeFile(dir_->path("short.bmp"), std::string("BM") + std::string(20, '\0'));
        std::filesystem::create_directory(dir_->path("folder"));
    }
    static void TearDownTestSuite() { delete dir_; }
    static TempDir* dir_;
};
TempDir* Hostile::dir_ = nullptr;

struct Row {
    const char* name;
    std::vector<std::string> args; // "@" stands for the folder
    const char* input;             // standard input
    int exitCode;
    std::string out;     // standard output exactly (nullptr-like "*" : not checked)
    std::string message; // a piece of standard error
};

const Row kRows[] = {
    {"TextFileIsAFolder",
     {"encode", "@/p64.bmp", "@/out.bmp", "--text-file", "@/folder"},
     "/dev/null",
     1,
     "",
     "Cannot open file @/folder: Is a directory"},
    {"EndlessTextFile",
     {"encode", "@/p64.bmp", "@/out.bmp", "--text-file", "/dev/zero"},
     "/dev/null",
     1,
     "",
     "The text takes more than 1530 bytes; this 64x64 picture holds at most 1530."},
    {"EndlessStandardInput",
     {"encode", "@/p64.bmp", "@/out.bmp"},
     "/dev/zero",
     1,
     "",
     "The text takes more than 1530 bytes; this 64x64 picture holds at most 1530."},
    {"EndlessRawStandardInput",
     {"encode", "@/p64.bmp", "@/out.bmp", "--raw"},
     "/dev/zero",
     1,
     "",
     "The text takes more than 1530 bytes"},
    {"RleBombCapacity", {"capacity", "@/bomb.bmp"}, "/dev/null", 0, "46341x46340 805290721\n", ""},
    {"SparseCapacity",
     {"capacity", "@/sparse.bmp"},
     "/dev/null",
     0,
     "2147483647x1 805306361\n",
     ""},
    {"RleBombDecode",
     {"decode", "@/bomb.bmp"},
     "/dev/null",
     3,
     "",
     "This picture holds no hidden text!"},
    {"SparseDecode",
     {"decode", "@/sparse.bmp"},
     "/dev/null",
     3,
     "",
     "This picture holds no hidden text!"},
    {"RleBombOutputPast4GiB",
     {"encode", "@/bomb.bmp", "@/out.bmp", "--text", "A"},
     "/dev/null",
     1,
     "",
     "Cannot create file @/out.bmp: a 46341x46340 picture makes a 6442372214-byte bitmap file, "
     "past the 4294967295 bytes (4 GiB)"},
    {"SparseOutputPast4GiB",
     {"encode", "@/sparse.bmp", "@/out.bmp", "--text", "A"},
     "/dev/null",
     1,
     "",
     "a 2147483647x1 picture makes a 6442450998-byte bitmap file"},
    {"InterlacedDecode",
     {"decode", "@/interlaced16.png"},
     "/dev/null",
     3,
     "",
     "This picture holds no hidden text!"},
    {"InterlacedDecodeFromAPipe",
     {"decode", "-"},
     "|@/interlaced16.png",
     3,
     "",
     "This picture holds no hidden text!"},
    {"InterlacedEncodeRefusedAtOnce",
     {"encode", "@/interlaced1.png", "@/out.png", "--text", "A"},
     "/dev/null",
     1,
     "",
     "an interlaced 10000x10000 picture is held whole to be written: 300000000 bytes, past the "
     "268435456 bytes allowed"},
    {"MillionEmptyImageChunks",
     {"decode", "@/emptychunks.png"},
     "/dev/null",
     3,
     "",
     "This picture holds no hidden text!"},
    {"RleBombCapacityFromStandardInput",
     {"capacity", "-"},
     "@/bomb.bmp",
     0,
     "46341x46340 805290721\n",
     ""},
    {"RleBombCapacityFromAPipe",
     {"capacity", "-"},
     "|@/bomb.bmp",
     0,
     "46341x46340 805290721\n",
     ""},
    {"RleBombDecodeFromAPipe",
     {"decode", "-"},
     "|@/bomb.bmp",
     3,
     "",
     "This picture holds no hidden text!"},
    {"RleBombOutputPast4GiBFromAPipe",
     {"encode", "-", "@/out.bmp", "--text", "A"},
     "|@/bomb.bmp",
     1,
     "",
     "a 46341x46340 picture makes a 6442372214-byte bitmap file"},
    {"TallBitmapCapacityFromAPipe",
     {"capacity", "-"},
     "|@/tall.bmp",
     0,
     "8192x4096 12582906\n",
     ""},
    {"TallBitmapDecodeFromAPipe",
     {"decode", "-"},
     "|@/tall.bmp",
     3,
     "",
     "This picture holds no hidden text!"},
    {"CutBitmapCapacityFromAPipe",
     {"capacity", "-"},
     "|@/tall-cut.bmp",
     1,
     "",
     "standard input: Stream read error: the file ends before the data its headers announce"},
    {"CutBitmapDecodeFromAPipe",
     {"decode", "-"},
     "|@/tall-cut.bmp",
     1,
     "",
     "standard input: Stream read error: the file ends before the data its headers announce"},
    {"EndlessZerosAsPicture",
     {"capacity", "-"},
     "/dev/zero",
     1,
     "",
     "standard input: Bitmap image is not valid"},
    {"EmptyFileCapacity",
     {"capacity", "@/empty.bmp"},
     "/dev/null",
     1,
     "",
     "@/empty.bmp: Bitmap image is not valid"},
    {"EmptyFileDecode",
     {"decode", "@/empty.bmp"},
     "/dev/null",
     1,
     "",
     "@/empty.bmp: Bitmap image is not valid"},
    {"EmptyFileEncode",
     {"encode", "@/empty.bmp", "@/out.bmp", "--text", "A"},
     "/dev/null",
     1,
     "",
     "@/empty.bmp: Bitmap image is not valid"},
    {"ShortFile", {"capacity", "@/short.bmp"}, "/dev/null", 1, "", "Bitmap image is not valid"},
    {"ProcFile",
     {"capacity", "/proc/cpuinfo"},
     "/dev/null",
     1,
     "",
     "/proc/cpuinfo: Bitmap image is not valid"},
    {"MissingPicture",
     {"decode", "@/none.bmp"},
     "/dev/null",
     1,
     "",
     "Cannot open file @/none.bmp: No such file or directory"},
    {"PictureIsAFolder",
     {"capacity", "@/folder"},
     "/dev/null",
     1,
     "",
     "Cannot open file @/folder: Is a directory"},
    {"PictureIsADevice",
     {"decode", "/dev/null"},
     "/dev/null",
     1,
     "",
     "Cannot open file /dev/null: not a regular file"},
    {"MissingTextFile",
     {"encode", "@/p64.bmp", "@/out.bmp", "--text-file", "@/none.txt"},
     "/dev/null",
     1,
     "",
     "Cannot open file @/none.txt: No such file or directory"},
    {"SeveralPicturesNameTheFailedOne",
     {"capacity", "@/p64.bmp", "@/empty.bmp"},
     "/dev/null",
     1,
     "@/p64.bmp: 64x64 1530\n",
     "mirovant-cli: @/empty.bmp: Bitmap image is not valid\n"},
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class HostileRow : public Hostile, public testing::WithParamInterface<Row> {};

TEST_P(HostileRow, EndsWithItsCodeAndMessageWithinTheBounds) {
    const Row& row = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : row.args) args.push_back(inDir(*dir_, a));
    const BoundedRun run = runBounded(*dir_, args, inDir(*dir_, row.input));
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    EXPECT_EQ(run.out, inDir(*dir_, row.out));
    EXPECT_NE(run.err.find(inDir(*dir_, row.message)), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    if (!kSanitized) {
        EXPECT_LT(run.maxRssKb, kMaxRssKb);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_->path("out.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir_->path("out.png")));
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileRow, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure names the file that failed, whichever of the command's files it was: the picture
// (here while its rows are copied to the output), the output, the text or the passphrase file.
TEST_F(Hostile, AFailureNamesTheFileThatFailed) {
    Bytes cut = mirovant::test::makePng({"rgb", 2, 8}, 64, 64, 7);
    cut.resize(cut.size() * 2 / 3); // the file ends inside its pixels
    writeFile(dir_->path("cut.png"), cut);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const struct {
        std::vector<std::string> args;
        int outFd;
        std::string message;
    } cases[] = {
        {{"encode", "@/cut.png", "@/out.png", "--text", "A"},
         -1,
         "mirovant-cli: @/cut.png: PNG picture is not valid: the file ends too early; @/out.png is "
         "unchanged\n"},
        {{"encode", "@/p64.bmp", "-", "--text", "A"},
         full,
         "mirovant-cli: standard output: Stream write error: No space left on device\n"},
        {{"encode", "@/p64.bmp", "@/out.bmp", "--text-file", "@/folder"},
         -1,
         "mirovant-cli: Cannot open file @/folder: Is a directory\n"},
        {{"encode", "@/p64.bmp", "@/out.bmp", "--text", "A", "--passphrase-file", "@/folder"},
         -1,
         "mirovant-cli: @/folder: Stream read error: Is a directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(inDir(*dir_, a));
        const BoundedRun run = runBounded(*dir_, args, "/dev/null", {}, c.outFd);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, inDir(*dir_, c.message));
        EXPECT_FALSE(std::filesystem::exists(dir_->path("out.png")));
    }
    ::close(full);
}

// A small PNG of a large picture becomes a bitmap without the picture held: its rows go to
// their places in the file as they are read. One whose data breaks at its end leaves the output
// as it was; a bitmap that only memory could give a pipe is refused before anything is read.
TEST_F(Hostile, AZlibBombBecomesABitmapWithinTheBounds) {
    const std::string out = dir_->path("out.bmp"), broken = dir_->path("zeros-broken.png");
    const BoundedRun run =
        runBounded(*dir_, {"encode", dir_->path("zeros.png"), out, "--text", "x"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (!kSanitized) {
        EXPECT_LT(run.maxRssKb, kMaxRssKb);
    }
    const std::uint64_t bitmapBytes = 54 + std::uint64_t{8192} * 3 * 4096;
    EXPECT_EQ(std::filesystem::file_size(out), bitmapBytes);
    const BoundedRun decoded = runBounded(*dir_, {"decode", out});
    EXPECT_EQ(decoded.out, "x");

    {
        Bytes bytes = readFile(dir_->path("zeros.png"));
        bytes[bytes.size() - 30] ^= 0xFF; // in the last bytes of the image data
        writeFile(broken, bytes);
        const Bytes before = readFile(out);
        const BoundedRun failed =
            runBounded(*dir_, {"encode", broken, out, "--text", "y", "--force"});
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_NE(failed.err.find(broken + ": PNG picture is not valid"), std::string::npos)
            << failed.err;
        EXPECT_NE(failed.err.find(out + " is unchanged"), std::string::npos) << failed.err;
        EXPECT_TRUE(readFile(out) == before);
    } // the test's own memory freed: a child starts with it
    std::filesystem::remove(out);

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const BoundedRun piped = runBounded(
        *dir_, {"encode", dir_->path("zeros.png"), "-", "--text", "x", "--format", "bmp"},
        "/dev/null", {}, ends[1]);
    ::close(ends[1]);
    char any;
    EXPECT_EQ(::read(ends[0], &any, 1), 0); // nothing was written
    ::close(ends[0]);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.err,
              "mirovant-cli: Cannot write to standard output: a 8192x4096 picture makes a "
              "100663350-byte bitmap file, which a stream gets bottom row first, from memory: "
              "past the 67108864 bytes allowed; name an output file instead\n");
    if (!kSanitized) {
        EXPECT_LT(piped.maxRssKb, kMaxRssKb);
    }
}

TEST_F(Hostile, UnreadableFilesSayPermissionDenied) {
    namespace fs = std::filesystem;
    fs::permissions(dir_->root(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const char* name : {"locked.txt", "locked.bmp"}) {
        writeFile(dir_->path(name), std::string("text"));
        fs::permissions(dir_->path(name), fs::perms::none);
    }
    fs::create_directory(dir_->path("sealed"));
    fs::permissions(dir_->path("sealed"), fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"encode", "@/p64.bmp", "@/out.bmp", "--text-file", "@/locked.txt"},
         "Cannot open file @/locked.txt: Permission denied"},
        {{"decode", "@/locked.bmp"}, "Cannot open file @/locked.bmp: Permission denied"},
        {{"capacity", "@/p64.bmp", "@/locked.bmp"},
         "mirovant-cli: @/locked.bmp: Cannot open file @/locked.bmp: Permission denied"},
        {{"encode", "@/p64.bmp", "@/sealed/out.bmp", "--text", "A"},
         "Cannot create file @/sealed/out.bmp: Permission denied"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(inDir(*dir_, a));
        const BoundedRun run = runBounded(*dir_, args, "/dev/null", {}, -1, true);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(inDir(*dir_, c.message)), std::string::npos) << run.err;
    }
    fs::permissions(dir_->root(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::remove);
}

// A closed standard descriptor would be taken by the picture's own file: its bytes read as the
// text, or the text written into it.
TEST_F(Hostile, ClosedStandardDescriptorsAreNeverTakenByFiles) {
    const std::string picture = dir_->path("p64.bmp"), out = dir_->path("out.bmp");
    const Bytes before = readFile(picture);

    const BoundedRun noInput = runBounded(*dir_, {"encode", picture, out}, "/dev/null", {0});
    EXPECT_EQ(noInput.exitCode, 1);
    EXPECT_NE(noInput.err.find("No text was given to hide!"), std::string::npos) << noInput.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    ASSERT_EQ(
        runBounded(*dir_, {"encode", picture, out, "--text", "hi"}, "/dev/null", {2}).exitCode, 0);
    // The text has nowhere to go: an error, as cat gives it.
    const BoundedRun noOutput = runBounded(*dir_, {"decode", out}, "/dev/null", {1});
    EXPECT_EQ(noOutput.exitCode, 1) << noOutput.err;
    EXPECT_NE(noOutput.err.find("Bad file descriptor"), std::string::npos) << noOutput.err;
    const BoundedRun noError = runBounded(*dir_, {"decode", out, "none.bmp"}, "/dev/null", {2});
    EXPECT_EQ(noError.exitCode, 1);
    const auto hidden = hiddenText(readFile(out));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(std::string(hidden->begin(), hidden->end()), "hi");
    EXPECT_EQ(readFile(picture), before);
    std::filesystem::remove(out);
}

TEST_F(Hostile, AByteOrderMarkStartsNoText) {
    const std::string text = dir_->path("bom.txt"), out = dir_->path("out.bmp");
    writeFile(text, std::string("\xEF\xBB\xBFŁódź\n"));
    const BoundedRun encoded =
        runBounded(*dir_, {"encode", dir_->path("p64.bmp"), out, "--text-file", text});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    auto hidden = hiddenText(readFile(out));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(std::string(hidden->begin(), hidden->end()), "\xA3\xF3"
                                                           "d\x9F\r\n");
    // With --raw the bytes are hidden as they are, the mark included.
    ASSERT_EQ(runBounded(*dir_,
                         {"encode", "-f", dir_->path("p64.bmp"), out, "--raw", "--text-file", text})
                  .exitCode,
              0);
    hidden = hiddenText(readFile(out));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(std::string(hidden->begin(), hidden->begin() + 3), "\xEF\xBB\xBF");
    // A mark alone is no text; a bad character's place counts the mark's bytes.
    writeFile(text, std::string("\xEF\xBB\xBF"));
    EXPECT_NE(runBounded(*dir_, {"encode", "-f", dir_->path("p64.bmp"), out, "--text-file", text})
                  .err.find("No text was given"),
              std::string::npos);
    writeFile(text, std::string("\xEF\xBB\xBF"
                                "a\xFF"));
    EXPECT_NE(runBounded(*dir_, {"encode", "-f", dir_->path("p64.bmp"), out, "--text-file", text})
                  .err.find("line 1, column 2, byte offset 4"),
              std::string::npos);
    std::filesystem::remove(out);
}

// What a terminal gets: control characters escaped, in texts and in names; a pipe gets the bytes.
TEST_F(Hostile, TextsAndNamesCannotDriveTheTerminal) {
    const std::string evil = "red \x1B[31mtext\x07\r\nnext\tline\x7F";
    const std::string named = dir_->path("a\nb.bmp");
    const std::string clearing = dir_->path("c\x1B[2J.bmp");
    Bytes picture = makeBmp24({.width = 64, .height = 64, .seed = 3});
    std::string stored = "Uz";
    for (int i = 0; i < 4; ++i) stored += static_cast<char>(evil.size() >> (24 - 8 * i));
    stored += evil;
    hideBits(picture, Bytes(stored.begin(), stored.end()));
    writeFile(named, picture);
    writeFile(clearing, picture);

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string drawn;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0 || errno == EINTR;)
            if (got > 0) drawn.append(buffer, static_cast<std::size_t>(got));
    });
    const BoundedRun shown = runBounded(*dir_, {"decode", named}, "/dev/null", {}, slave);
    const BoundedRun raw = runBounded(*dir_, {"decode", "--raw", named}, "/dev/null", {}, slave);
    const BoundedRun missing =
        runBounded(*dir_, {"decode", dir_->path("x\x1B[2J.bmp"), named}, "/dev/null", {}, slave);
    const BoundedRun rawNamed =
        runBounded(*dir_, {"decode", "--raw", clearing, clearing}, "/dev/null", {}, slave);
    close(slave);
    reader.join();
    close(master);

    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(raw.exitCode, 0);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(rawNamed.exitCode, 0);
    // pty line discipline turns LF into CR LF on the way out.
    const std::string escaped = "red \\x1B[31mtext\\x07\r\nnext\tline\\x7F";
    const std::string rawText = "red \x1B[31mtext\x07\r\r\nnext\tline\x7F";
    const std::string oneLineName = dir_->path("a\\nb.bmp") + ": ";
    const std::string severalLine = oneLineName + "red \\x1B[31mtext\\x07\\nnext\tline\\x7F\r\n";
    // With --raw the texts go out as they are, on one line; the names are still made safe.
    const std::string rawLine =
        dir_->path("c\\x1B[2J.bmp") + ": red \x1B[31mtext\x07\\r\\nnext\tline\x7F\r\n";
    // A single text ends with a line break on a terminal, so the prompt starts on its own line.
    EXPECT_EQ(drawn, escaped + "\r\n" + rawText + "\r\n" + severalLine + rawLine + rawLine)
        << drawn;
    EXPECT_NE(missing.err.find("x\x1B[2J.bmp"), std::string::npos); // a file: as it is

    // Into a file: the stored text exactly (CR LF shown as LF).
    const BoundedRun piped = runBounded(*dir_, {"decode", named});
    EXPECT_EQ(piped.out, "red \x1B[31mtext\x07\nnext\tline\x7F");
    // Several pictures into a file: the name cannot forge a line.
    const BoundedRun several = runBounded(*dir_, {"decode", named, named});
    const std::string line = dir_->path("a\\nb.bmp") + ": red \x1B[31mtext\x07\\nnext\tline\x7F\n";
    EXPECT_EQ(several.out, line + line);
}

} // namespace

// The tool on a terminal of its own, ended by Ctrl-C typed there once `shown` has been drawn:
// the wait status, and all the terminal saw.
struct Interrupted {
    int status = -1;
    std::string seen;
};

Interrupted typeCtrlCOnceShown(const std::vector<std::string>& args, const std::string& shown) {
    const ToolCall call(args, {});
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // As from a terminal's shell, whatever this test was started with.
        std::signal(SIGINT, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(MIROVANT_CLI, call.argv(), call.envp());
        _exit(127);
    }
    Interrupted run;
    if (pid < 0) return run;
    bool typed = false;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0 || errno == EINTR;) {
        if (got <= 0) continue;
        run.seen.append(buffer, static_cast<std::size_t>(got));
        if (!typed && run.seen.find(shown) != std::string::npos)
            typed = write(master, "\x03", 1) == 1; // the terminal's interrupt character
    }
    waitpid(pid, &run.status, 0);
    close(master);
    return run;
}

// Ctrl-C during a long encode, once its progress shows: the tool ends by the signal (the shell
// says 130), the output is as it was and no temporary file is left.
TEST_F(Hostile, CtrlCStopsALongEncodeCleanly) {
    const struct {
        const char* picture;
        const char* output;
    } cases[] = {{"zeros.png", "old.bmp"}, {"tall.bmp", "old.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        TempDir dir;
        const std::string out = dir.path(c.output);
        writeFile(out, std::string("the old contents"));
        const Interrupted run =
            typeCtrlCOnceShown({"encode", "-f", dir_->path(c.picture), out, "--text", "x"}, "] 1%");
        EXPECT_NE(run.seen.find("Encoding ["), std::string::npos) << run.seen;
        ASSERT_TRUE(WIFSIGNALED(run.status)) << run.seen;
        EXPECT_EQ(128 + WTERMSIG(run.status), 130);
        EXPECT_EQ(readFile(out), Bytes(std::string_view("the old contents").begin(),
                                       std::string_view("the old contents").end()));
        EXPECT_EQ(dir.entries(), 1u);
    }
}
