#include "support/PngPictures.h"

#include "PngFile.h"
#include "SafeFile.h"

#include <spng.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace mirovant::test {

namespace {

int channelsOf(std::uint8_t color) {
    return color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
}

} // namespace

std::vector<std::uint8_t> makePng(const PngShape& shape, int w, int h, unsigned seed, bool chunks) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{std::uint32_t(w),
                   std::uint32_t(h),
                   shape.depth,
                   shape.color,
                   0,
                   0,
                   std::uint8_t(shape.interlaced ? 1 : 0)};
    spng_set_ihdr(ctx, &ihdr);
    std::mt19937 random(seed);
    if (shape.color == 3) {
        spng_plte plte{};
        plte.n_entries = 1u << shape.depth;
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {std::uint8_t(random()), std::uint8_t(random()),
                               std::uint8_t(random()), 0};
        spng_set_plte(ctx, &plte);
    }
    if (shape.trns) {
        spng_trns trns{};
        trns.gray = 1, trns.red = 1, trns.green = 2, trns.blue = 3;
        trns.n_type3_entries = shape.color == 3 ? 2 : 0;
        trns.type3_alpha[0] = 0, trns.type3_alpha[1] = 128;
        spng_set_trns(ctx, &trns);
    }
    static char profile[] = "not a real profile, kept as it stands";
    static char title[] = "Title text";
    static char comment[] = "Zażółć written after the pixels";
    static char after[] = "Comment\0after the pixels";
    // libspng keeps a pointer to the chunks it writes, so they live as long as the encoder.
    spng_unknown_chunk late{{'t', 'E', 'X', 't'}, sizeof after - 1, after, SPNG_AFTER_IDAT};
    if (chunks) {
        spng_set_gama_int(ctx, 45455);
        spng_chrm_int chrm{31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
        spng_set_chrm_int(ctx, &chrm);
        spng_iccp iccp{};
        std::strcpy(iccp.profile_name, "test profile");
        iccp.profile_len = sizeof profile;
        iccp.profile = profile;
        spng_set_iccp(ctx, &iccp);
        spng_phys phys{2835, 3780, 1};
        spng_set_phys(ctx, &phys);
        spng_text texts[2]{};
        std::strcpy(texts[0].keyword, "Title");
        texts[0].type = SPNG_TEXT, texts[0].text = title, texts[0].length = std::strlen(title);
        std::strcpy(texts[1].keyword, "Description");
        texts[1].type = SPNG_ZTXT, texts[1].text = comment, texts[1].length = std::strlen(comment);
        spng_set_text(ctx, texts, 2);
        spng_set_unknown_chunks(ctx, &late, 1);
    }
    std::size_t rowBytes = (std::size_t(w) * channelsOf(shape.color) * shape.depth + 7) / 8;
    std::vector<std::uint8_t> image(rowBytes * h);
    for (auto& b : image) b = std::uint8_t(random());
    std::size_t size = 0;
    int error =
        spng_encode_image(ctx, image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    auto* png = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    if (png == nullptr) std::abort(); // a shape libspng refuses: the test itself is wrong
    std::vector<std::uint8_t> bytes(png, png + size);
    std::free(png);
    spng_ctx_free(ctx);
    return bytes;
}

void writePhotoPng(const std::filesystem::path& path, int width, int height, bool alpha) {
    replaceFileWith(path.string(), 0, [&](FileSink& sink) {
        PngWriter writer(sink, width, height, alpha, nullptr);
        const int channels = alpha ? 4 : 3;
        std::vector<std::uint8_t> row(std::size_t(width) * channels);
        std::minstd_rand noise(7);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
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
