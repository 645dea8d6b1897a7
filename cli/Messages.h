#pragma once
// What the tool tells the user about files and sizes: every such text in one place. Texts are
// UTF-8 and end without a line break.

#include "FileError.h"
#include "Texts.h"

#include <cstdint>
#include <string>

namespace mirovant::cli {

// The window's own warnings, in its words.
inline constexpr const char* kTooSmall = texts::kTooSmall.data();
inline constexpr const char* kNoMessage = texts::kNoHiddenText.data();

// A failed file: its name (once; left out when named, as the caller already wrote it), the
// platform's wording and the system's reason, as "photo.bmp: Stream read error: Input/output
// error" or "Cannot open file photo.bmp: Permission denied".
std::string fileFailure(const FileError& error, const std::string& file, bool named = false);

// The text does not fit: bytes it takes (or more than it, when it was not read to its end).
std::string textTooLong(std::uint64_t bytes, bool atLeast, int width, int height,
                        std::int64_t capacity);

// The output would pass the largest file a bitmap's 32-bit size fields describe.
std::string outputTooLarge(const std::string& output, int width, int height,
                           std::uint64_t fileBytes);

// Standard input or output failed.
std::string standardStreamFailure(bool output, int reason);

// Anything else that stopped the tool.
std::string unexpectedFailure(const char* what);

} // namespace mirovant::cli
