#include "Text.h"

#include "Cp1250.h"
#include "Language.h"

#include <algorithm>
#include <cstdio>

namespace mirovant::cli {
namespace {

// The window's own warning; in Polish, in its words (po/pl.po).
constexpr const char* kEmptyText = "No text was given to hide!";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// "line L, column C" of a byte offset in a UTF-8 text, both from 1. CR LF is one line break;
// columns count characters, not bytes.
// skipped: bytes before text in what the user gave (a byte order mark), counted in the offset.
std::string placeOf(std::string_view text, std::size_t offset, std::size_t skipped = 0) {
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
    return tr("line %s, column %s, byte offset %s",
              {std::to_string(line), std::to_string(column), std::to_string(offset + skipped)});
}

std::string codePoint(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

} // namespace

std::variant<std::string, TextRefusal> textToHide(std::string_view input, bool raw) {
    if (input.empty()) return TextRefusal{tr(kEmptyText)};
    if (raw) return std::string(input);
    if (const auto zero = input.find('\0'); zero != std::string_view::npos)
        return TextRefusal{tr("The text holds a zero byte (%s); the hidden text would end there, "
                              "so it was not hidden. Use --raw to hide bytes as they are.",
                              {placeOf(input, zero)})};

    const std::size_t skipped = input.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    input.remove_prefix(skipped);
    if (input.empty()) return TextRefusal{tr(kEmptyText)};
    Cp1250Result converted = utf8ToCp1250(input);
    if (!converted.ok && converted.badChar == 0)
        return TextRefusal{tr("The text is not valid UTF-8 (%s). Use --raw to hide bytes as "
                              "they are.",
                              {placeOf(input, converted.badOffset, skipped)})};
    if (!converted.ok)
        return TextRefusal{
            tr("The character %s (%s) has no place in the Windows-1250 code "
               "page; the text was not hidden.",
               {codePoint(converted.badChar), placeOf(input, converted.badOffset, skipped)})};
    return toCrLf(converted.bytes);
}

namespace {

bool isNoText(char c) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t ch = cp1250ToUnicode(byte); // C1 for the five unused bytes
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F ||
           (ch >= 0x80 && ch <= 0x9F);
}

// zero and notText: the places of the first zero byte and the first byte that is no text, or
// UINT64_MAX; size: all the stored bytes.
std::string noteOf(std::uint64_t zero, std::uint64_t notText, std::uint64_t size) {
    if (zero != UINT64_MAX)
        return trn("the hidden text was cut at a zero byte after its first %s byte of %s; --raw "
                   "gives every byte",
                   "the hidden text was cut at a zero byte after its first %s bytes of %s; --raw "
                   "gives every byte",
                   zero, {std::to_string(zero), std::to_string(size)});
    if (notText == UINT64_MAX) return {};
    return tr("the hidden text holds bytes that are no text, the first at byte %s of %s; --raw "
              "gives every byte as it is",
              {std::to_string(notText + 1), std::to_string(size)});
}

} // namespace

std::string ShownText::add(std::string_view stored) {
    const std::uint64_t at = size_;
    size_ += stored.size();
    if (notText_ == UINT64_MAX)
        if (const auto it = std::find_if(stored.begin(), stored.end(), isNoText);
            it != stored.end())
            notText_ = at + std::uint64_t(it - stored.begin());
    if (raw_) return shown(stored);
    if (zero_ != UINT64_MAX) return {}; // the text ended at a zero byte
    if (const auto zero = stored.find('\0'); zero != std::string_view::npos) {
        zero_ = at + zero;
        stored = stored.substr(0, zero);
    }
    // A CR LF, which may be split between two pieces, becomes LF.
    std::string converted = heldCr_ && !stored.starts_with('\n') ? "\r" : "";
    heldCr_ = false;
    converted += cp1250ToUtf8(stored);
    if (converted.ends_with('\r') && zero_ == UINT64_MAX) converted.pop_back(), heldCr_ = true;
    return shown(crLfToLf(converted));
}

std::string ShownText::finish() {
    if (!heldCr_) return {};
    heldCr_ = false;
    return shown("\r");
}

std::string ShownText::note() const {
    return noteOf(zero_, notText_, size_);
}

std::string ShownText::shown(std::string_view converted) const {
    if (line_) return oneLine(converted, terminal_);
    return terminal_ ? escapeControls(converted) : std::string(converted);
}

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char buffer[16];
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t len = decodeUtf8(text, i, c);
        if (len == 0) { // not UTF-8: the byte alone, which may be a terminal's 8-bit control
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += buffer, ++i;
            continue;
        }
        if (c == '\r')
            out += "\\r";
        else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c)),
                out += buffer;
        else if (c >= 0x80 && c < 0xA0)
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c)),
                out += buffer;
        else
            out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

std::string oneLine(std::string_view text, bool terminal) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return terminal ? escapeControls(line) : line;
}

} // namespace mirovant::cli
