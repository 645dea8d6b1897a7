// Decodes arbitrary bytes as a bitmap and reads a hidden text out of the picture three ways:
// the fast path over the contiguous pixels, the reference walk through the per-pixel surface,
// and row by row from the file (only the rows the message needs). All must give the same answer.
#include "BmpFile.h"
#include "Message.h"
#include "PictureFile.h"
#include "ReferenceWalk.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace mirovant;

namespace {

// The bytes as a file in memory, reached by a path as the tool reaches a picture.
std::optional<Bytes> readFromFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("fuzz.bmp", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();
    NullProgress progress;
    PictureFile picture("/proc/self/fd/" + std::to_string(fd));
    return readHiddenText(picture, progress);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bitmap picture;
    try {
        picture = decodeBitmap({data, size});
    } catch (const FileError&) {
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
    const auto streamed = readFromFile(data, size);
    if (fast.has_value() != streamed.has_value()) std::abort();
    if (fast && *fast != *streamed) std::abort();
    return 0;
}
