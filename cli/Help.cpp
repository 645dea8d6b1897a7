/*
 * Builds the tool's help text in the user's language from the command and option tables. helpText
 * either hands one known command to commandHelp or puts together the general help: the intro, a
 * usage line per command, the command list, every option with the commands it applies to, the exit
 * codes and a closing note. entry lays out the two-column rows, and wrapText wraps every paragraph
 * to 80 columns. Texts defined here are only marked with N_, and tr translates them where they are
 * put together, so the catalogue lookup happens after startLanguage.
 */
#include "Help.h"

#include "Language.h"

namespace mirovant::cli {
namespace {

constexpr std::size_t kColumn = 25; // where the descriptions of options and commands start

constexpr const char* kIntro =
    N_("mirovant-cli hides a text in a BMP or PNG picture and reads it back.\n"
       "\n"
       "  mirovant-cli encode photo.png out.png --text \"Meet at five\"\n"
       "  mirovant-cli decode out.png\n"
       "  mirovant-cli capacity photo.png\n");

constexpr const char* kExitCodes = N_("Exit codes:\n"
                                      "  0  done\n"
                                      "  1  refused, or a file error: nothing is written\n"
                                      "  2  wrong usage\n"
                                      "  3  the picture holds no hidden text\n");

constexpr const char* kMore =
    N_("With several pictures the exit code is the worst of theirs: 1, then 3, then 0. "
       "'mirovant-cli COMMAND --help' tells more about a command, 'man mirovant-cli' about all.");

std::size_t columns(std::string_view text) {
    std::size_t count = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per
    // character. For example, "é" is two bytes but one column, so translated Polish text still
    // lines up at kColumn.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A name in the first column, its description wrapped beside it (below it when the name is too
// long to leave room).
std::string entry(const std::string& name, std::string_view description) {
    std::string line = name;
    // The name needs at least one space after it before the description. A 24-column name (24 + 1
    // >= 25) moves the description to the next line, indented to column 25. A 10-column name is
    // padded with 15 spaces instead.
    if (columns(name) + 1 >= kColumn)
        line += "\n" + std::string(kColumn, ' ');
    else
        line += std::string(kColumn - columns(name), ' ');
    // Both indent and used are kColumn, so wrapped lines of the description start under its first
    // word.
    return line + wrapText(description, kColumn, kColumn);
}

// With only null, there is one line per command in table order. Otherwise only the row whose
// address equals only is kept, so only must point into commandTable(). Lines after the first are
// indented by the width of the translated label, so the "mirovant-cli" parts line up.
std::string usageLines(const CommandRow* only) {
    const std::string label = std::string(tr("Usage:")) + " ";
    std::string lines;
    for (const CommandRow& command : commandTable()) {
        if (only != nullptr && only != &command) continue;
        lines += (lines.empty() ? label : std::string(columns(label), ' ')) + "mirovant-cli " +
                 std::string(command.name) + " " + tr(command.usage) + " " + tr("[OPTION]...") +
                 "\n";
    }
    return lines;
}

// Order: the command's usage line, its one-line help, its longer description, then only the
// options whose command bits include this command's bit. An option's details are appended after ".
// " to its help.
std::string commandHelp(const CommandRow& command) {
    std::string text = usageLines(&command) + "\n";
    text += wrapText("mirovant-cli " + std::string(command.name) + ": " + tr(command.help), 0, 0);
    text += "\n" + wrapText(tr(command.about), 0, 0) + "\n" + tr("Options:") + "\n";
    for (const OptionRow& option : optionTable()) {
        if ((option.commands & command.bit) == 0) continue;
        std::string description = tr(option.help);
        if (option.details != nullptr) description += std::string(". ") + tr(option.details);
        text += entry("  " + optionFlags(option, true), description);
    }
    return text;
}

} // namespace

// Splits text at spaces and line breaks into words. column tracks the current position, starting
// from used, so that the first line continues a line the caller has already begun.
std::string wrapText(std::string_view text, std::size_t indent, std::size_t used,
                     std::size_t width) {
    std::string out;
    std::size_t column = used;
    bool lineStart = true;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (!word.empty()) {
            // Breaks before a word when one space plus the word would pass width. For example,
            // with width 80 and column 75, a 5-column word gives 75 + 1 + 5 = 81 and goes to a new
            // line. The first word on a line is never moved, so a word longer than width stays
            // whole.
            if (!lineStart && column + 1 + columns(word) > width) {
                out += "\n" + std::string(indent, ' ');
                column = indent;
                lineStart = true;
            }
            if (!lineStart) {
                out += ' ';
                ++column;
            }
            out += word;
            column += columns(word);
            lineStart = false;
        }
        // Runs of spaces give empty words, which are skipped, so they collapse to one space. Each
        // '\n' starts a new indented line, so "\n\n" leaves an empty line between paragraphs.
        if (end < text.size() && text[end] == '\n') {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        at = end + 1;
    }
    // The result always ends with a line break, so callers can append pieces one after another.
    return out + "\n";
}

std::string optionFlags(const OptionRow& option, bool translated) {
    // With no short name, four spaces take the place of "-x, ", so all long names start in the
    // same column.
    std::string flags = option.shortName != 0 ? std::string{'-', option.shortName} + ", " : "    ";
    flags += option.longName;
    if (option.argumentName != nullptr)
        flags += std::string(" ") + (translated ? tr(option.argumentName) : option.argumentName);
    return flags;
}

std::string helpText(std::optional<Command> command) {
    // A command with no row in the table falls through to the general help.
    if (command)
        if (const CommandRow* row = commandRow(*command)) return commandHelp(*row);
    std::string text = std::string(tr(kIntro)) + "\n" + usageLines(nullptr) + "\n";
    text += std::string(tr("Commands:")) + "\n";
    for (const CommandRow& row : commandTable())
        text += entry("  " + std::string(row.name) + " " + tr(row.usage), tr(row.help));
    text += "\n" + std::string(tr("Options:")) + "\n";
    for (const OptionRow& option : optionTable())
        text += entry("  " + optionFlags(option, true), scopePrefix(option) + tr(option.help));
    return text + "\n" + tr(kExitCodes) + "\n" + wrapText(tr(kMore), 0, 0);
}

std::string usageHint() {
    return tr("Try 'mirovant-cli --help'.");
}

} // namespace mirovant::cli
