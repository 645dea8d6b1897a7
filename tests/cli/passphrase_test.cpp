// mirovant-cli with a passphrase: the text hidden as a sealed, printable text that only the
// passphrase opens; the passphrase taken from a file, standard input or the terminal, never
// from the arguments, and never shown.

#include "CliHarness.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using namespace clitest;

namespace {

// Tests that the command-line tool seals a hidden text with a passphrase, opens it again, and
// refuses bad passphrase sources. Each test writes a 64x48 bitmap and a passphrase file into a
// fresh temporary directory and runs the tool as a separate process, through runCli, or through
// runOnTerminal when a terminal is needed. It then checks exit code, output, error text and the
// files left behind. Some tests read the stored text straight from the picture, or write a changed
// one back, to check its printable form and size. Errors use exit code 2 for wrong arguments and 1
// for a failed run.
constexpr const char* kWrong = "mirovant-cli: wrong passphrase, or the hidden text was changed\n";
constexpr const char* kSealedNote = "mirovant-cli: the hidden text is encrypted; --passphrase-file "
                                    "FILE or --ask-passphrase decrypts it\n";

// Copies the bytes one for one into a string, with no change of encoding, so zero and high bytes
// survive.
std::string asString(const Bytes& b) {
    return {b.begin(), b.end()};
}

// The text hidden in a picture file, as stored.
std::string storedText(const std::string& path) {
    // A picture with nothing hidden marks the test failed but does not stop it; the empty string
    // returned lets the caller's own checks fail too.
    const auto hidden = hiddenText(readFile(path));
    EXPECT_TRUE(hidden);
    return hidden ? asString(*hidden) : std::string();
}

class CliPassphrase : public testing::Test {
protected:
    // The passphrase file ends in a newline; other tests show that only the first line, without
    // its line end, is used.
    void SetUp() override {
        writeFile(dir.path("in.bmp"),
                  makeBmp24({.width = 64, .height = 48, .seed = 3})); // holds 1146 bytes
        writeFile(dir.path("pass.txt"), std::string("korek w butelce\n"));
    }
    std::string in() const { return dir.path("in.bmp"); }
    std::string out() const { return dir.path("out.bmp"); }
    std::string pass() const { return dir.path("pass.txt"); }

    TempDir dir;
};

// One encode and decode round trip; raw selects --raw on encode and the checks that apply to it.
struct SealedTrip {
    const char* name;
    std::string given; // the text as the user gives it (--text-file)
    bool raw;
    // For a non-raw text this differs from given: the line end becomes \r\n and the letters are
    // stored as single bytes, so it is compared as exact bytes.
    std::string plain; // what decode --raw with the passphrase gives back
    // Only checked when raw is false, so the empty value in the raw cases is never read.
    std::string shown; // what decode with the passphrase prints without --raw
};

const SealedTrip kSealedTrips[] = {
    {"PolishLines", "Zażółć gęślą\njaźń", false, "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9\r\nja\x9F\xF1",
     "Zażółć gęślą\njaźń"},
    {"RawWithZeroBytes", std::string("\0a\r\n\xFF\0", 6), true, std::string("\0a\r\n\xFF\0", 6),
     ""},
    {"RawUtf8AsBytes", "Łódź\n", true, "Łódź\n",
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA\n"},
};

// Lets gtest name a failing case by its name instead of dumping its byte strings.
void PrintTo(const SealedTrip& c, std::ostream* os) {
    *os << c.name;
}

class CliSealedTrip : public CliPassphrase, public testing::WithParamInterface<SealedTrip> {};

TEST_P(CliSealedTrip, HidesASealedTextThatOnlyThePassphraseOpens) {
    const SealedTrip& c = GetParam();
    writeFile(dir.path("text.txt"), c.given);
    std::vector<std::string> args{
        "encode", in(), out(), "--text-file", dir.path("text.txt"), "--passphrase-file", pass()};
    // --raw belongs to encode; decode takes its own --raw below.
    if (c.raw) args.push_back("--raw");
    const RunResult encoded = runCli(dir, args);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(encoded.err, "");

    // Stored: a printable text every reader of the layout finds, of the size the format gives.
    const std::string stored = storedText(out());
    EXPECT_TRUE(stored.starts_with("MVX1:")) << stored;
    // ASSERT stops at the first character outside the printable range 0x21 to 0x7E, so a broken
    // text gives one failure, not one per character.
    for (const char ch : stored) ASSERT_TRUE(ch >= 0x21 && ch <= 0x7E) << stored;
    // After the five-character prefix come plain plus 56 bytes in unpadded base64, which is
    // ceil(4n/3) characters; for 5 bytes of plain, n is 61 and (244+2)/3 gives 82, so the stored
    // text has 87 characters.
    EXPECT_EQ(stored.size(), 5 + ((c.plain.size() + 56) * 4 + 2) / 3);

    // Without a passphrase: the stored text as it is, and a note on what opens it.
    const RunResult asStored = runCli(dir, {"decode", out()});
    EXPECT_EQ(asStored.exitCode, 0);
    // Without a passphrase the sealed text is printed unchanged and the run still succeeds; only
    // the note on standard error tells that it is sealed.
    EXPECT_EQ(asStored.out, stored);
    EXPECT_EQ(asStored.err, kSealedNote);

    const RunResult raw = runCli(dir, {"decode", out(), "--raw", "--passphrase-file", pass()});
    EXPECT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_EQ(raw.out, c.plain);
    EXPECT_EQ(raw.err, "");
    if (!c.raw) {
        // The passphrase from standard input this time.
        const RunResult shown =
            runCli(dir, {"decode", out(), "--passphrase-file", "-"}, "korek w butelce\r\n");
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.out, c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliSealedTrip, testing::ValuesIn(kSealedTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers both a wrong passphrase and a changed text, and expects the same single message for both,
// with nothing on standard output.
TEST_F(CliPassphrase, WrongPassphraseOrChangedTextPrintsNothing) {
    ASSERT_EQ(runCli(dir, {"encode", in(), out(), "--text", "Tajne", "--passphrase-file", pass()})
                  .exitCode,
              0);
    const RunResult wrong =
        runCli(dir, {"decode", out(), "--passphrase-file", "-"}, "korek w butelcE\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, kWrong);

    // One bit of the stored text flipped, at the start of its base64, in the middle, at the end.
    const std::string stored = storedText(out());
    // Position 5 is the first character after the "MVX1:" prefix.
    for (const std::size_t at : {std::size_t{5}, stored.size() / 2, stored.size() - 1}) {
        std::string changed = stored;
        changed[at] = static_cast<char>(changed[at] ^ 0x02);
        // The changed text is hidden again behind a header whose last byte holds its length; one
        // byte is enough, since the stored text of "Tajne" is 87 characters.
        Bytes message{0x55, 0x7A, 0, 0, 0, static_cast<std::uint8_t>(changed.size())};
        for (const char ch : changed) message.push_back(static_cast<std::uint8_t>(ch));
        Bytes file = readFile(out());
        hideBits(file, message);
        writeFile(dir.path("changed.bmp"), file);
        const RunResult r =
            runCli(dir, {"decode", dir.path("changed.bmp"), "--passphrase-file", pass()});
        EXPECT_EQ(r.exitCode, 1) << at;
        EXPECT_EQ(r.out, "") << at;
        EXPECT_EQ(r.err, kWrong) << at;
    }
}

// A picture with plain text and a passphrase given must fail rather than print the plain text as
// if it had been decrypted.
TEST_F(CliPassphrase, PlainTextIsNotPassedOffAsDecrypted) {
    ASSERT_EQ(runCli(dir, {"encode", in(), out(), "--text", "jawny"}).exitCode, 0);
    const RunResult r = runCli(dir, {"decode", out(), "--passphrase-file", pass()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mirovant-cli: the hidden text is not encrypted\n");
}

TEST_F(CliPassphrase, SeveralPicturesTakeThePassphraseOnce) {
    for (const char* name : {"a.bmp", "b.bmp"})
        ASSERT_EQ(runCli(dir, {"encode", in(), dir.path(name), "--text", name, "--passphrase-file",
                               pass()})
                      .exitCode,
                  0);
    ASSERT_EQ(runCli(dir, {"encode", in(), dir.path("c.bmp"), "--text", "jawny"}).exitCode, 0);
    const std::string a = dir.path("a.bmp"), b = dir.path("b.bmp"), c = dir.path("c.bmp");

    // Standard input can give the passphrase only once: read once, it opens both.
    const RunResult opened =
        runCli(dir, {"decode", a, b, c, "--passphrase-file", "-"}, "korek w butelce\n");
    // The run goes on past the unencrypted picture c, so a and b are still printed, but the exit
    // code reports the failure.
    EXPECT_EQ(opened.exitCode, 1);
    EXPECT_EQ(opened.out, a + ": a.bmp\n" + b + ": b.bmp\n");
    EXPECT_EQ(opened.err, "mirovant-cli: " + c + ": the hidden text is not encrypted\n");

    const RunResult asStored = runCli(dir, {"decode", a, c});
    EXPECT_EQ(asStored.exitCode, 0);
    // Without a passphrase the sealed picture a prints its stored text with a note, and the run
    // still exits 0.
    EXPECT_EQ(asStored.out, a + ": " + storedText(a) + "\n" + c + ": jawny\n");
    EXPECT_EQ(asStored.err, "mirovant-cli: " + a +
                                ": the hidden text is encrypted; --passphrase-file FILE or "
                                "--ask-passphrase decrypts it\n");
}

TEST_F(CliPassphrase, CapacityTellsWhatFitsEncryptedAndEncodeKeepsToIt) {
    writeFile(dir.path("tiny.bmp"),
              makeBmp24({.width = 10, .height = 20, .seed = 1})); // holds 69 bytes: no sealed text
    EXPECT_EQ(runCli(dir, {"capacity", in()}).out, "64x48 1146\n");
    // 799 is the largest text whose sealed size fits in 1146: 5 + (855*4+2)/3 is 1145, while 800
    // bytes would take 1147.
    EXPECT_EQ(runCli(dir, {"capacity", in(), "--encrypted"}).out, "64x48 799\n");
    EXPECT_EQ(runCli(dir, {"capacity", dir.path("tiny.bmp"), "--encrypted"}).out, "10x20 0\n");

    const RunResult full = runCli(
        dir, {"encode", in(), out(), "--text", std::string(799, 'x'), "--passphrase-file", pass()});
    ASSERT_EQ(full.exitCode, 0) << full.err;
    // 1141 characters after the prefix: the last one alone would carry no whole byte.
    EXPECT_EQ(storedText(out()).size(), 1145u);
    EXPECT_EQ(runCli(dir, {"decode", out(), "--passphrase-file", pass()}).out,
              std::string(799, 'x'));

    const RunResult over = runCli(dir, {"encode", in(), dir.path("over.bmp"), "--text",
                                        std::string(800, 'x'), "--passphrase-file", pass()});
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_EQ(over.err, "mirovant-cli: This picture is too small to hide this text!\n"
                        "The text takes 800 bytes, 1147 once encrypted; this 64x48 picture holds "
                        "at most 1146, which is 799 bytes of text once encrypted.\n");
    // A text that does not fit must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path("over.bmp")));
}

// Each form of passphrase in the arguments is a usage error, and the error text must not repeat
// the secret.
TEST_F(CliPassphrase, PassphraseNeverComesFromTheArguments) {
    const std::string secret = "S3kret-w-argumencie";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"encode", in(), out(), "--text", "A", "--passphrase=" + secret},
             {"decode", in(), "--passphrase", secret},
             {"decode", in(), "--password=" + secret}}) {
        const RunResult r = runCli(dir, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("use --passphrase-file FILE or --ask-passphrase"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
}

struct BadSource {
    const char* name;
    // "@" in extra stands for the path of pass.txt and is replaced when the arguments are built.
    std::string fileContent; // written to pass.txt unless the args name another file
    std::vector<std::string> extra;
    // Given on standard input; when not empty, --text is left out, so standard input is expected
    // to give the text as well.
    std::string input;
    int exitCode;
    std::string message;
};

const BadSource kBadSources[] = {
    {"EmptyFirstLine", "\nkorek\n", {"--passphrase-file", "@"}, "", 1, "the passphrase is empty"},
    {"EmptyFile", "", {"--passphrase-file", "@"}, "", 1, "the passphrase is empty"},
    {"TooLong",
     std::string(1025, 'p'),
     {"--passphrase-file", "@"},
     "",
     1,
     "the passphrase is longer than 1024 bytes"},
    {"MissingFile", "", {"--passphrase-file", "none.txt"}, "", 1, "Cannot open file none.txt"},
    {"StdinForBoth", "", {"--passphrase-file", "-"}, "text", 2, "standard input cannot give"},
    {"TwoSources",
     "",
     {"--passphrase-file", "@", "--ask-passphrase"},
     "",
     2,
     "give either --passphrase-file or --ask-passphrase"},
};

class CliBadSource : public CliPassphrase, public testing::WithParamInterface<BadSource> {};

TEST_P(CliBadSource, IsRefusedAndNothingIsWritten) {
    const BadSource& c = GetParam();
    writeFile(pass(), c.fileContent);
    std::vector<std::string> args{"encode", in(), out()};
    if (c.input.empty()) args.insert(args.end(), {"--text", "A"});
    for (const std::string& a : c.extra) args.push_back(a == "@" ? pass() : a);
    const RunResult r = runCli(dir, args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Every refused source, whether exit code 1 or 2, must leave no output file.
    EXPECT_FALSE(std::filesystem::exists(out()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliBadSource, testing::ValuesIn(kBadSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliPassphrase, StandardInputGivesOneThingOnly) {
    // Standard input given both for the passphrase and for the text, the input picture or the
    // decode output; each is a usage error.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"encode", in(), out(), "--text-file", "-", "--passphrase-file", "-"},
             {"encode", "-", out(), "--text", "A", "--passphrase-file", "-"},
             {"decode", in(), "-", "--passphrase-file", "-"}}) {
        const RunResult r = runCli(dir, args, "korek w butelce\n");
        EXPECT_EQ(r.exitCode, 2) << args[1];
        EXPECT_NE(r.err.find("standard input cannot give the passphrase and the text or a picture"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(CliPassphrase, AFirstLineLongestAllowedIsTaken) {
    // A first line of exactly 1024 bytes is accepted, and the \r\n and the second line are not
    // part of the passphrase.
    writeFile(pass(), std::string(1024, 'p') + "\r\nsecond line");
    ASSERT_EQ(
        runCli(dir, {"encode", in(), out(), "--text", "A", "--passphrase-file", pass()}).exitCode,
        0);
    writeFile(dir.path("same.txt"), std::string(1024, 'p'));
    // A file holding only the 1024 bytes, with no line end, opens it, which shows the same
    // passphrase was used.
    EXPECT_EQ(runCli(dir, {"decode", out(), "--passphrase-file", dir.path("same.txt")}).out, "A");
}

TEST_F(CliPassphrase, AsksOnTheTerminalWithoutEcho) {
    const TerminalRun encoded =
        runOnTerminal({"encode", in(), out(), "--text", "Tajne spotkanie", "--ask-passphrase"},
                      {{"Passphrase: ", "tajne hasło\n"}, {"Passphrase again: ", "tajne hasło\n"}});
    EXPECT_EQ(encoded.exitCode, 0) << encoded.seen;
    // "tajne" is lower case and the hidden text starts with "Tajne", so this finds only an echoed
    // passphrase.
    EXPECT_EQ(encoded.seen.find("tajne"), std::string::npos) << encoded.seen;

    const TerminalRun decoded =
        runOnTerminal({"decode", out(), "--ask-passphrase"}, {{"Passphrase: ", "tajne hasło\n"}});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.seen;
    // After the prompt only the line end appears, not the typed passphrase, and then the decoded
    // text.
    EXPECT_NE(decoded.seen.find("Passphrase: \r\nTajne spotkanie"), std::string::npos)
        << decoded.seen;
    EXPECT_EQ(decoded.seen.find("tajne"), std::string::npos) << decoded.seen;

    const TerminalRun differ =
        runOnTerminal({"encode", in(), dir.path("differ.bmp"), "--text", "A", "--ask-passphrase"},
                      {{"Passphrase: ", "tajne hasło\n"}, {"Passphrase again: ", "tajne haslo\n"}});
    EXPECT_EQ(differ.exitCode, 1);
    EXPECT_NE(differ.seen.find("the two passphrases differ"), std::string::npos) << differ.seen;
    EXPECT_FALSE(std::filesystem::exists(dir.path("differ.bmp")));
}

TEST_F(CliPassphrase, StandardInputAtATerminalIsAskedWithoutEchoToo) {
    // When standard input is a terminal, --passphrase-file - prompts and reads without echo just
    // as --ask-passphrase does.
    const TerminalRun encoded = runOnTerminal(
        {"encode", in(), out(), "--text", "Tajne spotkanie", "--passphrase-file", "-"},
        {{"Passphrase: ", "tajne hasło\n"}, {"Passphrase again: ", "tajne hasło\n"}});
    EXPECT_EQ(encoded.exitCode, 0) << encoded.seen;
    EXPECT_EQ(encoded.seen.find("tajne"), std::string::npos) << encoded.seen;

    const TerminalRun decoded = runOnTerminal({"decode", out(), "--passphrase-file", "-"},
                                              {{"Passphrase: ", "tajne hasło\n"}});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.seen;
    EXPECT_NE(decoded.seen.find("Passphrase: \r\nTajne spotkanie"), std::string::npos)
        << decoded.seen;
    EXPECT_EQ(decoded.seen.find("tajne"), std::string::npos) << decoded.seen;
    // Echo must be back on at the end, so the terminal is left as it was found.
    EXPECT_TRUE(decoded.echoAtEnd);
}

TEST_F(CliPassphrase, CtrlCAtThePromptGivesTheEchoBack) {
    const TerminalRun stopped = runOnTerminal(
        {"encode", in(), out(), "--text", "A", "--ask-passphrase"}, {{"Passphrase: ", "\x03"}});
    EXPECT_EQ(stopped.exitCode, 128 + SIGINT) << stopped.seen;
    EXPECT_TRUE(stopped.echoAtEnd);
    EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(CliPassphrase, SpeaksPolishWhenTheLocaleAsks) {
    if (!polishLocaleInstalled())
        GTEST_SKIP() << "no pl_PL.UTF-8 locale (scripts/setup.sh makes it)";
    // Passed as the environment for the run, so only these calls get the Polish locale.
    const std::vector<std::string> pl = {"LANG=pl_PL.UTF-8"};
    ASSERT_EQ(
        runCli(dir, {"encode", in(), out(), "--text", "A", "--passphrase-file", pass()}).exitCode,
        0);
    writeFile(dir.path("wrong.txt"), std::string("korek w butelce!\n"));
    const RunResult wrong =
        runCli(dir, {"decode", out(), "--passphrase-file", dir.path("wrong.txt")}, {}, -1, pl);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, "mirovant-cli: błędne hasło albo ukryty tekst został zmieniony\n");
    EXPECT_EQ(runCli(dir, {"decode", out()}, {}, -1, pl).err,
              "mirovant-cli: ukryty tekst jest zaszyfrowany; odszyfrowuje go --passphrase-file "
              "PLIK lub --ask-passphrase\n");
    // Each number in its place in the Polish sentence.
    const RunResult over = runCli(dir,
                                  {"encode", in(), dir.path("over.bmp"), "--text",
                                   std::string(800, 'x'), "--passphrase-file", pass()},
                                  {}, -1, pl);
    // The same numbers as the English message, 800, 1147, 1146 and 799, each in its own place in
    // the Polish sentence.
    EXPECT_EQ(over.err, "mirovant-cli: Ta bitmapa jest za mała do zakodowania tej informacji!\n"
                        "Tekst zajmuje 800 bajtów, 1147 po zaszyfrowaniu; ten obraz 64x48 mieści "
                        "najwyżej 1146, czyli 799 bajtów tekstu po zaszyfrowaniu.\n");
    const TerminalRun asked = runOnTerminal({"decode", out(), "--ask-passphrase"},
                                            {{"Hasło: ", "korek w butelce\n"}}, pl);
    EXPECT_EQ(asked.exitCode, 0) << asked.seen;
    EXPECT_NE(asked.seen.find("Hasło: \r\nA"), std::string::npos) << asked.seen;
    EXPECT_NE(runCli(dir, {"--help"}, {}, -1, pl).out.find("hasłem z pierwszego wiersza"),
              std::string::npos);
}

TEST(CliPassphraseHelp, NamesTheOptions) {
    TempDir dir;
    const RunResult r = runCli(dir, {"--help"});
    for (const char* word : {"--passphrase-file FILE", "--ask-passphrase", "--encrypted"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    // The help for decode mentions the prefix that marks a sealed text.
    EXPECT_NE(runCli(dir, {"decode", "--help"}).out.find("MVX1:"), std::string::npos);
}

} // namespace
