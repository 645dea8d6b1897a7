#pragma once
// What the tool tells the user about files and sizes: every such text in one place. Texts are
// UTF-8 and end without a line break.

#include "FileError.h"
#include "Texts.h"

#include <cstdint>
#include <string>

namespace mirovant::cli {

// The window's own warnings (core/Texts.h): English here, and in Polish the window's words
// through po/pl.po, which a test holds against core/Texts.h.
inline constexpr const char* kTooSmall = "This picture is too small to hide this text!";
inline constexpr const char* kNoMessage = "This picture holds no hidden text!";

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
// A bitmap held whole to go to a stream that cannot seek (its bottom row comes first), refused
// for its size.
std::string bitmapStreamTooLarge(int width, int height, std::uint64_t fileBytes,
                                 std::uint64_t allowed);

// Standard input or output failed.
std::string standardStreamFailure(bool output, int reason);

// A name as messages show it: "-" is standard input, or standard output for the output.
std::string shownName(const std::string& name, bool output);

// A picture is not written to a terminal.
std::string pictureToTerminal();

// The one line shown before a text is typed at a terminal.
std::string typingPrompt();

// A note: something the user should know, which did not stop the tool.
std::string noteLine(const std::string& message);

// --raw hid a zero byte.
std::string zeroByteNote();

// Anything else that stopped the tool.
std::string unexpectedFailure(const char* what);

// A save in place into target was cut short (the tool was killed) and left the old contents in
// copy: where they are and the command that puts them back.
std::string leftoverCopyNote(const std::string& target, const std::string& copy);

// A save refused because of such a copy.
std::string unfinishedSave(const std::string& target, const std::string& copy);

// After a failed save: the target is as it was before.
std::string leftUnchanged(const std::string& target);

} // namespace mirovant::cli
