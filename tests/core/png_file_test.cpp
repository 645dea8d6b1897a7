// PNG pictures: a text hidden in every colour type and depth comes back, the alpha channel and
// the chunks that matter are kept, a text survives PNG to BMP to PNG, only the rows holding a
// text are decoded, and broken or foreign files are refused by name.
#include "AnyPicture.h"
#include "BmpFile.h"
#include "Message.h"
#include "PictureFormat.h"
#include "PictureSource.h"
#include "PngFile.h"
#include "support/Bmp24.h"
#include "support/PngPictures.h"
#include "support/ProgressRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

using FileBytes = std::vector<std::uint8_t>;
using test::PngShape;

// Every row of a PNG as this reader gives it (RGB or RGBA).
struct Decoded {
    int width = 0, height = 0, channels = 0;
    FileBytes samples;
};

// Reads every row in order into one buffer of width × height × channels samples and calls finish
// only after the last row; the size_t casts keep the products from overflowing int on large
// pictures.
Decoded decodeAll(const std::string& path) {
    PngReader png(path);
    Decoded d{png.width(), png.height(), png.channels(), {}};
    d.samples.resize(std::size_t(d.width) * d.height * d.channels);
    for (int y = 0; y < d.height; ++y)
        png.readRow(&d.samples[std::size_t(y) * d.width * d.channels]);
    png.finish();
    return d;
}

// A view over the string's own bytes with no copy, so the string must outlive the span.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each test gets its own temporary directory, and every name below resolves inside it, so files
// such as "in.png" and "out.png" are reused from one case to the next.
class PngFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp.path(name); }
    std::string write(const std::string& name, const FileBytes& bytes) const {
        test::writeFile(path(name), bytes);
        return path(name);
    }
    FileBytes read(const std::string& name) const { return test::readFile(path(name)); }
    // Opens any supported picture by name and returns its hidden text as a string, or nullopt when
    // readHiddenText finds none.
    std::optional<std::string> hidden(const std::string& file) const {
        AnyPicture picture(file);
        NullProgress none;
        const auto text = readHiddenText(picture, none);
        if (!text) return std::nullopt;
        return std::string(text->begin(), text->end());
    }
    // Hides the text by file name; -1 goes where a descriptor could be given, while the stream
    // test passes a real descriptor together with the name "-".
    HideResult hide(const std::string& from, const std::string& to, PictureFormat format,
                    const std::string& text) const {
        AnyPicture picture(from);
        NullProgress none;
        return hideText(picture, to, -1, format, bytesOf(text), none);
    }
    test::TempDir temp;
};

// Each entry gives a name, a PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA)
// and a bit depth, then optionally Adam7 interlacing and a tRNS chunk.
const test::PngShape kShapes[] = {
    {"grey 1-bit", 0, 1},
    {"grey 2-bit", 0, 2},
    {"grey 4-bit", 0, 4},
    {"grey 8-bit", 0, 8},
    {"grey 16-bit", 0, 16},
    {"grey with tRNS", 0, 8, false, true},
    {"RGB 8-bit", 2, 8},
    {"RGB 16-bit", 2, 16},
    {"RGB with tRNS", 2, 8, false, true},
    {"palette 1-bit", 3, 1},
    {"palette 4-bit", 3, 4},
    {"palette 8-bit", 3, 8},
    {"palette with tRNS", 3, 8, false, true},
    {"grey+alpha 8-bit", 4, 8},
    {"grey+alpha 16-bit", 4, 16},
    {"RGBA 8-bit", 6, 8},
    {"RGBA 16-bit", 6, 16},
    {"RGB Adam7", 2, 8, true},
    {"RGBA 16-bit Adam7", 6, 16, true},
    {"palette 2-bit Adam7", 3, 2, true},
};

TEST_F(PngFiles, EveryColourTypeAndDepthKeepsTheTextThePixelsAndTheAlpha) {
    const std::string text = "Spotkanie o 17:00\r\nZa\xBF\xF3\xB3\xE6";
    for (const test::PngShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        // With 37 columns a 1-bit row fills 4 bytes and 5 bits of a fifth, so the padding bits of
        // the last byte are exercised for every depth below 8.
        const int w = 37, h = 11; // odd sizes: every bit packing and Adam7 pass is partial
        const std::string in =
            write("in.png", test::makePng(shape, w, h, shape.color * 31 + shape.depth));
        const Decoded before = decodeAll(in);
        // Any alpha, whether from the colour type or from tRNS, must come back from the reader as
        // a fourth channel.
        const bool alpha = shape.color == 4 || shape.color == 6 || shape.trns;
        ASSERT_EQ(before.channels, alpha ? 4 : 3);

        ASSERT_EQ(hide(in, path("out.png"), PictureFormat::Png, text), HideResult::Hidden);
        EXPECT_EQ(hidden(path("out.png")), text);
        PngReader out(path("out.png"));
        // A palette may stay one (see the table below); anything else becomes 8-bit RGB(A).
        if (out.color() != PngColor::Palette || shape.color != 3) {
            EXPECT_EQ(out.bitDepth(), 8);
            EXPECT_EQ(out.color(), alpha ? PngColor::Rgba : PngColor::Rgb);
        }
        const Decoded after = decodeAll(path("out.png"));
        ASSERT_EQ(after.samples.size(), before.samples.size());
        for (std::size_t i = 0; i < after.samples.size(); ++i) {
            // In RGBA samples every fourth one, at index 3 mod 4, is alpha.
            const bool isAlpha = alpha && i % 4 == 3;
            // Colour samples differ at most in their lowest bit; alpha not at all.
            ASSERT_EQ(after.samples[i] | (isAlpha ? 0 : 1), before.samples[i] | (isAlpha ? 0 : 1))
                << "sample " << i;
        }
    }
}

// A palette PNG of w x h whose pixel at (x, y) is colours[index(x, y)], alpha from each
// colour's top byte (a tRNS chunk when any is below 255), with the smallest depth that holds
// the palette.
FileBytes paletteFile(const std::vector<std::uint32_t>& colours, int w, int h,
                      const std::function<int(int, int)>& index) {
    // Only 1, 4 and 8 are picked, never 2: for example 3 colours give depth 4 and 17 colours give
    // depth 8.
    const std::uint8_t depth = colours.size() <= 2 ? 1 : colours.size() <= 16 ? 4 : 8;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{std::uint32_t(w), std::uint32_t(h), depth, 3, 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    spng_plte plte{};
    spng_trns trns{};
    plte.n_entries = std::uint32_t(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t c = colours[i];
        // A colour is packed as 0xAABBGGRR: the low byte is red and the top byte is alpha, so
        // 0xFF204060 is opaque with red 0x60, green 0x40 and blue 0x20.
        plte.entries[i] = {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 0};
        trns.type3_alpha[i] = std::uint8_t(c >> 24);
        // The tRNS count stops at the last colour that is not opaque; palette entries past a
        // shorter tRNS read as opaque, so trailing opaque colours need no entries.
        if (c >> 24 != 0xFF) trns.n_type3_entries = std::uint32_t(i + 1);
    }
    spng_set_plte(ctx, &plte);
    if (trns.n_type3_entries > 0) spng_set_trns(ctx, &trns);
    // Rows round up to whole bytes: 37 pixels at 4 bits take (148 + 7) / 8 = 19 bytes.
    const std::size_t rowBytes = (std::size_t(w) * depth + 7) / 8;
    FileBytes image(rowBytes * h);
    // Pixels are packed from the high bits down; at depth 4, x = 2 lands in byte 1 shifted by 4
    // (the high nibble), and x = 3 lands in byte 1 shifted by 0. The bits past the last pixel stay
    // zero because the buffer starts zeroed.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image[y * rowBytes + x * depth / 8] |=
                std::uint8_t(index(x, y) << (8 - depth - x * depth % 8));
    int error =
        spng_encode_image(ctx, image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    // libspng allocates the encoded buffer, so it is copied into the vector and then released with
    // free before the context is freed.
    auto* png = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    FileBytes bytes(png, png + size);
    std::free(png);
    spng_ctx_free(ctx);
    return bytes;
}

TEST_F(PngFiles, APaletteStaysAPaletteWhileItsColoursAfterHidingFit) {
    std::vector<std::uint32_t> many(256);
    // A ramp of 256 opaque greys: index i has all three channels equal to i.
    for (std::uint32_t i = 0; i < 256; ++i) many[i] = 0xFF000000 | i * 0x010101;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> colours;
        std::function<int(int, int)> index;
        PngColor written;
        int depth; // of the file written
    };
    // Each case gives the palette, the index of each pixel, and the colour type and depth the
    // written file must have.
    const Case cases[] = {
        // Two colours, which this text turns into four: a 2-bit palette.
        {"two colours",
         {0xFF204060, 0xFFA0C0E0},
         [](int x, int y) { return (x / 4 + y) % 2; },
         PngColor::Palette,
         2},
        // Three colours, opaque black for indices past them, and those the text makes.
        {"with transparency",
         {0x00000000, 0x80FFFFFF, 0xFF102030},
         [](int x, int) { return x % 3; },
         PngColor::Palette,
         4},
        // Indices past the palette's end, which read as opaque black.
        {"indices past the end",
         {0xFF102030, 0xFF405060, 0xFF708090},
         [](int x, int) { return x % 5; },
         PngColor::Palette,
         4},
        // Every one of 256 colours in use: the first new one does not fit.
        {"256 colours in use", many, [](int x, int y) { return (x + 37 * y) % 256; }, PngColor::Rgb,
         8},
        // 256 in the palette, 10 of them in use: those 10 and the new ones are written.
        {"256 colours, 10 in use", many, [](int x, int y) { return (x + y) % 10 * 20; },
         PngColor::Palette, 8},
    };
    const std::string text = "Spotkanie o 17:00";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses 37 × 11 pixels, so at 1 and 4 bits the last byte of each row is only
        // partly used.
        const std::string in = write("in.png", paletteFile(c.colours, 37, 11, c.index));
        // The pixels expected: the whole picture read and the text hidden in it in memory.
        PngReader source(in);
        Bytes alpha;
        // The expected pixels come from decoding the whole source and hiding the same text in
        // memory. The written file must match them exactly, which shows that keeping a palette
        // changes no colour.
        Bitmap expected = readWholePng(source, &alpha);
        NullProgress none;
        ASSERT_TRUE(embedMessage(bytesOf(text), expected.pixels(), none));

        PngReader png(in);
        PngColor written{};
        // replaceFileWith hands the sink to the lambda, which writes the picture into it.
        // hideInPng reports through written the colour type it chose, which must agree with what a
        // new reader finds in the file.
        replaceFileWith(path("out.png"), 0, [&](FileSink& sink) {
            ASSERT_TRUE(hideInPng(png, bytesOf(text), sink, none, &written));
        });
        EXPECT_EQ(written, c.written);
        PngReader out(path("out.png"));
        EXPECT_EQ(out.color(), c.written);
        EXPECT_EQ(out.bitDepth(), c.depth);
        Bytes outAlpha;
        const Bitmap got = readWholePng(out, &outAlpha);
        EXPECT_TRUE(std::equal(got.data(), got.data() + got.dataSize(), expected.data()));
        // Alpha must come back byte for byte, including the alpha of indices that lie past the end
        // of tRNS or of the palette.
        EXPECT_TRUE(outAlpha == std::vector<std::uint8_t>(alpha.begin(), alpha.end()));
        EXPECT_EQ(hidden(path("out.png")), text);
    }
}

TEST_F(PngFiles, APaletteOfNoiseIsWrittenInManyImageDataChunks) {
    std::vector<std::uint32_t> colours(256);
    // 256 opaque colours with scattered values, which give the compressor little to work with.
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000 | (i * 2654435761u >> 8);
    // 200 of them in use, at random: some 100 KB that deflate cannot make smaller.
    const auto index = [](int x, int y) {
        // Indices are taken mod 200, so at most 200 palette entries are used and there is room for
        // the new colours that hiding the text adds.
        return int((std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 11) % 200;
    };
    // At 8 bits, 400 × 300 pixels give 120000 bytes of rows, enough to need more than one image
    // data chunk.
    const std::string in = write("in.png", paletteFile(colours, 400, 300, index));
    PngReader source(in);
    Bitmap expected = readWholePng(source);
    const std::string text = "Spotkanie o 17:00";
    NullProgress none;
    ASSERT_TRUE(embedMessage(bytesOf(text), expected.pixels(), none));

    PngReader png(in);
    replaceFileWith(path("out.png"), 0, [&](FileSink& sink) {
        ASSERT_TRUE(hideInPng(png, bytesOf(text), sink, none));
    });
    PngReader out(path("out.png"));
    EXPECT_EQ(out.color(), PngColor::Palette);
    const Bitmap got = readWholePng(out);
    EXPECT_TRUE(std::equal(got.data(), got.data() + got.dataSize(), expected.data()));
    EXPECT_EQ(hidden(path("out.png")), text);
    const FileBytes bytes = read("out.png");
    const std::string all(bytes.begin(), bytes.end());
    // The first and last "IDAT" must lie more than 64 KiB apart, so the rows are split over
    // several chunks instead of one.
    EXPECT_GT(all.rfind("IDAT"), all.find("IDAT") + 65536);
}

TEST_F(PngFiles, TheColoursInUseAreThoseOfThePixelsNotOfTheBitsPastThem) {
    // Sixteen evenly spaced greys for the 4-bit cases and a 256-step grey ramp for the 8-bit one.
    std::vector<std::uint32_t> sixteen(16), many(256);
    for (std::uint32_t i = 0; i < 16; ++i) sixteen[i] = 0xFF000000 | i * 0x111111;
    for (std::uint32_t i = 0; i < 256; ++i) many[i] = 0xFF000000 | i * 0x010101;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> colours;
        int width;
        std::function<int(int, int)> index;
    };
    // Rows 37 pixels wide: the last byte of a 1- or 4-bit row holds bits past its pixels, zero.
    const Case cases[] = {
        {"1 bit, the second colour alone",
         {0xFF000000, 0xFFFFFFFF},
         37,
         [](int, int) { return 1; }},
        {"4 bits, two colours", sixteen, 37, [](int x, int y) { return (x + y) % 2 ? 3 : 12; }},
        {"4 bits, a pixel alone in the last byte", sixteen, 37,
         [](int x, int) { return x == 36 ? 0 : 9; }},
        {"4 bits, indices past the end",
         {0xFF102030, 0xFF405060, 0xFF708090},
         37,
         [](int x, int) { return 1 + x % 4; }},
        {"8 bits", many, 36, [](int x, int y) { return (x + y) % 10 * 20; }},
    };
    // paletteInUse holds one flag per possible index, 256 in all, including indices past the
    // palette's end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> expected(256);
        // The expected set is built from the pixels only. The zero padding bits would read as
        // index 0, so a case whose pixels never use index 0 catches a count that includes them.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < c.width; ++x) expected[c.index(x, y)] = true;
        PngReader png(write("in.png", paletteFile(c.colours, c.width, 5, c.index)));
        EXPECT_EQ(png.paletteInUse(), expected);
    }
}

// A 4 × 1 block of BGR pixels with a 12-byte stride stands for the picture's top rows. Every pixel
// here has equal channels, so a grey source may keep its grey layout.
TEST(PngLayouts, AGreyPictureStaysGreyOnlyWhileEveryPixelIsGrey) {
    const FileBytes file = test::makePng({"grey", 0, 8}, 4, 2, 5);
    PngReader png(std::span<const std::uint8_t>(file.data(), file.size()));
    std::uint8_t bgr[12] = {7, 7, 7, 9, 9, 9, 0, 0, 0, 255, 255, 255};
    const Pixels24 top{bgr, 4, 1, 12};
    EXPECT_TRUE(keptLayout(png, top, nullptr).grey);
    bgr[4] = 8; // one green sample's lowest bit
    // Pixel 1 becomes (9, 8, 9) and is no longer grey, so keptLayout falls back to the default
    // layout.
    EXPECT_EQ(keptLayout(png, top, nullptr), PngLayout{});
    // A colour picture never becomes grey.
    const FileBytes rgb = test::makePng({"RGB", 2, 8}, 4, 2, 5);
    PngReader colour(std::span<const std::uint8_t>(rgb.data(), rgb.size()));
    bgr[4] = 9;
    // The same grey pixels, given an RGB source, still give the default layout.
    EXPECT_EQ(keptLayout(colour, top, nullptr), PngLayout{});
}

TEST_F(PngFiles, KeepsTheChunksThatChangeTheLookTheResolutionAndTheTexts) {
    // RGB rows go through libspng's compression, a palette's rows through the writer's own.
    for (const test::PngShape shape : {test::PngShape{"RGB", 2, 8}, {"palette", 3, 4}}) {
        SCOPED_TRACE(shape.name);
        // The final true asks makePng for its extra chunks, which are checked below: gamma,
        // chromaticities, ICC profile, pHYs and text chunks, some of them after the image data.
        const std::string in = write("in.png", test::makePng(shape, 40, 30, 7, true));
        ASSERT_EQ(hide(in, path("out.png"), PictureFormat::Png, "x"), HideResult::Hidden);

        const FileBytes out = read("out.png");
        // Byte 25 is the colour type in IHDR (8 signature bytes, then the length, type, width and
        // height fields, then the bit depth), so the colour type of the source must be kept.
        EXPECT_EQ(out[25], shape.color);
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, out.data(), out.size());
        spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
        FileBytes row(40 * 3);
        int error = 0;
        // Rows are decoded until libspng reports the end of the image; only then are the chunks
        // that follow the image data available.
        while ((error = spng_decode_row(ctx, row.data(), row.size())) == 0) {}
        EXPECT_EQ(error, SPNG_EOI);
        std::uint32_t gamma = 0;
        EXPECT_EQ(spng_get_gama_int(ctx, &gamma), 0);
        EXPECT_EQ(gamma, 45455u);
        spng_chrm_int chrm{};
        EXPECT_EQ(spng_get_chrm_int(ctx, &chrm), 0);
        EXPECT_EQ(chrm.red_x, 64000u);
        spng_iccp iccp{};
        ASSERT_EQ(spng_get_iccp(ctx, &iccp), 0);
        EXPECT_STREQ(iccp.profile_name, "test profile");
        EXPECT_STREQ(iccp.profile, "not a real profile, kept as it stands");
        spng_phys phys{};
        EXPECT_EQ(spng_get_phys(ctx, &phys), 0);
        EXPECT_EQ(phys.ppu_y, 3780u);
        std::uint32_t count = 3;
        spng_text texts[3]{};
        ASSERT_EQ(spng_get_text(ctx, texts, &count), 0);
        // All three text chunks must be present, in file order, and the compressed one must still
        // be zTXt.
        ASSERT_EQ(count, 3u);
        EXPECT_STREQ(texts[0].text, "Title text");
        EXPECT_EQ(texts[1].type, SPNG_ZTXT);
        EXPECT_STREQ(texts[1].text, "Zażółć written after the pixels");
        EXPECT_STREQ(texts[2].keyword, "Comment");
        EXPECT_STREQ(texts[2].text, "after the pixels");
        EXPECT_EQ(spng_decode_chunks(ctx), 0); // the end chunk, every checksum checked
        spng_ctx_free(ctx);
        // The text chunk that came after the image data still does.
        const std::string bytes(out.begin(), out.end());
        EXPECT_GT(bytes.find("tEXtComment"), bytes.find("IDAT"));
        // IEND has no data, so its type starts 8 bytes from the end, with only its 4-byte checksum
        // after it; nothing may be written after the end chunk.
        EXPECT_EQ(bytes.rfind("IEND"), bytes.size() - 8);
    }
}

TEST_F(PngFiles, ATextSurvivesPngToBmpToPngAndBmpToPngToBmp) {
    // 3000 bytes, far more than a few rows hold, so the text spreads across much of the 120 × 90
    // picture.
    const std::string text(3000, 'q');
    const std::string png = write("in.png", test::makePng({"RGB", 2, 8}, 120, 90, 3));
    // The PNG is converted to a BMP and back, and the text is hidden again at each step.
    ASSERT_EQ(hide(png, path("a.bmp"), PictureFormat::Bmp, text), HideResult::Hidden);
    EXPECT_EQ(hidden(path("a.bmp")), text);
    ASSERT_EQ(hide(path("a.bmp"), path("b.png"), PictureFormat::Png, text), HideResult::Hidden);
    EXPECT_EQ(hidden(path("b.png")), text);
    // A text hidden once goes through both conversions with the pixels exactly as they were.
    const Decoded first = decodeAll(path("b.png"));
    {
        AnyPicture b(path("b.png"));
        // The whole of b.png is decoded and written as a bitmap with no new hiding, so c.bmp must
        // hold exactly the pixels of b.png, text included.
        Bitmap whole = readWholePng(*const_cast<PngReader*>(b.png()));
        writeBitmapFile(path("c.bmp"), whole);
    }
    EXPECT_EQ(hidden(path("c.bmp")), text);
    const Bitmap c = readBitmapFile(path("c.bmp"));
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(c.row(y)[3 * x + 2 - ch],
                          first.samples[(std::size_t(y) * 120 + x) * 3 + ch]);
    // The resolution goes with the picture both ways (pixels per metre as pHYs).
    EXPECT_EQ(c.resolution.xPelsPerMeter, 0);
}

TEST_F(PngFiles, ReadingATextBackDecodesOnlyTheRowsThatHoldIt) {
    const int w = 200, h = 300;
    const std::string in = write("in.png", test::makePng({"RGB", 2, 8}, w, h, 5));
    // 500 bytes fit in a few of the 300 rows of 600 bytes each.
    const std::string text(500, 't');
    ASSERT_EQ(hide(in, path("out.png"), PictureFormat::Png, text), HideResult::Hidden);
    PngReader png(path("out.png"));
    NullProgress none;
    // Reading goes through PngSource, so the reader decodes rows only as they are asked for, and
    // rowsRead counts them.
    PngSource source(png);
    const auto got = readHiddenText(source, none);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->begin(), got->end()), text);
    // The rows decoded must be exactly the rows the message takes, and fewer than 30 of the 300.
    EXPECT_EQ(png.rowsRead(), messageRows(text.size(), w, h));
    EXPECT_LT(png.rowsRead(), h / 10);
}

// The positions a recorder saw, in order ("P0P1P5" gives 0 1 5).
std::vector<int> positions(const std::string& calls) {
    std::vector<int> seen;
    // Each position runs from just after a 'P' to the first character that is not a digit, where
    // stoi stops.
    for (std::size_t at = calls.find('P'); at != std::string::npos; at = calls.find('P', at + 1))
        seen.push_back(std::stoi(calls.substr(at + 1)));
    return seen;
}

// Most of a PNG's time goes to its rows: the bar follows them while a picture is written, and
// while the rows of a long text are read back.
TEST_F(PngFiles, TheProgressFollowsTheRows) {
    const int w = 40, h = 400;
    const std::string in = write("in.png", test::makePng({"RGB", 2, 8}, w, h, 6));
    // Each 40-pixel row holds 120 samples, so 3000 bytes, or 24000 bits, take 24000 / 120 = 200
    // rows.
    const std::string text(3000, 'r'); // 200 of the 400 rows
    test::ProgressRecorder encoding;
    AnyPicture picture(in);
    ASSERT_EQ(hideText(picture, path("out.png"), -1, PictureFormat::Png, bytesOf(text), encoding),
              HideResult::Hidden);
    const std::vector<int> written = positions(encoding.calls);
    // At least 100 reports, rising from 0 to 100; the last report resets the bar to 0 and is left
    // out of the order check.
    ASSERT_GE(written.size(), 100u) << encoding.calls;
    EXPECT_EQ(written.front(), 0);
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end() - 1)) << encoding.calls;
    EXPECT_EQ(written[written.size() - 2], 100);
    EXPECT_EQ(written.back(), 0);

    test::ProgressRecorder decoding;
    PngReader png(path("out.png"));
    const auto got = readHiddenText(png, decoding);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->begin(), got->end()), text);
    const std::vector<int> read = positions(decoding.calls);
    // Reading stops once the text is whole, so only the reports up to the first 100 must rise, and
    // there must be at least 50 of them.
    const auto full = std::find(read.begin(), read.end(), 100);
    ASSERT_NE(full, read.end()) << decoding.calls;
    EXPECT_TRUE(std::is_sorted(read.begin(), full)) << decoding.calls;
    EXPECT_GE(full - read.begin(), 50) << decoding.calls;
}

TEST_F(PngFiles, AStreamIsReadWholeAndWrittenToADescriptor) {
    const FileBytes source = test::makePng({"RGBA", 6, 8}, 30, 20, 9);
    int pipeEnds[2];
    // The PNG is small enough to fit in a pipe's buffer, so a single write completes before
    // anything reads.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], source.data(), source.size()), ssize_t(source.size()));
    ::close(pipeEnds[1]);
    // With the write end closed, readWholeStream reads until end of file and must return the bytes
    // unchanged.
    Bytes whole = readWholeStream(pipeEnds[0]);
    ::close(pipeEnds[0]);
    ASSERT_EQ(whole, source);

    AnyPicture picture(std::move(whole));
    EXPECT_EQ(picture.format(), PictureFormat::Png);
    // The output is opened here and passed as a descriptor with the name "-", so hideText writes
    // to the descriptor and not to a file of that name.
    const int fd = ::open(path("out.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    NullProgress none;
    EXPECT_EQ(hideText(picture, "-", fd, PictureFormat::Png, bytesOf("abc"), none),
              HideResult::Hidden);
    ::close(fd);
    EXPECT_EQ(hidden(path("out.png")), "abc");
    EXPECT_EQ(PngReader(path("out.png")).color(), PngColor::Rgba);

    // A stream longer than the limit is refused, not taken whole.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], source.data(), 100), 100);
    ::close(pipeEnds[1]);
    // 100 bytes against a limit of 99 must throw; the limit is exceeded by a single byte.
    EXPECT_THROW(readWholeStream(pipeEnds[0], 99), PictureRefusal);
    ::close(pipeEnds[0]);
}

// What reading a picture's hidden text comes to: the text, none, or the refusal's words.
template <class Open> std::string outcomeOf(Open open) {
    // Each way of opening is reduced to one string, so that different sources of the same bytes
    // can be compared with a single equality, refusal messages included.
    try {
        OpenedPicture picture = open();
        // An empty picture, such as the "nothing" case's zero bytes, gives its own outcome instead
        // of a refusal.
        if (picture.empty()) return "empty";
        NullProgress none;
        const auto text = readHiddenText(picture.source(), none);
        return text ? "text " + std::string(text->begin(), text->end()) : "none";
    } catch (const FileError& error) {
        return std::string("refused: ") + error.what();
    }
}

// The bytes through a pipe, as standard input gives them.
std::string fromPipe(const FileBytes& bytes) {
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    // The bytes are written from another thread, because a picture larger than the pipe's buffer
    // would block a single thread. Once the reader closes its end, write fails (SIGPIPE is ignored
    // by the test that uses this) and the loop ends.
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = ::write(ends[1], bytes.data() + at, bytes.size() - at);
            if (put <= 0) break;
            at += std::size_t(put);
        }
        ::close(ends[1]);
    });
    // OpenedPicture::fromStream reads the pipe as if it were standard input.
    const std::string outcome = outcomeOf([&] { return OpenedPicture::fromStream(ends[0]); });
    ::close(ends[0]); // the writer stops at a reader that has gone
    writer.join();
    return outcome;
}

TEST_F(PngFiles, StandardInputIsReadAsTheSameBytesByName) {
    ::signal(SIGPIPE, SIG_IGN);
    // Two sources, one plain and one Adam7-interlaced at 16 bits, so that both row layouts are
    // read from a stream.
    write("plain.png", test::makePng({"RGB", 2, 8}, 64, 64, 21));
    write("interlaced.png", test::makePng({"RGBA", 6, 16, true}, 64, 64, 22));
    ASSERT_EQ(hide(path("plain.png"), path("text.png"), PictureFormat::Png, "na wejściu"),
              HideResult::Hidden);
    ASSERT_EQ(hide(path("interlaced.png"), path("itext.png"), PictureFormat::Png, "przeplot"),
              HideResult::Hidden);
    const FileBytes withText = read("text.png");
    // The last 20 bytes are IEND's 12 and 8 more, so the file ends inside the last chunk before
    // IEND.
    FileBytes cut(withText.begin(), withText.end() - 20); // inside the last image data
    FileBytes badSum = withText;
    // 33 is where the chunk after IHDR begins: 8 signature bytes, then IHDR's 4 + 4 + 13 + 4
    // bytes.
    badSum[33 + 8 + 13 + 12 + 20] ^= 1; // a byte of the first image data chunk
    FileBytes badSumLate = withText;
    // The last 12 bytes are IEND and the 4 before them are the previous chunk's checksum, so this
    // flips a byte in that chunk's data.
    badSumLate[badSumLate.size() - 12 - 4 - 10] ^= 1; // one far below the text's rows
    FileBytes tooShort = withText;
    // Byte 17 is the second byte of the big-endian width, so 0x10 makes the width at least 0x10 <<
    // 16 = 1048576.
    tooShort[17] = 0x10; // 1 M pixels wide, from a few kilobytes, its header's checksum made good
    // The PNG checksum covers the chunk type and data, 4 + 13 = 17 bytes from offset 12, and is
    // stored big-endian at offset 29.
    const std::uint32_t sum = crc32(0, &tooShort[12], 17);
    for (int i = 0; i < 4; ++i) tooShort[29 + i] = std::uint8_t(sum >> (24 - 8 * i));
    FileBytes bitmap = test::makeBmp24({.width = 40, .height = 30, .seed = 5});
    const FileBytes bitmapCut(bitmap.begin(), bitmap.end() - 7);
    const struct {
        const char* name;
        FileBytes bytes;
    } cases[] = {
        {"text", withText},  {"interlaced", read("itext.png")}, {"cut", cut},
        {"bad sum", badSum}, {"bad sum late", badSumLate},      {"too short", tooShort},
        {"bitmap", bitmap},  {"bitmap cut", bitmapCut},         {"zeros", FileBytes(4096, 0)},
        {"nothing", {}},
    };
    // Each case is opened four ways, by name, from a pipe, from a file descriptor and from memory,
    // and all four outcomes must equal the by-name one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string named = write("case", c.bytes);
        const std::string byName = outcomeOf([&] { return OpenedPicture(named); });
        EXPECT_EQ(fromPipe(c.bytes), byName);
        const int fd = ::open(named.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(outcomeOf([&] { return OpenedPicture::fromStream(fd); }), byName);
        ::close(fd);
        // The same bytes in memory.
        EXPECT_EQ(outcomeOf([&] { return OpenedPicture(std::span<const std::uint8_t>(c.bytes)); }),
                  byName);
    }
    // The name check above only shows the ways agree; this line checks that the agreed outcome for
    // text.png is the hidden text itself.
    EXPECT_EQ(outcomeOf([&] { return OpenedPicture(path("text.png")); }), "text na wejściu");
}

TEST_F(PngFiles, BrokenAndHugePicturesAreRefusedBeforeTheirPixelsAreTaken) {
    const FileBytes good = test::makePng({"RGB", 2, 8}, 64, 64, 11);
    struct Case {
        const char* name;
        FileBytes bytes;
        PictureProblem want;
    };
    // Half the file ends within the image data.
    FileBytes cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    FileBytes badCrc = good;
    // Offset 29 is the first byte of IHDR's checksum.
    badCrc[29] ^= 1; // the IHDR checksum
    // IHDR says width x height, checksum fixed up.
    const auto claiming = [](std::uint32_t width, std::uint32_t height,
                             test::PngShape kind = {"RGB", 2, 8}) {
        // A 1 × 1 file is rewritten to claim the given size, with the IHDR checksum recomputed so
        // only the size can cause the refusal.
        FileBytes bytes = test::makePng(kind, 1, 1, 1);
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = std::uint8_t(width >> (24 - 8 * i));
            bytes[20 + i] = std::uint8_t(height >> (24 - 8 * i));
        }
        const std::uint32_t crc = crc32(0, &bytes[12], 17);
        for (int i = 0; i < 4; ++i) bytes[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
        return bytes;
    };
    // 65535 × 65535 lies past the largest picture allowed; 30000 × 30000 may lie under it but
    // cannot come from a file this short.
    const Case cases[] = {
        {"cut in half", cut, PictureProblem::BrokenPng},
        {"bad checksum", badCrc, PictureProblem::BrokenPng},
        {"past the largest picture", claiming(65535, 65535), PictureProblem::TooLarge},
        {"far larger than its file", claiming(30000, 30000), PictureProblem::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("broken.png", c.bytes);
        try {
            AnyPicture picture(file);
            NullProgress none;
            // The refusal must come from opening or from hiding; if control reaches the next line,
            // nothing was refused.
            hideText(picture, path("out.png"), -1, PictureFormat::Png, bytesOf("x"), none);
            ADD_FAILURE() << "not refused";
        } catch (const PictureRefusal& refusal) {
            EXPECT_EQ(refusal.problem(), c.want) << refusal.what();
            EXPECT_EQ(refusal.code(), FileErrc::NotBitmap);
        }
        // A refused picture must leave no output file behind.
        EXPECT_FALSE(fs::exists(path("out.png")));
    }
    // Rows too wide to take, in a file long enough for them: refused before a row is decoded,
    // with the sizes; the widest row taken is.
    struct Wide {
        std::uint32_t width;
        test::PngShape kind;
        const char* refusal; // nullptr: taken
    };
    // Rows are measured decoded: RGB 8-bit takes 3 bytes a pixel, so 2000000000 × 3 = 6000000000;
    // RGBA 16-bit takes 8, so 2097153 × 8 = 16777224, which is 8 past the 16777216 limit, while
    // 2097152 × 8 equals it exactly and is taken.
    const Wide wides[] = {
        {2000000000,
         {"RGB", 2, 8},
         "Picture is too large: a row of the 2000000000x1 picture takes 6000000000 bytes "
         "decoded, more than the 16777216 bytes a row may take"},
        {2097153,
         {"RGBA", 6, 16},
         "Picture is too large: a row of the 2097153x1 picture takes 16777224 bytes decoded, "
         "more than the 16777216 bytes a row may take"},
        {2097152, {"RGBA", 6, 16}, nullptr},
    };
    for (const Wide& c : wides) {
        SCOPED_TRACE(c.width);
        FileBytes wide = claiming(c.width, 1, c.kind);
        // 6 MiB of padding follows the header, so the refusal comes from the row size and not from
        // the file's length.
        wide.resize(wide.size() + (std::size_t{6} << 20));
        try {
            // Constructing the reader alone must refuse, since no row has been decoded yet.
            PngReader png(write("wide.png", wide));
            EXPECT_EQ(c.refusal, nullptr) << "not refused";
        } catch (const PictureRefusal& refusal) {
            ASSERT_NE(c.refusal, nullptr) << refusal.what();
            EXPECT_EQ(refusal.problem(), PictureProblem::TooLarge);
            EXPECT_STREQ(refusal.what(), c.refusal);
        }
    }
}

TEST(PictureFormats, SignaturesTellTheFormatAndForeignOnesAreRefusedByName) {
    struct Case {
        std::string head;
        const char* foreign; // nullptr: read
        PictureFormat format = PictureFormat::Bmp;
    };
    using namespace std::string_literals;
    // Cases with no foreign name must sniff as the given format; unknown heads and the empty one
    // default to BMP, while the foreign signatures must throw a refusal that names the format.
    const Case cases[] = {
        {"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, nullptr, PictureFormat::Png},
        {"BM\x36\0\0\0"s, nullptr},
        {"anything else"s, nullptr},
        {""s, nullptr},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "JPEG"},
        {"GIF89a\x01\0"s, "GIF"},
        {"GIF87a"s, "GIF"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "WebP"},
        {"II*\0\x08\0\0\0"s, "TIFF"},
        {"MM\0*\0\0\0\x08"s, "TIFF"},
        {"\0\0\0\x18"
         "ftypheic"s,
         "HEIF"},
        {"\0\0\0\x1C"
         "ftypavif"s,
         "AVIF"},
        {"\0\0\0\x0CjP  \r\n\x87\n"s, "JPEG 2000"},
        {"\xFF\x0A\xFA"s, "JPEG XL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const std::span<const std::uint8_t> head = bytesOf(c.head);
        if (c.foreign == nullptr) {
            EXPECT_EQ(sniffPicture(head), c.format);
            continue;
        }
        try {
            sniffPicture(head);
            ADD_FAILURE() << "not refused";
        } catch (const PictureRefusal& refusal) {
            // The refusal carries the format it recognised, and its message names it as well.
            ASSERT_NE(refusal.format(), nullptr);
            EXPECT_EQ(refusal.format()->name, c.foreign);
            EXPECT_NE(std::string(refusal.what()).find(c.foreign), std::string::npos);
        }
    }
}

} // namespace
