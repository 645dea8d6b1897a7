#include "BmpProbe.h"

#include "Bitmap.h"
#include "FileError.h"
#include "PictureSource.h"

namespace mirovant {

OpenBitmap openPicture(const std::string& path) {
    try {
        OpenBitmap file(path);
        if (file.size() == 0) throw makeFileError(FileErrc::NotBitmap);
        return file;
    } catch (const FileError& error) {
        // A read past the end of the headers themselves: no bitmap, rather than a broken one.
        if (error.check() == BmpCheck::HeadersCut) throw makeFileError(FileErrc::NotBitmap);
        throw;
    }
}

std::uint64_t decodedBytes(const BmpLayout& layout) {
    return std::uint64_t{Bitmap::strideFor(layout.width)} * std::uint64_t(layout.height);
}

bool tooLargeToPreview(const std::string& path) {
    try {
        const OpenedPicture file(path);
        return std::uint64_t{Bitmap::strideFor(file.width())} * std::uint64_t(file.height()) >
               kMaxPreviewPixelBytes;
    } catch (...) {
        return false;
    }
}

} // namespace mirovant
