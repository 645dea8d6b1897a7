// Every file of the PNG example suite held against two outside readers (Pillow, ImageMagick):
// the decoded 8-bit RGB must equal theirs where they agree; 16-bit samples become v / 257 (the
// fraction dropped) as ImageMagick gives them, so those files must equal ImageMagick's.
// Every broken x*.png must be refused with a message that says what is wrong.
#include "PictureFormat.h"
#include "PngFile.h"
#include "bmp_sha256.h"
#include "support/PngPictures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

const fs::path kPng = fs::path(MIROVANT_SHARED_DIR) / "png";

struct Reference {
    std::string pillow;      // "WxH sha256" or "error"
    std::string imageMagick; // the same
};

std::map<std::string, Reference> readReferences() {
    std::map<std::string, Reference> table;
    std::ifstream in(kPng / "decoded-rgb-sha256.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, pillow, magick;
        std::getline(fields, file, '\t');
        std::getline(fields, pillow, '\t');
        std::getline(fields, magick, '\t');
        table[file] = {pillow.substr(pillow.find('=') + 1), magick.substr(magick.find('=') + 1)};
    }
    return table;
}

// "WxH sha256" of the picture's R, G, B bytes, rows from the top, alpha left out.
std::string decodeRgb(const fs::path& file) {
    PngReader png(file.string());
    std::vector<std::uint8_t> rgb, row(std::size_t(png.width()) * png.channels());
    rgb.reserve(std::size_t(png.width()) * png.height() * 3);
    for (int y = 0; y < png.height(); ++y) {
        png.readRow(row.data());
        for (int x = 0; x < png.width(); ++x)
            rgb.insert(rgb.end(), &row[std::size_t(x) * png.channels()],
                       &row[std::size_t(x) * png.channels()] + 3);
    }
    png.finish();
    return std::to_string(png.width()) + "x" + std::to_string(png.height()) + " " +
           test::sha256Hex(rgb);
}

TEST(PngSuite, EveryFileDecodesAsTheReferenceReadersOrIsRefused) {
    if (!fs::is_directory(kPng / "pngsuite")) GTEST_SKIP() << "no " << kPng << "/pngsuite";
    const auto references = readReferences();
    ASSERT_EQ(references.size(), 175u);
    int equalBoth = 0, equalMagick = 0, refused = 0;
    for (const auto& [file, want] : references) {
        SCOPED_TRACE(file);
        const fs::path path = kPng / "pngsuite" / file;
        if (file[0] == 'x') {
            try {
                decodeRgb(path);
                ADD_FAILURE() << "broken file read";
            } catch (const PictureRefusal& refusal) {
                EXPECT_EQ(refusal.problem(), PictureProblem::BrokenPng);
                EXPECT_FALSE(refusal.detail().empty());
                ++refused;
            }
            continue;
        }
        const std::string got = decodeRgb(path);
        EXPECT_EQ(got, want.imageMagick);
        if (got == want.pillow && got == want.imageMagick)
            ++equalBoth;
        else if (got == want.imageMagick)
            ++equalMagick;
    }
    std::printf(
        "PngSuite: %d equal to both readers, %d (16-bit) equal to ImageMagick, %d refused\n",
        equalBoth, equalMagick, refused);
}

// The rows as libspng converts them itself, the whole picture at once: 8-bit RGB, RGBA with
// transparency, 16-bit samples through RGBA16 to v / 257.
std::vector<std::uint8_t> decoderRows(const std::vector<std::uint8_t>& file, bool alpha) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    spng_ihdr ihdr{};
    spng_get_ihdr(ctx, &ihdr);
    const int format = ihdr.bit_depth == 16 ? SPNG_FMT_RGBA16
                       : alpha              ? SPNG_FMT_RGBA8
                                            : SPNG_FMT_RGB8;
    std::size_t size = 0;
    spng_decoded_image_size(ctx, format, &size);
    std::vector<std::uint8_t> image(size);
    const int error =
        spng_decode_image(ctx, image.data(), size, format, alpha ? SPNG_DECODE_TRNS : 0);
    spng_ctx_free(ctx);
    if (error != 0) return {};
    if (ihdr.bit_depth != 16) return image;
    std::vector<std::uint8_t> narrow;
    const std::size_t channels = alpha ? 4 : 3;
    for (std::size_t i = 0; i < size / 2; ++i) {
        if (i % 4 >= channels) continue;
        std::uint16_t v;
        std::memcpy(&v, &image[2 * i], 2);
        narrow.push_back(static_cast<std::uint8_t>(v / 257));
    }
    return narrow;
}

// A PNG whose palette is cut to `entries` colours: indices past it are black.
std::vector<std::uint8_t> shortenPalette(std::vector<std::uint8_t> file, std::uint32_t entries) {
    const auto at = std::search(file.begin(), file.end(), std::begin("PLTE"), std::end("PLTE") - 1);
    const std::uint32_t length =
        (std::uint32_t(at[-4]) << 24) | (at[-3] << 16) | (at[-2] << 8) | std::uint32_t(at[-1]);
    const std::size_t start = std::size_t(at - file.begin());
    file.erase(file.begin() + std::ptrdiff_t(start + 4 + 3 * entries),
               file.begin() + std::ptrdiff_t(start + 4 + length + 4));
    for (int i = 0; i < 4; ++i) file[start - 4 + i] = std::uint8_t(3 * entries >> (24 - 8 * i));
    const uLong crc = crc32(0, &file[start], 4 + 3 * entries);
    const std::uint8_t stored[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16),
                                    std::uint8_t(crc >> 8), std::uint8_t(crc)};
    file.insert(file.begin() + std::ptrdiff_t(start + 4 + 3 * entries), stored, stored + 4);
    return file;
}

// An interlaced picture's passes are decoded as stored and only the rows kept are converted:
// every colour type and depth, with and without tRNS, must give the rows libspng's own
// conversion gives.
TEST(PngSuite, InterlacedRowsAreConvertedAsTheDecoderConvertsThem) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    if (fs::is_directory(kPng / "pngsuite"))
        for (const auto& entry : fs::directory_iterator(kPng / "pngsuite")) {
            const std::string name = entry.path().filename().string();
            // The fourth letter says n (not interlaced) or i (Adam7).
            if (name[0] != 'x' && name.size() > 4 && name[3] == 'i')
                files.emplace_back(name, test::readFile(entry.path()));
        }
    int suite = static_cast<int>(files.size());
    const std::pair<int, int> shapes[] = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                          {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                          {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};
    unsigned seed = 1;
    for (const auto& [color, depth] : shapes)
        for (const bool trns : {false, true}) {
            if (trns && (color == 4 || color == 6)) continue;
            const test::PngShape shape{"", std::uint8_t(color), std::uint8_t(depth), true, trns};
            const std::string name = "colour " + std::to_string(color) + ", " +
                                     std::to_string(depth) + " bits" + (trns ? ", tRNS" : "");
            // Sizes with empty passes, and one where every pass is short of a whole step.
            for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{37, 21}})
                files.emplace_back(name + " " + std::to_string(w) + "x" + std::to_string(h),
                                   test::makePng(shape, w, h, seed++));
        }
    // A grey tRNS colour that the random samples hit; indices past a short palette.
    const test::PngShape grey2{"", 0, 2, true, true}, palette4{"", 3, 4, true, true};
    files.emplace_back("palette cut to 3 colours",
                       shortenPalette(test::makePng(palette4, 29, 17, 7), 3));
    files.emplace_back("grey 2-bit, tRNS", test::makePng(grey2, 40, 40, 8));
    // Rows past the first kPngInterlacedTopBytes kept: the file is decoded again for them.
    const test::PngShape palette2{"", 3, 2, true, true};
    files.emplace_back("past the rows kept at first", test::makePng(palette2, 2100, 2100, 9));
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        PngReader png(std::span<const std::uint8_t>(file.data(), file.size()));
        ASSERT_TRUE(png.interlaced());
        std::vector<std::uint8_t> rows(std::size_t(png.width()) * png.height() * png.channels());
        for (int y = 0; y < png.height(); ++y)
            png.readRow(&rows[std::size_t(y) * png.width() * png.channels()]);
        const std::vector<std::uint8_t> want = decoderRows(file, png.alpha());
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(rows, want);
    }
    EXPECT_TRUE(suite == 0 || suite >= 30) << suite;
}

} // namespace
