#include "TextFile.h"

#include "Cp1250.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace mirovant {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct Utf8Scan {
    bool valid = true;
    bool multiByte = false;
    std::size_t badOffset = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
Utf8Scan scanUtf8(std::string_view s) {
    Utf8Scan scan;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = 0;
        const std::size_t len = decodeUtf8(s, i, c);
        if (len == 0) {
            scan.valid = false;
            scan.badOffset = i;
            return scan;
        }
        if (len > 1) scan.multiByte = true;
        i += len;
    }
    return scan;
}

TextLoadResult refusal(TextLoad status) {
    TextLoadResult r;
    r.status = status;
    return r;
}

} // namespace

TextLoadResult textForMemo(std::string_view fileBytes, std::int64_t capacity) {
    const std::size_t zero = fileBytes.find('\0');
    std::string_view text = fileBytes.substr(0, zero);
    const bool bom = text.starts_with(kUtf8Bom);
    const std::size_t skipped = bom ? kUtf8Bom.size() : 0;
    text.remove_prefix(skipped);

    TextLoadResult result;
    result.endedAtZero = zero != std::string_view::npos;
    const Utf8Scan scan = scanUtf8(text);
    if (bom && !scan.valid) {
        result.status = TextLoad::BadUtf8;
        result.badOffset = skipped + scan.badOffset;
        return result;
    }
    if (bom || (scan.valid && scan.multiByte)) {
        Cp1250Result converted = utf8ToCp1250(text);
        if (converted.ok) {
            result.fromUtf8 = true;
            result.text = toCrLf(converted.bytes);
        } else if (bom) {
            result.status = TextLoad::Unencodable;
            result.badChar = converted.badChar;
            result.badOffset = skipped + converted.badOffset;
            return result;
        } else {
            // Without a mark, a UTF-8 reading that gives a character the code page lacks was
            // not what the writer meant: Windows-1250 text can be valid UTF-8 by chance ("DÓŁ"
            // is 44 D3 A3, in UTF-8 "D" and the Cyrillic U+04E3). Take the bytes as they stand.
            result.text = toCrLf(text);
        }
    } else {
        result.text = toCrLf(text);
    }
    if (static_cast<std::int64_t>(result.text.size()) > capacity)
        return refusal(TextLoad::TooLarge);
    return result;
}

TextLoadResult loadTextForMemo(const std::filesystem::path& path, std::int64_t capacity) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return refusal(TextLoad::CannotOpen);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return refusal(TextLoad::CannotOpen);

    // A regular file's size is known: refuse a too large one before taking memory for it.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > static_cast<std::uintmax_t>(capacity)) return refusal(TextLoad::TooLarge);

    std::string bytes;
    if (!ec) bytes.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Files of unknown size (pipes, devices) are held to the same bound while reading.
        if (static_cast<std::int64_t>(bytes.size()) > capacity) return refusal(TextLoad::TooLarge);
    }
    if (in.bad()) return refusal(TextLoad::ReadFailed);
    if (bytes.empty()) return refusal(TextLoad::EmptyFile);
    return textForMemo(bytes, capacity);
}

std::string describeCharacter(char32_t ch) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
    std::string out = "\xE2\x80\x9E"; // „
    appendUtf8(out, ch);
    out += "\xE2\x80\x9D ("; // ”
    out += code;
    out += ')';
    return out;
}

std::string textLoadWarning(const TextLoadResult& result) {
    switch (result.status) {
    case TextLoad::Unencodable:
        return "Plik zapisany w UTF-8 zawiera znak " + describeCharacter(result.badChar) +
               ", którego nie ma w stronie kodowej Windows-1250. Tekst nie został wczytany.";
    case TextLoad::BadUtf8:
        return "Plik zaczyna się znacznikiem UTF-8, lecz w bajcie " +
               std::to_string(result.badOffset) +
               " nie jest poprawnym tekstem UTF-8. Tekst nie został wczytany.";
    default:
        return {};
    }
}

} // namespace mirovant
