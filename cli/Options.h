#pragma once
// The command line of mirovant-cli: which command, its files and its options.

#include "OptionTable.h"
#include "PictureFormat.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirovant::cli {

// What encode does with an OUTPUT that exists and is not PICTURE itself.
enum class Overwrite {
    Ask,   // ask on a terminal, refuse without one
    Force, // -f: write over it
    Never, // -n: refuse
};

struct Options {
    Command command = Command::Help;
    std::string picture;                 // the (first) picture read (all but Help, Version)
    std::vector<std::string> pictures;   // every picture given (capacity, decode: one or more)
    std::string output;                  // encode: the picture written
    std::optional<std::string> text;     // encode: --text
    std::optional<std::string> textFile; // encode: --text-file
    bool raw = false;                    // encode, decode: bytes as they are
    std::optional<PictureFormat> format; // encode: --format, the output's format
    // encode, decode: the passphrase's source (the passphrase itself is never an argument)
    std::optional<std::string> passphraseFile; // --passphrase-file: its first line; "-": stdin
    bool askPassphrase = false;                // --ask-passphrase: asked on the terminal
    bool encrypted = false;                    // capacity: what fits once encrypted
    Overwrite overwrite = Overwrite::Ask;      // encode: -f, -n (the last given)
    bool quiet = false;                        // -q: no progress bar, no notes
    std::optional<Command> helpOf;             // Help: COMMAND --help

    bool passphrase() const { return passphraseFile || askPassphrase; }
};

struct UsageError {
    std::string message;
};

// Parses the arguments after the program name by the option table (OptionTable.h). --help and
// --version, wherever they stand as an option (not as the value of --text), end the parsing:
// after a command, --help asks for that command's help.
std::variant<Options, UsageError> parseOptions(std::span<const std::string_view> args);

} // namespace mirovant::cli
