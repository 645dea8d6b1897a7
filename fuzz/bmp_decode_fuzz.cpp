// Feeds arbitrary bytes to the bitmap reader. Refusals are fine; crashes, overreads, leaks and
// undefined behaviour are not. A picture that is accepted must survive writing and reading back
// unchanged, with zero row padding.
#include "BmpFile.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace mirovant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bitmap picture;
    try {
        picture = decodeBitmap({data, size});
    } catch (const FileError&) {
        return 0;
    } catch (const std::bad_alloc&) { // memory the system refuses
        return 0;
    }
    if (picture.empty()) return 0;
    for (int y = 0; y < picture.height(); ++y)
        for (std::size_t p = 3 * std::size_t(picture.width()); p < picture.stride(); ++p)
            if (picture.row(y)[p] != 0) std::abort();

    std::vector<std::uint8_t> file =
        bitmapFileHeader(picture.width(), picture.height(), picture.resolution);
    file.insert(file.end(), picture.data(), picture.data() + picture.dataSize());
    const Bitmap again = decodeBitmap(file);
    if (again.width() != picture.width() || again.height() != picture.height()) std::abort();
    if (std::memcmp(again.data(), picture.data(), picture.dataSize()) != 0) std::abort();
    return 0;
}
