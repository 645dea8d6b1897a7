#pragma once
// Pixel colours, the picture interface the hiding core works through, and the progress interface.

#include <cstddef>
#include <cstdint>

namespace mirovant {

// A pixel's colour laid out 0x00BBGGRR: red in bits 0..7, green 8..15, blue 16..23.
using ColorValue = std::uint32_t;

constexpr ColorValue makeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return ColorValue{r} | (ColorValue{g} << 8) | (ColorValue{b} << 16);
}

// Read and write one pixel of a picture. x runs 0..W-1 left to right, y runs 0..H-1 from the
// top row as displayed. A write stores exactly the value written. The walk size is handed to
// the encoder and decoder separately; a surface is never asked for its size.
class PixelSurface {
public:
    virtual ~PixelSurface() = default;
    virtual ColorValue pixel(int x, int y) const = 0;
    virtual void setPixel(int x, int y, ColorValue color) = 0;
};

// A progress bar with range 0..100. step() advances by one and never passes 100, never wraps.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setPosition(int position) = 0;
    virtual void step() = 0;
};

// A sink that shows nothing.
class NullProgress final : public ProgressSink {
public:
    void setPosition(int) override {}
    void step() override {}
};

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

// PixelSurface over a Pixels24 view.
class Pixels24Surface final : public PixelSurface {
public:
    explicit Pixels24Surface(Pixels24 pixels) : pixels_(pixels) {}
    ColorValue pixel(int x, int y) const override {
        const std::uint8_t* p = pixels_.row(y) + 3 * static_cast<std::ptrdiff_t>(x);
        return makeColor(p[2], p[1], p[0]);
    }
    void setPixel(int x, int y, ColorValue color) override {
        std::uint8_t* p = pixels_.row(y) + 3 * static_cast<std::ptrdiff_t>(x);
        p[0] = static_cast<std::uint8_t>(color >> 16);
        p[1] = static_cast<std::uint8_t>(color >> 8);
        p[2] = static_cast<std::uint8_t>(color);
    }

private:
    Pixels24 pixels_;
};

} // namespace mirovant
