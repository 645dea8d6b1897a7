#pragma once
// A 24-bit picture in memory, kept exactly as a bitmap file stores its pixel data: rows
// bottom-up, three bytes a pixel (blue, green, red), each row padded to a multiple of 4 bytes.
// Reading and writing a file is then one block each way.

#include "LargeBuffer.h"
#include "Pixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mirovant {

struct Resolution {
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

class Bitmap {
public:
    Bitmap() = default; // the empty 0 x 0 picture

    // A width x height picture, all bytes zero.
    // Both sizes must be >= 0; throws std::bad_alloc when the memory cannot be had.
    Bitmap(int width, int height);

    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    static std::size_t strideFor(int width) {
        return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    }
    std::size_t stride() const { return strideFor(width_); }
    std::size_t dataSize() const { return stride() * static_cast<std::size_t>(height_); }

    // The pixel data as stored in a bitmap file: the bottom row first.
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }

    // Row y counted from the top as displayed.
    std::uint8_t* row(int y) { return data_.get() + (height_ - 1 - y) * stride(); }
    const std::uint8_t* row(int y) const { return data_.get() + (height_ - 1 - y) * stride(); }

    Pixels24 pixels();

    Resolution resolution;

private:
    int width_ = 0;
    int height_ = 0;
    LargeBlock data_;
};

} // namespace mirovant
