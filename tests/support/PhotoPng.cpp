/*
 * Writes a smooth, lightly noisy RGB or RGBA PNG through PngWriter into the sink that
 * replaceFileWith supplies, reusing one row buffer. The noise comes from a fixed seed, so each
 * call writes the same pixels.
 */
#include "support/PhotoPng.h"

#include "PngFile.h"
#include "SafeFile.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace mirovant::test {

void writePhotoPng(const std::filesystem::path& path, int width, int height, bool alpha) {
    replaceFileWith(path.string(), [&](FileSink& sink) {
        PngWriter writer(sink, width, height, alpha, nullptr);
        const int channels = alpha ? 4 : 3;
        std::vector<std::uint8_t> row(std::size_t(width) * channels);
        std::minstd_rand noise(7);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // The two waves keep v within 38 to 218, so the -2 to +2 noise added below
                    // never leaves 0 to 255.
                    const double v = 128 + 60 * std::sin(x / 170.0 + c) * std::cos(y / 130.0) +
                                     30 * std::sin((x + 2 * y) / (55.0 + 10 * c));
                    row[std::size_t(x) * channels + c] =
                        static_cast<std::uint8_t>(std::lround(v) + int(noise() % 5) - 2);
                }
                if (alpha) row[std::size_t(x) * 4 + 3] = static_cast<std::uint8_t>(x * 255 / width);
            }
            writer.writeRow(row.data());
        }
        writer.finish(nullptr);
    });
}

} // namespace mirovant::test
