// Decodes arbitrary bytes as a bitmap and reads a hidden text out of the picture four ways:
// the fast path over the contiguous pixels, the reference walk through the per-pixel surface,
// row by row from the file (only the rows the message needs), and from the message's pixels
// alone (any encoding, RLE streamed). All must give the same answer, and the first pixels read
// alone must be the whole picture's.
#include "BmpFile.h"
#include "BmpTop.h"
#include "Message.h"
#include "PictureFile.h"
#include "ReferenceWalk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace mirovant;

namespace {

// The bytes as a file in memory, reached by a path as the tool reaches a picture.
std::string asFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("fuzz.bmp", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
}

std::optional<Bytes> readFromFile(const std::string& path) {
    NullProgress progress;
    PictureFile picture(path);
    return readHiddenText(picture, progress);
}

// A window of the first pixels, of a size the input chooses, against the whole picture.
void checkTopPixels(const OpenBitmap& file, const Bitmap& whole, std::size_t seed) {
    const std::uint64_t n = std::uint64_t(whole.width()) * std::uint64_t(whole.height());
    const Bitmap top = readTopPixels(file, 1 + (seed * 2654435761u) % (n + 1));
    for (int y = 0; y < top.height(); ++y)
        if (std::memcmp(top.row(y), whole.row(y), 3 * std::size_t(top.width())) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bitmap picture;
    try {
        picture = decodeBitmap({data, size});
    } catch (const FileError&) {
        return 0;
    } catch (const std::bad_alloc&) { // memory the system refuses
        return 0;
    }
    NullProgress progress;
    const auto fast = extractMessage(picture.pixels(), progress);
    const reference::Pixels24Surface surface(picture.pixels());
    const auto walked =
        reference::extractMessage(surface, picture.width(), picture.height(), progress);
    if (fast.has_value() != walked.has_value()) std::abort();
    if (fast && !std::equal(fast->begin(), fast->end(), walked->begin(), walked->end()))
        std::abort();
    const std::string path = asFile(data, size);
    const auto streamed = readFromFile(path);
    if (fast.has_value() != streamed.has_value()) std::abort();
    if (fast && *fast != *streamed) std::abort();
    if (picture.empty()) return 0;
    const OpenBitmap file(path);
    const auto alone = readHiddenTextAt(file, progress);
    if (fast.has_value() != alone.has_value()) std::abort();
    if (fast && *fast != *alone) std::abort();
    checkTopPixels(file, picture, size);
    return 0;
}
