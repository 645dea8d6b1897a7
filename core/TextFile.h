#pragma once
// Reading a text file for the main window's text field. The field holds Windows-1250 bytes with
// CR LF line breaks; this turns a file into exactly those bytes, or says why it cannot.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirovant {

// The most text bytes the field takes: the capacity of the largest picture (0x7FFFFFFF pixels),
// so no text that some picture could carry is ever refused here.
inline constexpr std::int64_t kMemoCapacity = 805306361;

enum class TextLoad {
    Loaded,      // text holds the field's new text (possibly empty: the file began with 0)
    EmptyFile,   // the file has no bytes; the field is left as it is
    CannotOpen,  // "Cannot open file %s"
    TooLarge,    // "Text exceeds memo capacity": the file or its text passes the capacity
    ReadFailed,  // the file opened but reading it failed ("Stream read error")
    Unencodable, // file with a UTF-8 byte order mark and a character Windows-1250 has not
                 // (badChar, badOffset)
    BadUtf8,     // file with a UTF-8 byte order mark but broken UTF-8 after it (badOffset)
};

struct TextLoadResult {
    TextLoad status = TextLoad::Loaded;
    std::string text;          // Loaded: Windows-1250 bytes, CR LF line breaks, no zero byte
    bool fromUtf8 = false;     // Loaded: the file was read as UTF-8 and converted
    bool endedAtZero = false;  // a zero byte in the file ended the text (no text file has one)
    char32_t badChar = 0;      // Unencodable: the character
    std::size_t badOffset = 0; // Unencodable, BadUtf8: its byte offset in the file
};

// The field's text for a file's bytes. A zero byte ends the text. A file that starts with the
// UTF-8 byte order mark is read as UTF-8 and converted (a character Windows-1250 has not gives
// Unencodable). A file without the mark that is valid UTF-8 with at least one multi-byte
// character is converted too when every character has a place in Windows-1250; any other file
// is taken as Windows-1250 bytes as they stand. Every lone CR and lone LF then becomes CR LF.
// A text longer than capacity gives TooLarge.
TextLoadResult textForMemo(std::string_view fileBytes, std::int64_t capacity = kMemoCapacity);

// Reads a file and gives textForMemo of its bytes. A file longer than capacity is refused
// (TooLarge) from its size, before it is read.
TextLoadResult loadTextForMemo(const std::filesystem::path& path,
                               std::int64_t capacity = kMemoCapacity);

// The Polish warning (UTF-8) for an Unencodable or BadUtf8 refusal; empty for the others.
std::string textLoadWarning(const TextLoadResult& result);

// A character for a message: „x” (U+XXXX).
std::string describeCharacter(char32_t ch);

} // namespace mirovant
