#include "Text.h"

#include "Cp1250.h"

#include <cstdio>

namespace mirovant::cli {
namespace {

constexpr const char* kEmptyText = "Nie wprowadzileś informacji do ukrycia!";

// "line L, column C" of a byte offset in a UTF-8 text, both from 1. CR LF is one line break;
// columns count characters, not bytes.
std::string placeOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) +
           ", byte offset " + std::to_string(offset);
}

std::string codePoint(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

} // namespace

std::variant<std::string, TextRefusal> textToHide(std::string_view input, bool raw) {
    if (input.empty()) return TextRefusal{kEmptyText};
    if (const auto zero = input.find('\0'); zero != std::string_view::npos)
        return TextRefusal{"The text holds a zero byte (" + placeOf(input, zero) +
                           "); the hidden text would end there, so it was not hidden."};
    if (raw) return std::string(input);

    Cp1250Result converted = utf8ToCp1250(input);
    if (!converted.ok && converted.badChar == 0)
        return TextRefusal{"The text is not valid UTF-8 (" + placeOf(input, converted.badOffset) +
                           "). Use --raw to hide bytes as they are."};
    if (!converted.ok)
        return TextRefusal{"The character " + codePoint(converted.badChar) + " (" +
                           placeOf(input, converted.badOffset) +
                           ") has no place in the Windows-1250 code page; the text was not "
                           "hidden."};
    return toCrLf(converted.bytes);
}

std::string textToShow(std::string_view stored, bool raw) {
    if (raw) return std::string(stored);
    return crLfToLf(cp1250ToUtf8(stored.substr(0, stored.find('\0'))));
}

} // namespace mirovant::cli
