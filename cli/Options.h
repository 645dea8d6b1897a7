#pragma once
// The command line of mirovant-cli: which command, its files and its options.

#include "PictureFormat.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirovant::cli {

enum class Command { Help, Version, Capacity, Encode, Decode };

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

    bool passphrase() const { return passphraseFile || askPassphrase; }
};

struct UsageError {
    std::string message;
};

// Parses the arguments after the program name. --help and --version, wherever they stand as an
// option (not as the value of --text), win over everything else.
std::variant<Options, UsageError> parseOptions(std::span<const std::string_view> args);

// The full help text, and the short usage lines shown after a usage error.
std::string_view helpText();
std::string_view usageText();

} // namespace mirovant::cli
