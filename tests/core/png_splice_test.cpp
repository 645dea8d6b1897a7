// Rows below the text written by copying the source's compressed data: the pixels (and alpha,
// and the chunks kept) are those of the whole rewrite, over the PNG example suite, generated
// photographs and flat drawings, image data cut into odd chunks, and sources whose copy cannot
// be proven, which fall back to the whole rewrite.
#include "FileError.h"
#include "PictureSource.h"
#include "PngFile.h"
#include "support/PngPictures.h"
#include "support/ProgressRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

using FileBytes = std::vector<std::uint8_t>;

struct Written {
    FileBytes bytes;
    TailCopy way = TailCopy::NotAsked;
};

// The file hideInPng writes from source with text hidden, copying the tail or not.
Written hide(const FileBytes& source, const std::string& text, bool copyTail) {
    PngReader png(source);
    const int fd = ::memfd_create("out.png", 0);
    EXPECT_GE(fd, 0);
    Written out;
    try {
        FileSink sink(fd, systemFileCalls());
        NullProgress none;
        EXPECT_TRUE(hideInPng(png,
                              {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                              sink, none, nullptr, &out.way, copyTail));
        out.bytes.resize(sink.written());
        EXPECT_EQ(::pread(fd, out.bytes.data(), out.bytes.size(), 0), ssize_t(out.bytes.size()));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return out;
}

// Every row (with alpha when there is any) and the texts kept, as the reader gives them; the
// whole file read, every chunk checked.
struct Decoded {
    int width = 0, height = 0, channels = 0;
    FileBytes samples;
    std::vector<FileBytes> texts;
    bool operator==(const Decoded&) const = default;
};

Decoded decode(const FileBytes& file) {
    PngReader png(file);
    Decoded d{png.width(), png.height(), png.channels(), {}, {}};
    d.samples.resize(std::size_t(d.width) * d.height * d.channels);
    for (int y = 0; y < d.height; ++y)
        png.readRow(&d.samples[std::size_t(y) * d.width * d.channels]);
    png.finish();
    for (const auto& text : png.chunks().texts) d.texts.push_back(text.body);
    return d;
}

// Hides text both ways: the same pixels and texts, and the way the copy went. A source the
// whole rewrite refuses is refused the copying way too.
TailCopy expectSamePixels(const FileBytes& source, const std::string& text) {
    std::optional<Written> whole;
    try {
        whole = hide(source, text, false);
    } catch (const FileError&) {
        EXPECT_THROW(hide(source, text, true), FileError);
        return TailCopy::Unusual;
    }
    const Written copied = hide(source, text, true);
    EXPECT_EQ(whole->way, TailCopy::NotAsked);
    const Decoded a = decode(whole->bytes), b = decode(copied.bytes);
    EXPECT_TRUE(a == b) << "pixels or texts differ";
    return copied.way;
}

// A picture with smooth shapes under noise (photo) or flat areas with sharp edges and repeats
// (screen), RGB or RGBA, compressed by libspng as another writer would.
FileBytes makePicture(int width, int height, bool alpha, bool screen, unsigned seed = 7) {
    const int channels = alpha ? 4 : 3;
    FileBytes file;
    PngWriter writer(
        [&](std::span<const std::uint8_t> b) { file.insert(file.end(), b.begin(), b.end()); },
        width, height, alpha, nullptr);
    std::minstd_rand noise(seed);
    FileBytes row(std::size_t(width) * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                int v;
                if (screen) // flat boxes with glyph-like marks
                    v = ((x / 40 + y / 24) % 3 == 0 ? 240 : 30 + 60 * c) -
                        (((x / 2) * 7 + (y / 3) * 13 + (x * y) % 5) % 9 == 0 ? 120 : 0);
                else
                    v = int(128 + 60 * std::sin(x / 37.0 + c) * std::cos(y / 29.0)) +
                        int(noise() % 7) - 3;
                row[std::size_t(x) * channels + c] = static_cast<std::uint8_t>(v);
            }
        writer.writeRow(row.data());
    }
    writer.finish(nullptr);
    return file;
}

// The file's chunks as (type, body); and a file made again from them.
struct Chunk {
    std::string type;
    FileBytes body;
};

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::vector<Chunk> chunksOf(const FileBytes& file) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = bigEndian(&file[at]);
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          FileBytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

FileBytes fileOf(const std::vector<Chunk>& chunks) {
    FileBytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& c : chunks) {
        const auto put = [&](std::uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) file.push_back(std::uint8_t(v >> s));
        };
        put(static_cast<std::uint32_t>(c.body.size()));
        file.insert(file.end(), c.type.begin(), c.type.end());
        file.insert(file.end(), c.body.begin(), c.body.end());
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.type.data()), 4);
        if (!c.body.empty()) crc = crc32(crc, c.body.data(), static_cast<uInt>(c.body.size()));
        put(static_cast<std::uint32_t>(crc));
    }
    return file;
}

// The file with its image data (the zlib stream) changed by edit and cut into chunks of the
// given lengths in turn (the last length repeated); chunk checksums made right.
FileBytes withImageData(const FileBytes& file, const std::function<void(FileBytes&)>& edit,
                        std::vector<std::size_t> lengths) {
    std::vector<Chunk> in = chunksOf(file), out;
    FileBytes data;
    for (const Chunk& c : in)
        if (c.type == "IDAT") data.insert(data.end(), c.body.begin(), c.body.end());
    edit(data);
    bool placed = false;
    for (const Chunk& c : in) {
        if (c.type != "IDAT") {
            out.push_back(c);
            continue;
        }
        if (placed) continue;
        placed = true;
        std::size_t at = 0, i = 0;
        while (at < data.size()) {
            const std::size_t n =
                std::min(lengths[std::min(i++, lengths.size() - 1)], data.size() - at);
            out.push_back({"IDAT", FileBytes(data.begin() + at, data.begin() + at + n)});
            at += n;
        }
    }
    return fileOf(out);
}

const std::string kShort = "Spotkanie o 17:00";

TEST(PngTailCopy, ExampleSuiteGivesTheWholeRewritesPixels) {
    const fs::path suite = fs::path(MIROVANT_SHARED_DIR) / "png" / "pngsuite";
    if (!fs::is_directory(suite)) GTEST_SKIP() << "no PNG example suite beside the project";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(suite)) {
        if (entry.path().extension() != ".png") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const FileBytes source((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        try {
            PngReader probe(source);
            if (!fitsPicture(1, probe.width(), probe.height())) continue;
        } catch (const FileError&) {
            continue; // refused as it is opened, either way
        }
        expectSamePixels(source, "x");
        ++files;
    }
    EXPECT_GT(files, 100);
}

TEST(PngTailCopy, GeneratedPicturesAreCopiedWithTheSamePixels) {
    struct Case {
        const char* name;
        int width, height;
        bool alpha, screen;
        std::size_t textBytes;
    };
    const Case cases[] = {
        {"photo, short text", 500, 400, false, false, 17},
        {"photo with alpha, text over many rows", 500, 400, true, false, 12000},
        {"screen, short text", 640, 480, false, true, 17},
        {"screen with alpha, text over many rows", 800, 600, true, true, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileBytes source = makePicture(c.width, c.height, c.alpha, c.screen);
        std::string text(c.textBytes, 'a');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('a' + (i * 7919) % 26);
        EXPECT_EQ(expectSamePixels(source, text), TailCopy::Copied);
    }
}

TEST(PngTailCopy, ChunksAroundTheImageDataAreKept) {
    // Texts before and after the pixels (the reader reads the rows to reach the latter).
    const FileBytes source = test::makePng({"rgb8", 2, 8}, 300, 300, 5, true);
    EXPECT_EQ(expectSamePixels(source, kShort), TailCopy::Copied);
    const Decoded copied = decode(hide(source, kShort, true).bytes);
    EXPECT_EQ(copied.texts.size(), 3u);
}

TEST(PngTailCopy, ImageDataInOddChunksIsCopied) {
    const FileBytes photo = makePicture(500, 400, false, false, 3);
    const auto same = [](FileBytes&) {};
    for (const auto& lengths :
         std::vector<std::vector<std::size_t>>{{1}, {0, 3, 1000}, {7, 0, 65536}, {1000000}}) {
        SCOPED_TRACE(lengths.size());
        EXPECT_EQ(expectSamePixels(withImageData(photo, same, lengths), kShort), TailCopy::Copied);
    }
}

TEST(PngTailCopy, WhatCannotBeProvenIsRewrittenWhole) {
    const FileBytes photo = makePicture(500, 400, false, false, 4);
    struct Case {
        const char* name;
        std::function<void(FileBytes&)> edit;
        TailCopy way;
    };
    const Case cases[] = {
        // The whole rewrite refuses these too.
        {"zlib checksum", [](FileBytes& d) { d.back() ^= 1; }, TailCopy::Unusual},
        {"stream cut short", [](FileBytes& d) { d.resize(d.size() - 9); }, TailCopy::Unusual},
        {"a byte of the last block", [](FileBytes& d) { d[d.size() - 40] ^= 0x10; },
         TailCopy::Unusual},
        // Read by the whole rewrite (or refused by it) as it decides.
        {"data after the stream", [](FileBytes& d) { d.push_back(0); }, TailCopy::Unusual},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expectSamePixels(withImageData(photo, c.edit, {8192}), kShort), c.way);
    }
    // Rows too few for a block boundary a window past the text.
    EXPECT_EQ(expectSamePixels(makePicture(100, 100, false, false), kShort), TailCopy::NoBoundary);
}

TEST(PngTailCopy, TheProgressOnlyRises) {
    // Copied, and proven as far as the end before every row is written again.
    for (const auto& [source, way] :
         {std::pair(makePicture(500, 400, false, false), TailCopy::Copied),
          std::pair(makePicture(100, 100, false, false), TailCopy::NoBoundary)}) {
        PngReader png(source);
        test::ProgressRecorder progress;
        const int fd = ::memfd_create("out.png", 0);
        ASSERT_GE(fd, 0);
        FileSink sink(fd, systemFileCalls());
        TailCopy got = TailCopy::NotAsked;
        EXPECT_TRUE(hideInPng(png,
                              {reinterpret_cast<const std::uint8_t*>(kShort.data()), kShort.size()},
                              sink, progress, nullptr, &got));
        ::close(fd);
        EXPECT_EQ(got, way);
        std::vector<int> positions;
        for (std::size_t at = progress.calls.find('P'); at != std::string::npos;
             at = progress.calls.find('P', at + 1))
            positions.push_back(std::stoi(progress.calls.substr(at + 1)));
        ASSERT_GE(positions.size(), 3u) << progress.calls;
        EXPECT_EQ(positions.front(), 0);
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end() - 1)) << progress.calls;
        EXPECT_EQ(positions[positions.size() - 2], 100) << progress.calls;
        EXPECT_EQ(positions.back(), 0);
    }
}

TEST(PngTailCopy, OtherShapesAreRewrittenWhole) {
    struct Case {
        test::PngShape shape;
        TailCopy way;
    };
    const Case cases[] = {
        {{"interlaced", 2, 8, true}, TailCopy::Interlaced},
        {{"palette", 3, 8}, TailCopy::Converted},
        {{"rgb16", 2, 16}, TailCopy::Converted},
        {{"rgb8 with tRNS", 2, 8, false, true}, TailCopy::Converted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.name);
        EXPECT_EQ(expectSamePixels(test::makePng(c.shape, 300, 300, 9), kShort), c.way);
    }
    // A text that reaches the last rows leaves no tail.
    const FileBytes small = makePicture(40, 30, false, false);
    EXPECT_EQ(expectSamePixels(small, std::string(400, 'q')), TailCopy::NoTail);
}

} // namespace
