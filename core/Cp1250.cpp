/*
 * Converts between Windows-1250 bytes and Unicode through one table of the 128 characters for
 * bytes 0x80..0xFF, while bytes below 0x80 map to themselves. UTF-8 is encoded and decoded by
 * hand, and the two string conversions run those per character over the table. The two line-ending
 * helpers stand apart and work on raw bytes.
 */
#include "Cp1250.h"

#include <string_view>

namespace mirovant {
namespace {

// Characters of bytes 0x80..0xFF, 32 bytes a line, as the code page maps them. The bytes without
// a character (81, 83, 88, 90, 98) keep their C1 code point; the no-break space (A0) and the soft
// hyphen (AD), which no editor shows, are written as escapes like those.
constexpr std::u16string_view kHigh =
    u"€\u0081‚\u0083„…†‡\u0088‰Š‹ŚŤŽŹ\u0090‘’“”•–—\u0098™š›śťžź" // 80..9F
    u"\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľż"                // A0..BF
    u"ŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢß"                          // C0..DF
    u"ŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙";                         // E0..FF
// Fails the build if a table line gains or loses a character, which would shift every byte after
// it.
static_assert(kHigh.size() == 128);

} // namespace

char32_t cp1250ToUnicode(unsigned char byte) {
    // The high bit picks the table, e.g. byte 0x8A reads kHigh[10].
    return byte < 0x80 ? byte : kHigh[byte - 0x80];
}

std::optional<unsigned char> unicodeToCp1250(char32_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    // A linear search over the 128 entries. A character past U+FFFF never equals a 16-bit table
    // unit, so it falls through to nullopt.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == ch) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// The length is chosen from the value's range, e.g. 0x100 is below 0x800 and gives two bytes, 0xC4
// then 0x80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// pos must be below text.size(): text[pos] is read unchecked.
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t c;
    if ((b0 & 0xE0) == 0xC0)
        len = 2, c = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0)
        len = 3, c = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0)
        len = 4, c = b0 & 0x07;
    else
        return 0;
    // A sequence cut short by the end of the text counts as invalid.
    if (pos + len > text.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // kMin is indexed by the length, so a value that fits fewer bytes is refused, e.g. C0 80
    // decodes to 0, below 0x80.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0; // overlong, surrogate
    out = c;
    return len;
}

std::string cp1250ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char b : bytes) appendUtf8(out, cp1250ToUnicode(static_cast<unsigned char>(b)));
    return out;
}

Cp1250Result utf8ToCp1250(std::string_view utf8) {
    Cp1250Result result;
    result.bytes.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t c = 0;
        const std::size_t len = decodeUtf8(utf8, pos, c);
        // A decoding failure and a character the code page lacks take the same path. The latter
        // keeps the decoded character in badChar, while the former leaves 0.
        const auto byte = len == 0 ? std::nullopt : unicodeToCp1250(c);
        if (!byte) {
            result.ok = false;
            result.badOffset = pos;
            result.badChar = len == 0 ? 0 : c;
            // A failed result carries no partial text.
            result.bytes.clear();
            return result;
        }
        result.bytes += static_cast<char>(*byte);
        pos += len;
    }
    return result;
}

// A CR followed by LF is emitted once and the LF skipped, e.g. "\r\r\n" gives "\r\n\r\n".
std::string toCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Only a CR directly before an LF is dropped, so "\r\r\n" gives "\r\n".
std::string crLfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

} // namespace mirovant
