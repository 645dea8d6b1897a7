#pragma once
// Telling a picture's format by its first bytes, never by its name.
//
// BMP and PNG are read. Other formats known by their signature are refused with a
// PictureRefusal that names the format, so a user learns what to convert rather than being
// told the file is a broken bitmap. Anything unknown is left to the BMP reader, which refuses it
// with its own message.

#include "FileError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mirovant {

enum class PictureFormat { Bmp, Png };

// Bytes of a file's start that sniffPicture looks at; fewer are fine for a short file.
inline constexpr std::size_t kSniffBytes = 20;

// A format the tool knows but does not read.
struct ForeignFormat {
    std::string_view name;      // "JPEG"
    std::string_view extension; // "jpg": what such files are usually called
    bool lossy;                 // saving such a picture destroys a hidden text
};

// Why a picture was refused before its pixels were looked at.
enum class PictureProblem {
    Foreign,   // a known format that is not read (format() tells which)
    BrokenPng, // a PNG file the reader refuses (detail() says why, in the library's words)
    TooLarge,  // beyond the limits: a PNG over kMaxPixels or with chunks too large, a stream
               // longer than any picture
};

// A FileError with code NotBitmap that says more: which format, or what is wrong with a PNG.
// what() is a complete English sentence; the tool words its own message from the fields.
class PictureRefusal : public FileError {
public:
    PictureRefusal(PictureProblem problem, const ForeignFormat* format, std::string detail);
    PictureProblem problem() const { return problem_; }
    const ForeignFormat* format() const { return format_; } // Foreign only
    const std::string& detail() const { return detail_; }

private:
    PictureProblem problem_;
    const ForeignFormat* format_;
    std::string detail_;
};

// The format the start of a file announces: BMP for "BM" and for anything not recognised (the
// BMP reader then refuses it as before), PNG for its 8-byte signature. A known foreign format
// throws PictureRefusal Foreign; a PNG with a damaged signature, BrokenPng.
PictureFormat sniffPicture(std::span<const std::uint8_t> head);

} // namespace mirovant
