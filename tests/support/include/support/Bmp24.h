#pragma once
// 24-bit bitmap files and pictures made without the code under test, so that the core's reader
// and writer are checked against something other than themselves.

#include "Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace mirovant::test {

using Bytes = std::vector<std::uint8_t>;

// The shape and content of a file: a 14-byte file header, a 40-byte info header, an optional gap,
// then the rows padded to 4 bytes.
struct Bmp24 {
    int width = 1;
    int height = 1;
    unsigned seed = 1;        // the noise, when no pixel function is given
    bool topDown = false;     // top row stored first, with a negative height
    std::uint8_t padding = 0; // every row-padding byte and every gap byte
    std::size_t gap = 0;      // bytes between the headers and the pixel data
    std::int32_t xPelsPerMeter = 2835;
    std::int32_t yPelsPerMeter = 2835;
    bool imageSizeField = true; // false leaves biSizeImage 0, as some writers do
    // Blue (0), green (1) or red (2) of pixel x, y (y from the top as displayed).
    std::function<std::uint8_t(int x, int y, int channel)> pixel = nullptr;
};

// The whole file in memory.
Bytes makeBmp24(const Bmp24& shape);

// The same bytes written row by row, so that making a large file costs no picture-sized memory.
void writeBmp24(const std::filesystem::path& path, const Bmp24& shape);

// The noise of one row: 3 * width bytes, the same for the same seed and row whatever the order.
void noiseRow(std::uint8_t* out, std::size_t bytes, unsigned seed, int y);

// A picture of noise (the same pixels makeBmp24 gives for the seed).
Bitmap noisyBitmap(int width, int height, unsigned seed);

// n bytes from 1 to 255 (no zero, as no text field holds one).
Bytes randomText(std::size_t n, unsigned seed);

} // namespace mirovant::test
