// The slips a user makes with the tool, and what it does about each: an existing file is never
// written over unasked, a name that promises another format is refused, a text cut short or
// not shown as stored is said to be, counts speak proper Polish; and the option table against
// the help, the manual page and the bash completion.

#include "CliHarness.h"
#include "Help.h"
#include "OptionDocs.h"
#include "OptionTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace clitest;
using namespace std::string_literals;

namespace {

// Replaces each "@/" with what dir.path("") gives, searching again from the start after every
// replacement, so the table's arguments and expected messages name the real temporary folder;
// "@/photo.bmp" becomes that folder's path followed by photo.bmp.
std::string inFolder(const TempDir& dir, std::string s) {
    for (std::size_t at; (at = s.find("@/")) != std::string::npos;) s.replace(at, 2, dir.path(""));
    return s;
}

// A text of the given number of 'a' bytes, used to drive the byte counts in the plural-form cases.
std::string aText(std::size_t bytes) {
    return std::string(bytes, 'a');
}

// One row of the table: how the tool is started, what is typed if it asks, and how the run must
// end.
struct Slip {
    const char* name;
    std::vector<std::string> args; // "@/" is the test's folder
    bool terminal;                 // run on a terminal of its own, which answers any question
    const char* answer;            // typed after a question
    // Runs the tool with LANG=pl_PL.UTF-8; such a case is skipped when that locale is not
    // installed.
    bool polish;
    int exitCode;
    // Off a terminal, a text ending in a line break must be the very end of standard error, while
    // one without is only looked for inside it; on a terminal it is always looked for inside
    // everything seen.
    std::string says; // on standard error (on the terminal); empty: nothing on standard error
    // std::nullopt leaves standard output unchecked.
    std::optional<std::string> out; // standard output (not checked on a terminal)
    // Compared after the run with the bytes first written, so false means the run changed
    // photo.bmp.
    bool photoKept;                 // photo.bmp is as it was
};

// Each case starts from the same folder built in the test below; the swapped cases name
// result.bmp, which holds "old", as the picture and the existing photo.bmp as the output.
const Slip kSlips[] = {
    // The result of an earlier run given first: photo.bmp would be lost.
    {"SwappedWithoutTerminal",
     {"encode", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     false,
     "",
     false,
     1,
     "mirovant-cli: '@/photo.bmp' exists; give --force (-f) to write over it\n",
     "",
     true},
    {"SwappedOnTerminalAnsweredNo",
     {"encode", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     true,
     "n\n",
     false,
     1,
     "mirovant-cli: overwrite '@/photo.bmp'? [y/N] n",
     std::nullopt,
     true},
    {"SwappedOnTerminalAnsweredEnter",
     {"encode", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     true,
     "\n",
     false,
     1,
     "'@/photo.bmp' is not written over",
     std::nullopt,
     true},
    {"SwappedOnTerminalAnsweredYes",
     {"encode", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     true,
     "y\n",
     false,
     0,
     "overwrite '@/photo.bmp'? [y/N] y",
     std::nullopt,
     false},
    {"SwappedOnPolishTerminalAnsweredTak",
     {"encode", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     true,
     "t\n",
     true,
     0,
     "mirovant-cli: nadpisać '@/photo.bmp'? [t/N] t",
     std::nullopt,
     false},
    {"PolishRefusal",
     {"encode", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     false,
     "",
     true,
     1,
     "mirovant-cli: '@/photo.bmp' istnieje; podaj --force (-f), by go nadpisać\n",
     "",
     true},
    {"Force",
     {"encode", "-f", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     false,
     "",
     false,
     0,
     "",
     "",
     false},
    {"ForceAfterTheFiles",
     {"encode", "@/result.bmp", "@/photo.bmp", "--text", "Ala", "--force"},
     false,
     "",
     false,
     0,
     "",
     "",
     false},
    {"NoClobber",
     {"encode", "-n", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     false,
     "",
     false,
     1,
     "mirovant-cli: '@/photo.bmp' exists and is not written over (--no-clobber)\n",
     "",
     true},
    {"NoClobberAsksNothingOnATerminal",
     {"encode", "--no-clobber", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     true,
     "y\n",
     false,
     1,
     "(--no-clobber)",
     std::nullopt,
     true},
    {"TheLastOfForceAndNoClobberCounts",
     {"encode", "-f", "-n", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     false,
     "",
     false,
     1,
     "(--no-clobber)",
     "",
     true},
    {"LettersTogether",
     {"encode", "-nqf", "@/result.bmp", "@/photo.bmp", "--text", "Ala"},
     false,
     "",
     false,
     0,
     "",
     "",
     false},
    // Writing the result over the picture read is what the user asked for.
    {"InPlace",
     {"encode", "@/photo.bmp", "@/photo.bmp", "--text", "Ala"},
     false,
     "",
     false,
     0,
     "",
     "",
     false},
    {"InPlaceThroughALink",
     {"encode", "@/photo.bmp", "@/link.bmp", "--text", "Ala"},
     false,
     "",
     false,
     0,
     "",
     "",
     false},
    // Refused by its name before the picture is looked at (none.bmp does not exist).
    {"OutJpg",
     {"encode", "@/none.bmp", "@/out.jpg", "--text", "x"},
     false,
     "",
     false,
     1,
     "mirovant-cli: @/out.jpg: only BMP and PNG pictures are written, not .jpg; name the output "
     ".png or .bmp, or choose its format with --format png or --format bmp\n",
     "",
     true},
    {"OutWebpInCapitals",
     {"encode", "@/photo.bmp", "@/OUT.WEBP", "--text", "x"},
     false,
     "",
     false,
     1,
     "not .webp",
     "",
     true},
    {"OutJpgWithFormat",
     {"encode", "@/photo.bmp", "@/out.jpg", "--format", "png", "--text", "x"},
     false,
     "",
     false,
     0,
     "",
     "",
     true},
    // A zip hidden with --raw and decoded without: printed up to its first zero byte, with a note.
    {"ZipWithoutRaw",
     {"decode", "@/zip.bmp"},
     false,
     "",
     false,
     0,
     "mirovant-cli: @/zip.bmp: note: the hidden text was cut at a zero byte after its first 5 "
     "bytes of 12; --raw gives every byte\n",
     "PK\x03\x04\x14",
     true},
    {"ZipWithRaw",
     {"decode", "--raw", "@/zip.bmp"},
     false,
     "",
     false,
     0,
     "",
     "PK\x03\x04\x14\0\x08\0\x08\0ab"s,
     true},
    {"ZipQuiet", {"decode", "-q", "@/zip.bmp"}, false, "", false, 0, "", "PK\x03\x04\x14", true},
    {"ZipAmongOthers",
     {"decode", "@/result.bmp", "@/zip.bmp"},
     false,
     "",
     false,
     0,
     "mirovant-cli: @/zip.bmp: note: the hidden text was cut at a zero byte after its first 5 "
     "bytes of 12; --raw gives every byte\n",
     "@/result.bmp: old\n@/zip.bmp: PK\x03\x04\x14\n",
     true},
    {"ControlBytes",
     {"decode", "@/bell.bmp"},
     false,
     "",
     false,
     0,
     "mirovant-cli: @/bell.bmp: note: the hidden text holds bytes that are no text, the first at "
     "byte 3 of 4; --raw gives every byte as it is\n",
     "ab\x07z",
     true},
    // Counts in the three Polish plural forms; tiny.bmp holds no text at all.
    {"OneByte",
     {"encode", "@/tiny.bmp", "@/o.bmp", "--text", aText(1)},
     false,
     "",
     true,
     1,
     "Tekst zajmuje 1 bajt; ten obraz 3x6 mieści najwyżej 0.\n",
     "",
     true},
    {"TwoBytes",
     {"encode", "@/tiny.bmp", "@/o.bmp", "--text", aText(2)},
     false,
     "",
     true,
     1,
     "Tekst zajmuje 2 bajty; ten obraz 3x6 mieści najwyżej 0.\n",
     "",
     true},
    {"FiveBytes",
     {"encode", "@/tiny.bmp", "@/o.bmp", "--text", aText(5)},
     false,
     "",
     true,
     1,
     "Tekst zajmuje 5 bajtów; ten obraz 3x6 mieści najwyżej 0.\n",
     "",
     true},
    {"TwentyTwoBytes",
     {"encode", "@/tiny.bmp", "@/o.bmp", "--text", aText(22)},
     false,
     "",
     true,
     1,
     "Tekst zajmuje 22 bajty; ten obraz 3x6 mieści najwyżej 0.\n",
     "",
     true},
    {"HundredTwelveBytes",
     {"encode", "@/tiny.bmp", "@/o.bmp", "--text", aText(112)},
     false,
     "",
     true,
     1,
     "Tekst zajmuje 112 bajtów; ten obraz 3x6 mieści najwyżej 0.\n",
     "",
     true},
    {"OneByteInEnglish",
     {"encode", "@/tiny.bmp", "@/o.bmp", "--text", aText(1)},
     false,
     "",
     false,
     1,
     "The text takes 1 byte; this 3x6 picture holds at most 0.\n",
     "",
     true},
    // A usage error: one line and where to look.
    {"UsageError",
     {"encode", "@/photo.bmp"},
     false,
     "",
     false,
     2,
     "mirovant-cli: encode takes a picture and an output file\nTry 'mirovant-cli --help'.\n",
     "",
     true},
};

// Lets gtest show a failing case by its name rather than as the struct's raw bytes.
void PrintTo(const Slip& c, std::ostream* os) {
    *os << c.name;
}

// Builds the hidden message as "Uz", then the text's length in four bytes with the most
// significant first, then the text. For "old" that is 'U' 'z' 0 0 0 3 'o' 'l' 'd', which hideBits
// puts into the picture.
Bytes withText(Bytes picture, const std::string& text) {
    std::string message = "Uz";
    for (int shift = 24; shift >= 0; shift -= 8)
        message += static_cast<char>((text.size() >> shift) & 0xFF);
    message += text;
    hideBits(picture, Bytes(message.begin(), message.end()));
    return picture;
}

class Slips : public testing::TestWithParam<Slip> {};

TEST_P(Slips, EndAsTheUserWouldWish) {
    const Slip& c = GetParam();
    // GTEST_SKIP returns here, so no files are made and nothing is checked.
    if (c.polish && !polishLocaleInstalled()) GTEST_SKIP() << "no pl_PL.UTF-8 locale";
    TempDir dir;
    // Kept to compare photo.bmp against at the end; each seed gives a picture of its own.
    const Bytes photo = makeBmp24({.width = 40, .height = 30, .seed = 1});
    writeFile(dir.path("photo.bmp"), photo);
    // The link lets InPlaceThroughALink write to photo.bmp under another name.
    std::filesystem::create_symlink(dir.path("photo.bmp"), dir.path("link.bmp"));
    writeFile(dir.path("result.bmp"),
              withText(makeBmp24({.width = 40, .height = 30, .seed = 2}), "old"));
    writeFile(dir.path("zip.bmp"), withText(makeBmp24({.width = 40, .height = 30, .seed = 3}),
                                            std::string("PK\x03\x04\x14\0\x08\0\x08\0ab", 12)));
    writeFile(dir.path("bell.bmp"),
              withText(makeBmp24({.width = 40, .height = 30, .seed = 4}), "ab\x07z"));
    // At 3x6 the tool reports room for 0 bytes, so even a 1-byte text is refused; that refusal
    // carries the count under test.
    writeFile(dir.path("tiny.bmp"), makeBmp24({.width = 3, .height = 6, .seed = 5}));
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(inFolder(dir, arg));
    const std::vector<std::string> locale =
        c.polish ? std::vector<std::string>{"LANG=pl_PL.UTF-8"} : std::vector<std::string>{};

    if (c.terminal) {
        // Whenever "? [" appears, the case's answer is typed. Standard output and standard error
        // share the terminal, so only run.seen is searched.
        const TerminalRun run = runOnTerminal(args, {{"? [", c.answer}}, locale);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.seen;
        EXPECT_NE(run.seen.find(inFolder(dir, c.says)), std::string::npos) << run.seen;
    } else {
        const RunResult run = runCli(dir, args, {}, -1, locale);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // Three checks: no message means standard error must be empty; a message ending in a line
        // break must end standard error; any other message must appear somewhere in it.
        if (c.says.empty())
            EXPECT_EQ(run.err, "");
        else if (c.says.ends_with('\n'))
            EXPECT_TRUE(run.err.ends_with(inFolder(dir, c.says))) << run.err;
        else
            EXPECT_NE(run.err.find(inFolder(dir, c.says)), std::string::npos) << run.err;
        if (c.out) EXPECT_EQ(run.out, inFolder(dir, *c.out));
    }
    // Checked in both branches, so a refusal must leave photo.bmp untouched and an accepted run
    // must change it.
    EXPECT_EQ(readFile(dir.path("photo.bmp")) == photo, c.photoKept);
    // A failed run must not leave out.jpg behind. OutJpgWithFormat succeeds, so it is not checked
    // here.
    if (c.exitCode != 0) EXPECT_FALSE(std::filesystem::exists(dir.path("out.jpg")));
}

// Test names come from each case's name, so a failure reads as, for example, Cases/Slips.Force.
INSTANTIATE_TEST_SUITE_P(Cases, Slips, testing::ValuesIn(kSlips),
                         [](const auto& info) { return std::string(info.param.name); });

// -q leaves out the progress bar a terminal otherwise shows.
TEST(Quiet, DrawsNoProgressBar) {
    // The first run, with nothing to quiet it, must show "Encoding [" on the terminal, which shows
    // the bar is drawn there at all.
    TempDir dir;
    writeFile(dir.path("in.bmp"), makeBmp24({.width = 40, .height = 30, .seed = 7}));
    const std::vector<std::string> args = {"encode", dir.path("in.bmp"), dir.path("out.bmp"),
                                           "--text", std::string(100, 'x')};
    const TerminalRun shown = runOnTerminal(args, {});
    EXPECT_EQ(shown.exitCode, 0) << shown.seen;
    EXPECT_NE(shown.seen.find("Encoding ["), std::string::npos) << shown.seen;
    std::vector<std::string> quiet = args;
    // Both flags go right after "encode". -f is needed because the first run already wrote
    // out.bmp; without it the tool would ask on the terminal, and no answer is set up.
    quiet.insert(quiet.begin() + 1, {"-q", "-f"});
    const TerminalRun hidden = runOnTerminal(quiet, {});
    EXPECT_EQ(hidden.exitCode, 0) << hidden.seen;
    // Not even a blank line may reach the terminal.
    EXPECT_EQ(hidden.seen, "");
}

// Splits at each '\n'. Empty lines in the middle are kept, a final line break adds no empty line,
// and empty text gives no lines; "a\n\nb\n" gives "a", "", "b". A last line without a break still
// counts, because find returns npos and std::min clamps it to the size.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::size_t columns(const std::string& line) {
    std::size_t count = 0;
    // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx), so each code point is
    // one column; "ć", two bytes, counts as one.
    for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Runs of blanks and line breaks as one blank: a help's sentences as written, before wrapping.
std::string collapsed(const std::string& text) {
    // Leading blanks are dropped and a trailing run leaves one blank; "  a\n  b " becomes "a b ".
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\n')
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    return out;
}

// Whether a help lists the option in its first column ("  -f, --force", "      --raw").
bool lists(const std::string& help, const mirovant::cli::OptionRow& option) {
    // The search for a blank starts at index 4, so a blank among the first four characters, such
    // as the one after "-f,", does not end the name. The name stops at the next blank, dropping
    // any argument placeholder that follows.
    const std::string flags = mirovant::cli::optionFlags(option, false);
    const std::string name = flags.substr(
        0, flags.find(' ', 4) == std::string::npos ? flags.size() : flags.find(' ', 4));
    for (const std::string& line : linesOf(help))
        if (line.starts_with("  " + name + " ") || line == "  " + name) return true;
    return false;
}

std::string sourceFile(const std::string& path) {
    // MIROVANT_SOURCE_DIR has to come from the build; paths are relative to the source tree, not
    // the test's folder.
    const Bytes bytes = readFile(std::string(MIROVANT_SOURCE_DIR) + "/" + path);
    return {bytes.begin(), bytes.end()};
}

// Every help fits 80 columns, opens with three examples and lists exactly the options the
// table gives it, in English and Polish; the manual page's options section and the bash
// completion are what the table makes (scripts/update-option-docs.sh writes them again).
TEST(OptionTable, MakesTheHelpTheManualPageAndTheCompletion) {
    using namespace mirovant::cli;
    TempDir dir;
    // The empty entry means no LANG is added, which is English; Polish runs only when its locale
    // is installed.
    std::vector<std::vector<std::string>> locales = {{}};
    if (polishLocaleInstalled()) locales.push_back({"LANG=pl_PL.UTF-8"});
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale.empty() ? "English" : locale[0]);
        const RunResult help = runCli(dir, {"--help"}, {}, -1, locale);
        ASSERT_EQ(help.exitCode, 0);
        const auto lines = linesOf(help.out);
        ASSERT_GT(lines.size(), 5u);
        for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(lines[i].starts_with("  mirovant-cli "));
        for (const OptionRow& option : optionTable())
            EXPECT_TRUE(lists(help.out, option)) << option.longName;
        std::vector<std::string> all = lines;
        for (const CommandRow& command : commandTable()) {
            const RunResult own =
                runCli(dir, {std::string(command.name), "--help"}, {}, -1, locale);
            EXPECT_EQ(own.exitCode, 0);
            // A command's own help must list an option exactly when the option's commands bits
            // include that command's bit, so no option is left out and no extra one is shown.
            for (const OptionRow& option : optionTable())
                EXPECT_EQ(lists(own.out, option), (option.commands & command.bit) != 0)
                    << command.name << " " << option.longName;
            const auto more = linesOf(own.out);
            all.insert(all.end(), more.begin(), more.end());
        }
        // Covers the main help and every command's help, in each locale tried.
        for (const std::string& line : all) EXPECT_LE(columns(line), 80u) << line;
    }
    // Only the English text is compared with the table. Collapsing blanks lets each option's scope
    // prefix and help sentence match however the help wraps them.
    const std::string english = collapsed(runCli(dir, {"--help"}).out);
    for (const OptionRow& option : optionTable())
        EXPECT_NE(english.find(scopePrefix(option) + option.help), std::string::npos)
            << option.longName;
    EXPECT_EQ(runCli(dir, {"-h"}).out, runCli(dir, {"--help"}).out);
    EXPECT_EQ(runCli(dir, {"-V"}).out, runCli(dir, {"--version"}).out);
    // -h placed after an operand must still give exactly the command's own help.
    EXPECT_EQ(runCli(dir, {"decode", "x.bmp", "-h"}).out, runCli(dir, {"decode", "--help"}).out);

    const std::string manual = sourceFile("docs/mirovant-cli.1");
    const std::size_t start = manual.find(".SH OPTIONS\n");
    ASSERT_NE(start, std::string::npos);
    // The section runs from ".SH OPTIONS" up to and including the line break before the next ".SH
    // ". With no later section, npos + 1 wraps to 0 and the huge count makes substr take the rest
    // of the file.
    EXPECT_EQ(manual.substr(start, manual.find("\n.SH ", start) + 1 - start), manualOptions())
        << "scripts/update-option-docs.sh writes the section again from the table";
    // The whole completion file must match byte for byte.
    EXPECT_EQ(sourceFile("data/bash-completion/mirovant-cli"), bashCompletion())
        << "scripts/update-option-docs.sh writes the completion again from the table";
}

} // namespace
