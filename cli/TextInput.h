#pragma once
// Reading the text to hide, never more of it than the picture could take.

#include "Options.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace mirovant::cli {

struct TextInput {
    std::string bytes; // the text as given, or its first `limit` bytes when cut
    bool cut = false;  // more than `limit` bytes were given: the rest was not read
};

// The most bytes of input a picture of capacity bytes can take: without raw a stored byte comes
// from at most three input bytes (a character of the code page in UTF-8), and a byte order mark
// may come first. A longer input cannot fit.
std::uint64_t inputLimit(std::int64_t capacity, bool raw);

// The text from --text, --text-file or standard input (also --text-file -), read up to one
// byte past limit; typed at a terminal it ends with one Ctrl-D.
// Throws FileError for the text file (CannotOpen, ReadPastEnd, with the system's reason) and
// std::system_error for standard input.
TextInput readTextInput(const Options& options, std::FILE* in, std::uint64_t limit);

} // namespace mirovant::cli
