#pragma once
// The view of 24-bit pixels the hiding core works on.

#include <cstddef>
#include <cstdint>

namespace mirovant {

// A view of contiguous 24-bit pixels: three bytes a pixel in the order blue, green, red.
// Row y (0 = top as displayed) starts at top + y * rowStride; rowStride is negative for pictures
// kept bottom-up, as in a bitmap file.
struct Pixels24 {
    std::uint8_t* top = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStride = 0;

    std::uint8_t* row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * rowStride; }
};

} // namespace mirovant
