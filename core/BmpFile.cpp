#include "BmpFile.h"

namespace mirovant {

Bitmap readBitmapFile(const std::string&) { throw makeFileError(FileErrc::NotBitmap); }
Bitmap decodeBitmap(std::span<const std::uint8_t>) { throw makeFileError(FileErrc::NotBitmap); }
std::vector<std::uint8_t> bitmapFileHeader(const Bitmap&) { return {}; }
void writeBitmapFile(const std::string& path, const Bitmap&) {
    throw makeFileError(FileErrc::CannotCreate, path);
}

} // namespace mirovant
