#pragma once
// The one definition of every option of mirovant-cli: its names, its argument, the commands that
// take it and its help. The parser, the help in every language, the manual page's options
// section and the bash completion are all made from this table.

#include <span>
#include <string>
#include <string_view>

namespace mirovant::cli {

enum class Command { Help, Version, Capacity, Encode, Decode };

enum class OptionId {
    Text,
    TextFile,
    Format,
    Raw,
    PassphraseFile,
    AskPassphrase,
    Encrypted,
    Force,
    NoClobber,
    Quiet,
    Help,
    Version,
    EndOfOptions, // "--": the arguments after it are file names
};

// What an option's argument is, for the parser and the completion.
enum class Argument {
    None,
    Text,  // any text: nothing to complete
    File,  // a file name, or - for standard input
    Words, // one of the words in OptionRow::words
};

// The commands that take an option, as bits.
enum CommandSet : unsigned {
    kOnCapacity = 1u << 0,
    kOnEncode = 1u << 1,
    kOnDecode = 1u << 2,
    kBeforeCommand = 1u << 3, // also before any command (--help, --version)
    kOnEvery = kOnCapacity | kOnEncode | kOnDecode,
};

struct OptionRow {
    OptionId id;
    char shortName;            // 0: none
    std::string_view longName; // with its dashes: "--text"
    Argument argument;         // what follows it, as the next argument or after "="
    const char* argumentName;  // as help shows it (N_, translated), nullptr without argument
    std::string_view words;    // Argument::Words: the words taken, blank-separated
    unsigned commands;         // CommandSet bits
    const char* help;          // one sentence (N_): what it does; wrapped where it is shown
    const char* details;       // nullptr, or sentences (N_) that COMMAND --help and the manual
                               // page add after help
};

// Every option, in the order help shows them.
std::span<const OptionRow> optionTable();

// The commands as they are typed, and each one's bit.
struct CommandRow {
    std::string_view name;
    Command command;
    unsigned bit;
    std::size_t files; // positional arguments it needs
    bool more;         // more pictures may follow
    const char* usage; // the arguments after its name, as help shows them (N_)
    const char* help;  // one line: what it does (N_)
    const char* about; // what COMMAND --help says of it (N_): paragraphs apart by a blank line
};

std::span<const CommandRow> commandTable();

// The table's row for a command, or nullptr for Help and Version.
const CommandRow* commandRow(Command command);

// The table's row for the command typed as name, or nullptr.
const CommandRow* commandNamed(std::string_view name);

// "encode, decode: " for an option that only some commands take, else nothing.
std::string scopePrefix(const OptionRow& option);

// The option named "--name" or "-n" (a single letter), or nullptr.
const OptionRow* optionNamed(std::string_view name);

} // namespace mirovant::cli
