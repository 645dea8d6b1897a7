// Every file of the PNG example suite held against two outside readers (Pillow, ImageMagick):
// the decoded 8-bit RGB must equal theirs where they agree; 16-bit samples become v / 257 (the
// fraction dropped) as ImageMagick gives them, so those files must equal ImageMagick's.
// Every broken x*.png must be refused with a message that says what is wrong.
#include "PictureFormat.h"
#include "PngFile.h"
#include "bmp_sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

} // namespace
