#pragma once
// PNG files made by the tests: every colour type and depth with random samples, written with
// libspng directly (not through the reader and writer under test), and large pictures that
// compress like photographs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mirovant::test {

struct PngShape {
    const char* name;
    std::uint8_t color; // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    std::uint8_t depth;
    bool interlaced = false;
    bool trns = false; // a tRNS chunk (a transparent colour, or palette alpha)
};

// A PNG of random samples in the given shape. With chunks it carries gAMA 45455, cHRM, an iCCP
// profile "test profile", pHYs 2835 x 3780 per metre, a tEXt "Title" and a zTXt "Description"
// before the pixels and a tEXt "Comment" after them.
std::vector<std::uint8_t> makePng(const PngShape& shape, int width, int height, unsigned seed,
                                  bool chunks = false);

// A PNG that compresses like a photograph (smooth shapes under a little noise), written row by
// row so that making a large one costs no picture-sized memory.

// An 8-bit RGB (or RGBA, alpha a smooth ramp) PNG of width x height.
void writePhotoPng(const std::filesystem::path& path, int width, int height, bool alpha = false);

// A 4-bit palette PNG of width x height that compresses like a screenshot: flat windows with
// title bars, buttons and lines of small glyphs on a plain desktop.
void writeScreenshotPng(const std::filesystem::path& path, int width, int height);

// A PNG chunk: its length, type, data and checksum.
std::string pngChunk(const char* type, const std::string& data);

// A PNG of width x height all-zero samples (colour type, bit depth, Adam7 when interlaced),
// deflated a row at a time so that a large one costs no picture-sized memory; between the
// header and the image data go `before`, and emptyChunks empty image data chunks. Gives the
// image data as deflated.
std::string writeZeroPng(const std::filesystem::path& path, int width, int height, int depth,
                         int color, bool interlaced, const std::string& before = {},
                         int emptyChunks = 0);

} // namespace mirovant::test
