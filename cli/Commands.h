#pragma once
// The commands of mirovant-cli. Each returns the process's exit code and writes its results to
// out and its messages to err.

#include "Options.h"

#include <cstdio>

namespace mirovant::cli {

enum ExitCode : int {
    kDone = 0,
    kRefused = 1, // the input was refused, or a file could not be read or written
    kUsage = 2,
    kNoText = 3, // the picture holds no hidden text
};

struct Streams {
    std::FILE* in;
    std::FILE* out;
    std::FILE* err; // messages, and the progress bar when it is a terminal
};

// Runs the command of parsed options: capacity, encode, decode, help or version.
int runCommand(const Options& options, const Streams& streams);

} // namespace mirovant::cli
