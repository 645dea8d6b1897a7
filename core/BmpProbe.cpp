#include "BmpProbe.h"

#include "Bitmap.h"
#include "FileError.h"

#include <fstream>

namespace mirovant {

namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;

// True when the file ends inside the headers it starts with (the file header and the
// information header whose size it declares).
bool headersCut(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char head[kFileHeaderBytes + 4] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<std::uint64_t>(file.gcount());
    if (got < sizeof head) return true;
    const std::uint64_t infoSize = std::uint64_t{head[14]} | (std::uint64_t{head[15]} << 8) |
                                   (std::uint64_t{head[16]} << 16) |
                                   (std::uint64_t{head[17]} << 24);
    file.clear();
    file.seekg(0, std::ios::end);
    return static_cast<std::uint64_t>(file.tellg()) < kFileHeaderBytes + infoSize;
}

} // namespace

OpenBitmap openPicture(const std::string& path) {
    try {
        OpenBitmap file(path);
        if (file.size() == 0) throw makeFileError(FileErrc::NotBitmap);
        return file;
    } catch (const FileError& error) {
        // A read past the end of the headers themselves: no bitmap, rather than a broken one.
        if (error.code() == FileErrc::ReadPastEnd && error.reason() == 0 && headersCut(path))
            throw makeFileError(FileErrc::NotBitmap);
        throw;
    }
}

std::uint64_t decodedBytes(const BmpLayout& layout) {
    return std::uint64_t{Bitmap::strideFor(layout.width)} * std::uint64_t(layout.height);
}

bool tooLargeToPreview(const std::string& path) {
    try {
        return decodedBytes(OpenBitmap(path).layout()) > kMaxPreviewPixelBytes;
    } catch (...) {
        return false;
    }
}

} // namespace mirovant
