/*
 * Tells a file's format from its first bytes. The PNG signature and "BM" are accepted first. A
 * head that still shows PNG's name or first chunk is refused as a broken PNG, and one that matches
 * the signature table is refused with the format named. Anything else falls through to BMP. The
 * refusal's English sentence is built before its fields are stored.
 */
#include "PictureFormat.h"

#include <algorithm>

namespace mirovant {

namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

constexpr ForeignFormat kJpeg{"JPEG", "jpg", true};
constexpr ForeignFormat kJpeg2000{"JPEG 2000", "jp2", true};
constexpr ForeignFormat kJpegXl{"JPEG XL", "jxl", true};
constexpr ForeignFormat kGif{"GIF", "gif", false};
constexpr ForeignFormat kWebp{"WebP", "webp", true};
constexpr ForeignFormat kTiff{"TIFF", "tif", false};
constexpr ForeignFormat kHeif{"HEIF", "heic", true};
constexpr ForeignFormat kAvif{"AVIF", "avif", true};
constexpr ForeignFormat kIcon{"ICO", "ico", false};
constexpr ForeignFormat kPhotoshop{"PSD", "psd", false};
constexpr ForeignFormat kQoi{"QOI", "qoi", false};

// One signature: bytes expected at an offset (a '?' in the pattern matches any byte).
struct Signature {
    // Where the pattern starts in the head; a match needs offset plus the pattern's length bytes
    // to be present.
    std::size_t offset;
    std::string_view bytes;
    const ForeignFormat* format;
};

using namespace std::string_view_literals;
// Tried in order and the first match throws; one format may have several entries, each an
// alternative signature.
const Signature kSignatures[] = {
    {0, "\xFF\xD8\xFF"sv, &kJpeg},
    {0, "\x00\x00\x00\x0CjP  \r\n\x87\n"sv, &kJpeg2000},
    {0, "\xFF\x4F\xFF\x51"sv, &kJpeg2000},
    {0, "\xFF\x0A"sv, &kJpegXl},
    {0, "\x00\x00\x00\x0CJXL \r\n\x87\n"sv, &kJpegXl},
    {0, "GIF87a"sv, &kGif},
    {0, "GIF89a"sv, &kGif},
    {0, "RIFF????WEBP"sv, &kWebp},
    {0, "II*\x00"sv, &kTiff},
    {0, "MM\x00*"sv, &kTiff},
    {4, "ftypheic"sv, &kHeif},
    {4, "ftypheix"sv, &kHeif},
    {4, "ftypmif1"sv, &kHeif},
    {4, "ftypavif"sv, &kAvif},
    {0, "\x00\x00\x01\x00"sv, &kIcon},
    {0, "8BPS"sv, &kPhotoshop},
    {0, "qoif"sv, &kQoi},
};

bool matches(std::span<const std::uint8_t> head, const Signature& signature) {
    // A head too short for the pattern is no match rather than a read past its end. For example, a
    // 10-byte head cannot match an 8-byte pattern at offset 4, which needs 12.
    if (head.size() < signature.offset + signature.bytes.size()) return false;
    for (std::size_t i = 0; i < signature.bytes.size(); ++i) {
        const char want = signature.bytes[i];
        // The pattern byte is cast to unsigned before comparing, so a high byte stored as a
        // negative char still equals the same unsigned head byte.
        if (want != '?' && head[signature.offset + i] != static_cast<std::uint8_t>(want))
            return false;
    }
    return true;
}

std::string englishReason(PictureProblem problem, const ForeignFormat* format,
                          const std::string& detail) {
    switch (problem) {
    case PictureProblem::Foreign:
        // Only Foreign uses format, and the BrokenPng refusal below passes null, so Foreign needs
        // a non-null format.
        return std::string(format->name) +
               " pictures are not read; convert the picture to PNG or BMP";
    case PictureProblem::BrokenPng:
        return "PNG picture is not valid: " + detail;
    case PictureProblem::TooLarge:
        return "Picture is too large: " + detail;
    }
    // Reached only for a value outside the enum.
    return detail;
}

} // namespace

// The base is built before the members, so englishReason reads detail before it is moved into
// detail_.
PictureRefusal::PictureRefusal(PictureProblem problem, const ForeignFormat* format,
                               std::string detail)
    : FileError(FileErrc::NotBitmap, englishReason(problem, format, detail)), problem_(problem),
      format_(format), detail_(std::move(detail)) {}

PictureFormat sniffPicture(std::span<const std::uint8_t> head) {
    if (head.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), head.begin()))
        return PictureFormat::Png;
    // Checked before the damaged-PNG search, so a bitmap whose sniffed bytes contain "IHDR" is
    // still a bitmap.
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return PictureFormat::Bmp;
    // A PNG whose signature was damaged (a bit lost, line breaks converted in transfer) still
    // shows its name or its first chunk: told as a broken PNG, not as no bitmap.
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    // The name is looked for only in the first five bytes, the chunk name anywhere in the head.
    if (text.substr(0, 5).find("PNG") != std::string_view::npos ||
        text.find("IHDR") != std::string_view::npos)
        throw PictureRefusal(PictureProblem::BrokenPng, nullptr, "invalid signature");
    for (const Signature& signature : kSignatures)
        if (matches(head, signature))
            throw PictureRefusal(PictureProblem::Foreign, signature.format, {});
    return PictureFormat::Bmp;
}

} // namespace mirovant
