#pragma once
// The Windows-1250 code page, and conversions between its bytes and UTF-8.
// The five bytes without a character (0x81 0x83 0x88 0x90 0x98) map to the C1 code points of
// the same value, so every byte 1..255 survives a round trip.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirovant {

// The character of a byte.
char32_t cp1250ToUnicode(unsigned char byte);

// The byte of a character, or nothing when the code page has no such character.
std::optional<unsigned char> unicodeToCp1250(char32_t ch);

// Windows-1250 bytes to UTF-8.
std::string cp1250ToUtf8(std::string_view bytes);

struct Cp1250Result {
    std::string bytes; // the converted text, when ok
    bool ok = true;
    std::size_t badOffset = 0; // byte offset in the input of the first failure
    char32_t badChar = 0;      // the character the code page cannot hold (0: invalid UTF-8)
};

// UTF-8 to Windows-1250 bytes. A character the code page cannot hold, or invalid UTF-8, is
// reported, never replaced.
Cp1250Result utf8ToCp1250(std::string_view utf8);

// Appends the UTF-8 form of a character.
void appendUtf8(std::string& out, char32_t ch);

// Decodes the UTF-8 character at text[pos] into out; returns its length in bytes, or 0 for
// invalid UTF-8 (cut short, overlong, a surrogate, past U+10FFFF).
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& out);

// Every lone CR and every lone LF becomes CR LF; CR LF stays.
std::string toCrLf(std::string_view text);

// Every CR LF becomes LF; lone CR and LF stay.
std::string crLfToLf(std::string_view text);

} // namespace mirovant
