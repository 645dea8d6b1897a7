#pragma once
// The reference walk of the hidden message: one pixel read and one pixel write per stream bit,
// through a pixel surface, exactly as the format lays the bits (MessageFormat.h). The program
// runs the fast path (Message.h); tests and fuzzers check that it gives the same pixels, texts
// and progress calls as this walk.

#include "Pixels.h"
#include "Progress.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirovant::reference {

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

// Hides text in a width x height walk of the surface and reports progress: position 0, one step
// every (B / 100) stream bits where B = (n + 6) * 8 (none while B < 100), position 0 at the end.
// Only the places of the stream's bits are written. Returns false, writing nothing and leaving
// the progress untouched, when the text does not fit (n > maxChars) or the walk is empty.
bool embedMessage(std::span<const std::uint8_t> text, PixelSurface& surface, int width, int height,
                  ProgressSink& progress);

// Reads a hidden text out of a width x height walk. Progress: position 0, one step every
// N / 100 pixels over the whole picture (none while N < 100), position 0; then, if the marker
// is found, position 0 and one step every B / 100 stream bits. The caller sets the position to
// 0 when it is done. Returns the TextLength bytes, or nothing when the marker is missing, the
// picture has fewer than 16 pixels, or the stored length does not fit the picture's capacity.
// Never reads outside the walk and never allocates more than the text.
std::optional<std::vector<std::uint8_t>> extractMessage(const PixelSurface& surface, int width,
                                                        int height, ProgressSink& progress);

} // namespace mirovant::reference
