#pragma once
// A PNG that compresses like a photograph (smooth shapes under a little noise), written row by
// row so that making a large one costs no picture-sized memory.

#include <filesystem>

namespace mirovant::test {

// An 8-bit RGB (or RGBA, alpha a smooth ramp) PNG of width x height.
void writePhotoPng(const std::filesystem::path& path, int width, int height, bool alpha = false);

} // namespace mirovant::test
