#pragma once
// The tool's help, made from the option table in the user's language, every line within 80
// columns.

#include "OptionTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace mirovant::cli {

// mirovant-cli --help: examples, usage, commands, every option and the exit codes.
// With a command: that command's help alone (COMMAND --help).
std::string helpText(std::optional<Command> command = std::nullopt);

// The one line that follows a usage error.
std::string usageHint();

// The option as help shows it: "-f, --force", "    --text TEXT" (argument in the user's language
// when translated, else in English).
std::string optionFlags(const OptionRow& option, bool translated);

// text broken into lines of at most width columns (UTF-8 characters), each after indent spaces,
// the first after `used` columns already taken on its line (no indent then). Line breaks in text
// start new paragraphs.
std::string wrapText(std::string_view text, std::size_t indent, std::size_t used,
                     std::size_t width = 80);

} // namespace mirovant::cli
