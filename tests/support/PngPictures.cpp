/*
 * Generates PNG test files. makePng encodes random samples of a given colour type and depth with
 * libspng into memory, optionally with ancillary chunks. writePhotoPng streams a smooth, lightly
 * noisy picture through PngWriter. writeScreenshotPng draws windows and glyphs into a canvas of
 * palette indices, then streams it through libspng as packed 4-bit rows. writeZeroPng assembles an
 * all-zero file by hand with zlib, framing each chunk with pngChunk.
 */
#include "support/PngPictures.h"

#include "PngFile.h"
#include "SafeFile.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace mirovant::test {

namespace {

int channelsOf(std::uint8_t color) {
    // Samples per pixel by PNG colour type: RGB (2) 3, grey+alpha (4) 2, RGBA (6) 4; grey (0) and
    // palette (3) use 1.
    return color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
}

} // namespace

std::vector<std::uint8_t> makePng(const PngShape& shape, int w, int h, unsigned seed, bool chunks) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    // Header fields in order: width, height, depth, colour type, compression 0, filter 0, then
    // interlace 1 for Adam7.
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
        // One entry per possible index, e.g. 16 for depth 4, so every random index in the image
        // data names a defined colour.
        plte.n_entries = 1u << shape.depth;
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {std::uint8_t(random()), std::uint8_t(random()),
                               std::uint8_t(random()), 0};
        spng_set_plte(ctx, &plte);
    }
    if (shape.trns) {
        spng_trns trns{};
        // libspng uses the grey or RGB values that match the colour type; a palette image gets
        // alpha 0 for entry 0 and 128 for entry 1.
        trns.gray = 1, trns.red = 1, trns.green = 2, trns.blue = 3;
        trns.n_type3_entries = shape.color == 3 ? 2 : 0;
        trns.type3_alpha[0] = 0, trns.type3_alpha[1] = 128;
        spng_set_trns(ctx, &trns);
    }
    static char profile[] = "not a real profile, kept as it stands";
    static char title[] = "Title text";
    static char comment[] = "Zażółć written after the pixels";
    // Raw tEXt data is keyword, NUL, text; the embedded NUL is that separator, and the chunk
    // length of sizeof - 1 drops only the closing NUL.
    static char after[] = "Comment\0after the pixels";
    // libspng keeps a pointer to the chunks it writes, so they live as long as the encoder.
    spng_unknown_chunk late{{'t', 'E', 'X', 't'}, sizeof after - 1, after, SPNG_AFTER_IDAT};
    if (chunks) {
        spng_set_gama_int(ctx, 45455);
        spng_chrm_int chrm{31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
        spng_set_chrm_int(ctx, &chrm);
        spng_iccp iccp{};
        std::strcpy(iccp.profile_name, "test profile");
        // sizeof counts the closing NUL, so the profile bytes include it.
        iccp.profile_len = sizeof profile;
        iccp.profile = profile;
        spng_set_iccp(ctx, &iccp);
        spng_phys phys{2835, 3780, 1};
        spng_set_phys(ctx, &phys);
        spng_text texts[2]{};
        std::strcpy(texts[0].keyword, "Title");
        texts[0].type = SPNG_TEXT, texts[0].text = title, texts[0].length = std::strlen(title);
        std::strcpy(texts[1].keyword, "Description");
        // strlen counts bytes, so each accented letter of the UTF-8 comment adds more than one.
        texts[1].type = SPNG_ZTXT, texts[1].text = comment, texts[1].length = std::strlen(comment);
        spng_set_text(ctx, texts, 2);
        spng_set_unknown_chunks(ctx, &late, 1);
    }
    // Bits per row rounded up to whole bytes: width 5, grey, depth 1 gives (5 + 7) / 8 = 1; width
    // 3, grey+alpha, depth 16 gives 12.
    std::size_t rowBytes = (std::size_t(w) * channelsOf(shape.color) * shape.depth + 7) / 8;
    std::vector<std::uint8_t> image(rowBytes * h);
    // Random bytes fill every sample, palette indices and sub-byte depths included; the buffer
    // holds h rows of rowBytes with no filter byte per row.
    for (auto& b : image) b = std::uint8_t(random());
    std::size_t size = 0;
    int error =
        spng_encode_image(ctx, image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    // libspng hands the encoded buffer to the caller, which copies it and releases it with free
    // before freeing the context.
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
        // Fixed seed, so repeated calls write identical pixels; with alpha each pixel's three
        // colour samples are followed by alpha at index 3.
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

void writeScreenshotPng(const std::filesystem::path& path, int width, int height) {
    // 16 colours: desktop, window, title bar, frame, text, button, and a few for icons.
    static const std::uint8_t kColours[16][3] = {
        {0x2D, 0x5A, 0x88}, {0xF5, 0xF5, 0xF5}, {0x3C, 0x6E, 0xB4}, {0xA0, 0xA0, 0xA0},
        {0x20, 0x20, 0x20}, {0xE1, 0xE1, 0xE1}, {0xFF, 0xFF, 0xFF}, {0xC0, 0x30, 0x30},
        {0x30, 0xA0, 0x40}, {0xE0, 0xB0, 0x20}, {0x70, 0x70, 0x70}, {0x50, 0x50, 0xC0},
        {0xD0, 0xD0, 0xF0}, {0x90, 0x60, 0x30}, {0x00, 0x00, 0x00}, {0xB0, 0xD0, 0xB0}};
    std::minstd_rand random(11);
    // A font of 64 glyphs, 6 x 9 pixels each, one bit a pixel.
    std::vector<std::uint64_t> font(64);
    // Two draws give up to 62 random bits; the mask keeps the low 54, one per glyph pixel, at bit
    // gy * 6 + gx.
    for (auto& glyph : font) glyph = (std::uint64_t(random()) << 31 | random()) & 0x3FFFFFFFFFFFFF;
    // Every pixel starts as palette index 0, the desktop.
    std::vector<std::uint8_t> canvas(std::size_t(width) * height, 0);
    const auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t colour) {
        // Rectangles are half-open and clipped to the picture, so windows running past an edge are
        // cut off.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                canvas[std::size_t(y) * width + x] = colour;
    };
    const auto glyphs = [&](int x0, int y0, int x1, std::uint8_t colour) {
        // Each glyph cell is 7 wide (6 pixels and a 1-pixel gap); a cell is drawn only if it ends
        // by x1, so a span under 7 draws nothing.
        for (int x = x0; x + 7 <= x1;) {
            if (random() % 7 == 0) { // a space between words
                x += 7;
                continue;
            }
            const std::uint64_t glyph = font[random() % font.size()];
            for (int gy = 0; gy < 9; ++gy)
                for (int gx = 0; gx < 6; ++gx)
                    if (glyph >> (gy * 6 + gx) & 1)
                        fill(x + gx, y0 + gy, x + gx + 1, y0 + gy + 1, colour);
            x += 7;
        }
    };
    for (int window = 0; window < 12; ++window) {
        // Each modulus needs a nonzero divisor, so width and height must be at least 3 (width / 3
        // >= 1).
        const int x0 = int(random() % unsigned(width * 3 / 4)),
                  y0 = int(random() % unsigned(height * 3 / 4));
        const int x1 = std::min(width, x0 + 400 + int(random() % unsigned(width / 3)));
        const int y1 = std::min(height, y0 + 300 + int(random() % unsigned(height / 3)));
        // Frame colour 3, then a face of colour 1 inset by one pixel, then a title bar of colour 2
        // down to y0 + 24; each fill overwrites the one before.
        fill(x0, y0, x1, y1, 3);
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 1);
        fill(x0 + 1, y0 + 1, x1 - 1, y0 + 24, 2);
        glyphs(x0 + 8, y0 + 8, std::min(x1 - 60, x0 + 300), 6);
        // Text lines every 16 rows, each ending a random 0 to 199 pixels short, stopping 40 rows
        // above the bottom to leave room for the buttons.
        for (int y = y0 + 34; y + 16 < y1 - 40; y += 16)
            glyphs(x0 + 10, y, x1 - 10 - int(random() % 200), 4);
        for (int b = 0; b < 2; ++b) {
            // Two 85-wide buttons at x1 - 200 and x1 - 105, each a colour-10 border round a
            // colour-5 face.
            const int bx = x1 - 200 + b * 95;
            fill(bx, y1 - 34, bx + 85, y1 - 8, 10);
            fill(bx + 1, y1 - 33, bx + 84, y1 - 9, 5);
            glyphs(bx + 14, y1 - 26, bx + 70, 4);
        }
        // random() % 9 gives 0 to 8, so the icon uses palette entries 7 to 15, all within the 16
        // defined.
        const std::uint8_t icon = std::uint8_t(7 + random() % 9);
        fill(x0 + 10, y1 - 42, x0 + 42, y1 - 10, icon);
    }
    replaceFileWith(path.string(), 0, [&](FileSink& sink) {
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_png_stream(
            ctx,
            [](spng_ctx*, void* user, void* data, std::size_t size) {
                // Encoded bytes go straight to the sink; returning 0 tells libspng the write
                // succeeded.
                static_cast<FileSink*>(user)->write({static_cast<const std::uint8_t*>(data), size});
                return 0;
            },
            &sink);
        // Depth 4 and colour type 3: a palette image with two pixels per byte, not interlaced.
        spng_ihdr ihdr{std::uint32_t(width), std::uint32_t(height), 4, 3, 0, 0, 0};
        spng_set_ihdr(ctx, &ihdr);
        spng_plte plte{};
        plte.n_entries = 16;
        for (int i = 0; i < 16; ++i)
            plte.entries[i] = {kColours[i][0], kColours[i][1], kColours[i][2], 0};
        spng_set_plte(ctx, &plte);
        spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 9);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, 0);
        // Progressive mode writes the leading chunks now and takes rows one at a time below, so no
        // packed copy of the whole picture is built.
        spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE);
        std::vector<std::uint8_t> packed((std::size_t(width) + 1) / 2);
        for (int y = 0; y < height; ++y) {
            // Cleared for each row because the packing below only ORs nibbles in.
            std::fill(packed.begin(), packed.end(), 0);
            for (int x = 0; x < width; ++x)
                packed[std::size_t(x) / 2] |= canvas[std::size_t(y) * width + x] << (x % 2 ? 0 : 4);
            spng_encode_row(ctx, packed.data(), packed.size());
        }
        // Writes the chunks still pending after the last row.
        spng_encode_chunks(ctx);
        spng_ctx_free(ctx);
    });
}

std::string pngChunk(const char* type, const std::string& data) {
    std::string c(4, '\0');
    // Length as 4 big-endian bytes, then the 4-character type and the data.
    for (int i = 0; i < 4; ++i) c[i] = static_cast<char>(data.size() >> (24 - 8 * i));
    c += type;
    c += data;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(c.size() - 4));
    for (int i = 0; i < 4; ++i) c += static_cast<char>(crc >> (24 - 8 * i));
    return c;
}

std::string writeZeroPng(const std::filesystem::path& path, int width, int height, int depth,
                         int color, bool interlaced, const std::string& before, int emptyChunks) {
    const int channels = channelsOf(static_cast<std::uint8_t>(color));
    std::string ihdr(13, '\0');
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<char>(std::uint32_t(width) >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<char>(std::uint32_t(height) >> (24 - 8 * i));
    }
    // Bytes 10 and 11, compression and filter method, stay 0.
    ihdr[8] = static_cast<char>(depth), ihdr[9] = static_cast<char>(color);
    ihdr[12] = interlaced ? 1 : 0;
    z_stream z{};
    deflateInit(&z, 9);
    std::string data, out(1 << 16, '\0');
    // Each call drains deflate through the 64 KiB buffer until a pass leaves space in it, which
    // means deflate has taken all input or, with Z_FINISH, ended the stream.
    const auto feed = [&](const std::string& bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            data.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    const auto rows = [&](int w, int h) {
        if (w <= 0 || h <= 0) return;
        // One filter byte (0, none) per scanline, then zero samples rounded up to whole bytes.
        const std::string row(1 + (std::size_t(w) * channels * depth + 7) / 8, '\0');
        for (int y = 0; y < h; ++y) feed(row, Z_NO_FLUSH);
    };
    if (interlaced) {
        // Each Adam7 pass as x start, y start, x step, y step.
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes)
            rows((width - p[0] + p[2] - 1) / p[2], (height - p[1] + p[3] - 1) / p[3]);
    } else {
        rows(width, height);
    }
    feed({}, Z_FINISH);
    deflateEnd(&z);
    std::ofstream file(path, std::ios::binary);
    // Signature, header, then before copied raw with no framing added; pngChunk builds such
    // chunks.
    file << "\x89PNG\r\n\x1A\n" << pngChunk("IHDR", ihdr) << before;
    const std::string empty = pngChunk("IDAT", {});
    for (int i = 0; i < emptyChunks; ++i) file << empty;
    // The whole deflate stream goes into one IDAT after the empty ones, followed by an empty IEND.
    file << pngChunk("IDAT", data) << pngChunk("IEND", {});
    return data;
}

} // namespace mirovant::test
