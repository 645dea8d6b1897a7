#include "Bitmap.h"

#include <cstring>
#include <stdexcept>

namespace mirovant {

Bitmap::Bitmap(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative bitmap size");
    if (width == 0 || height == 0) return;
    width_ = width;
    height_ = height;
    // Left uninitialised on purpose: a reader fills every byte, and zeroing hundreds of
    // megabytes first would cost a whole extra pass.
    data_.reset(new std::uint8_t[dataSize()]);
    const std::size_t padding = stride() - static_cast<std::size_t>(width) * 3;
    if (padding != 0) {
        for (int y = 0; y < height; ++y) std::memset(row(y) + stride() - padding, 0, padding);
    }
}

Bitmap::Bitmap(const Bitmap& other) : resolution(other.resolution) {
    if (other.empty()) return;
    width_ = other.width_;
    height_ = other.height_;
    data_.reset(new std::uint8_t[dataSize()]);
    std::memcpy(data_.get(), other.data_.get(), dataSize());
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other) *this = Bitmap(other);
    return *this;
}

Pixels24 Bitmap::pixels() {
    if (empty()) return {};
    return Pixels24{row(0), width_, height_, -static_cast<std::ptrdiff_t>(stride())};
}

} // namespace mirovant
