/*
 * Builds, copies and views the bottom-up 24-bit picture whose layout Bitmap.h fixes. A copy takes
 * fresh memory from makeLargeBlock and fills it with one memcpy, and assignment reuses the
 * existing block when the byte counts match.
 */
#include "Bitmap.h"

#include <cstring>
#include <stdexcept>

namespace mirovant {

Bitmap::Bitmap(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative bitmap size");
    // A zero in either size leaves width and height both at 0, so a 3 x 0 request gives the same
    // empty picture as 0 x 0.
    if (width == 0 || height == 0) return;
    width_ = width;
    height_ = height;
    data_ = makeLargeBlock(dataSize()); // comes zeroed, with no pass of our own
}

Bitmap::Bitmap(const Bitmap& other) : resolution(other.resolution) {
    if (other.empty()) return;
    width_ = other.width_;
    height_ = other.height_;
    data_ = makeLargeBlock(dataSize());
    std::memcpy(data_.get(), other.data_.get(), dataSize());
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this == &other) return *this;
    // Only dataSize must match for the block to be reused, not the shape: 4 x 2 (stride 12) and 2
    // x 3 (stride 8) both take 24 bytes.
    if (other.empty() || dataSize() != other.dataSize()) {
        *this = Bitmap(other);
        return *this;
    }
    // Same amount of memory: copy into the pages this picture already has.
    width_ = other.width_;
    height_ = other.height_;
    resolution = other.resolution;
    std::memcpy(data_.get(), other.data_.get(), dataSize());
    return *this;
}

Pixels24 Bitmap::pixels() {
    if (empty()) return {};
    // The negative stride walks upward through memory from the top displayed row, so the view
    // reads top-down over bottom-up storage.
    return Pixels24{row(0), width_, height_, -static_cast<std::ptrdiff_t>(stride())};
}

} // namespace mirovant
