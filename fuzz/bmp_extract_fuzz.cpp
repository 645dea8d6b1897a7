// Decodes arbitrary bytes as a bitmap and reads a hidden text out of the picture two ways: over
// the contiguous pixels and through the per-pixel surface. Both must give the same answer.
#include "BmpFile.h"
#include "Message.h"

#include <algorithm>
#include <cstdlib>

using namespace mirovant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bitmap picture;
    try {
        picture = decodeBitmap({data, size});
    } catch (const FileError&) {
        return 0;
    }
    NullProgress progress;
    const auto fast = extractMessage(picture.pixels(), progress);
    const Pixels24Surface surface(picture.pixels());
    const auto walked = extractMessage(surface, picture.width(), picture.height(), progress);
    if (fast.has_value() != walked.has_value()) std::abort();
    if (fast && !std::equal(fast->begin(), fast->end(), walked->begin(), walked->end())) std::abort();
    return 0;
}
