// Every file of the BMP example suite (real files from another writer, good, questionable and
// bad): no crash, the expected outcome per file, and the pixels other readers agree on.
#include "BmpFile.h"
#include "bmp_sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

// The suite lives under the shared data folder given by MIROVANT_SHARED_DIR at build time; every
// test here skips when it is absent.
const fs::path kSuite = fs::path(MIROVANT_SHARED_DIR) / "bmp" / "bmpsuite";

// A null message means the file must decode. The two strings are the what() texts of the refusals.
constexpr const char* kDecodes = nullptr;
constexpr const char* kNotValid = "Bitmap image is not valid";
constexpr const char* kReadError = "Stream read error";

// What this reader does with each file: decodes it, or refuses it with this message. sha256 is
// of the decoded R,G,B bytes, rows top to bottom. Where the two reference readers agree
// (decoded-rgb-sha256.txt) it is their digest; elsewhere it pins this reader's own rules (bit
// replication for small channels, black past the palette, RLE clipped to the picture).
struct Expected {
    // Path relative to kSuite, with its folder.
    const char* file;
    // Expected what() text, or null when the file must decode.
    const char* error;
    // Expected hex digest, or null when the file is refused.
    const char* sha256;
};

// The table must name every file in the three folders. Rows that share a digest must decode to
// identical bytes. For example, good/pal8.bmp, good/pal8rle.bmp and good/pal8topdown.bmp share
// one, so run-length and top-down storage must give exactly the plain file's pixels.
// bad/shortfile.bmp is the only row expected as a read error.
const Expected kTable[] = {
    {"good/pal1.bmp", kDecodes, "f558035805c0fbc5e35a0d82aa24847a91fea6303b50f664eb3cefa403f822be"},
    {"good/pal1bg.bmp", kDecodes,
     "a178a37edd54284f09361e7d0c969b67a8148d08473f734a2e2b66cd64305818"},
    {"good/pal1wb.bmp", kDecodes,
     "f558035805c0fbc5e35a0d82aa24847a91fea6303b50f664eb3cefa403f822be"},
    {"good/pal4.bmp", kDecodes, "6283ee921e858d17d7b44dc61852cb64d433c30e858c18a0147f586ed7966808"},
    {"good/pal4gs.bmp", kDecodes,
     "3220aec11ed123f1e2c04d750fc604697402e65e6d0291a9c69daf7ea4ead8ff"},
    {"good/pal4rle.bmp", kDecodes,
     "6283ee921e858d17d7b44dc61852cb64d433c30e858c18a0147f586ed7966808"},
    {"good/pal8-0.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"good/pal8.bmp", kDecodes, "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"good/pal8gs.bmp", kDecodes,
     "0d77452f6e8b5e755438f5f39dbb47789f2b2b0d1f1f0ed8f6f25d45e2800099"},
    {"good/pal8nonsquare.bmp", kDecodes,
     "ae158885207d2533ce0be1acb3240aa289b45944f0d924e878dc708c2f153315"},
    {"good/pal8os2.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"good/pal8rle.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"good/pal8topdown.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"good/pal8v4.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"good/pal8v5.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"good/pal8w124.bmp", kDecodes,
     "be4cd4dee3cf37dea7755c9e269a0f55d95d98db2c51183384d734c4a347157f"},
    {"good/pal8w125.bmp", kDecodes,
     "1b8f23a68d74b9b6404759f35d52bb0fe534530edb77cdd0ebac7eb2c59a5582"},
    {"good/pal8w126.bmp", kDecodes,
     "133758ce8f664553477aed46f2b897df4b096b90f764ba20fa063bfc07b52f1b"},
    {"good/rgb16-565.bmp", kDecodes,
     "291fe6204e40c6ffe9917d40f972ae18185332d3e212a977fa12862958d93a25"},
    {"good/rgb16-565pal.bmp", kDecodes,
     "291fe6204e40c6ffe9917d40f972ae18185332d3e212a977fa12862958d93a25"},
    {"good/rgb16.bmp", kDecodes,
     "36f95a4dad58e9e8c692fedf33f25b1a83928db4d834efd28d17a190f6d77a0f"},
    {"good/rgb16bfdef.bmp", kDecodes,
     "36f95a4dad58e9e8c692fedf33f25b1a83928db4d834efd28d17a190f6d77a0f"},
    {"good/rgb24.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"good/rgb24pal.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"good/rgb32.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"good/rgb32bf.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"good/rgb32bfdef.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"questionable/pal1huffmsb.bmp", kNotValid, nullptr},
    {"questionable/pal1p1.bmp", kDecodes,
     "6eecc75d11cd817b13d12afb74d063848b57648e8c1d95ab320964d69a80d3a0"},
    {"questionable/pal2.bmp", kDecodes,
     "9591741206ec040804e07a0e0b9bcb9327bb7b596f27040c9362d71e9e639b89"},
    {"questionable/pal2color.bmp", kDecodes,
     "60da1abb166a46e626df75273b3795d2c7be392c82b6c3f7a0679a82cf8fad45"},
    {"questionable/pal4rlecut.bmp", kDecodes,
     "c2b10ee32d45775c23524fde26fc7255e12495b2674e1811728ad5db0a9c5015"},
    {"questionable/pal4rletrns.bmp", kDecodes,
     "8f6688a49f354e9ee8c13396923231af22720298b5f61d7a060ff2ed4fc04d37"},
    {"questionable/pal8offs.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8os2-hs.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8os2-sz.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8os2sp.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8os2v2-16.bmp", kNotValid, nullptr},
    {"questionable/pal8os2v2-40sz.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8os2v2-sz.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8os2v2.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8oversizepal.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"questionable/pal8rlecut.bmp", kDecodes,
     "f767ef24f1b4f788a36d8cd8594fb2859b120f7945e28d0189a4ec59a5e08c09"},
    {"questionable/pal8rletrns.bmp", kDecodes,
     "c37e483b96ea753561d587d8a4788b18d4917132f3bb0be8ee953bbba8a5f7e5"},
    {"questionable/rgb16-231.bmp", kDecodes,
     "d29a4893bfebdc230138c5684de407afd60bfae7323a9ce7888dc9d9ffdbf375"},
    {"questionable/rgb16-3103.bmp", kDecodes,
     "f2d47e20f2198b85ed6af2d1341de27d158c0f289b4e8adb2099afcdee4eea69"},
    {"questionable/rgb16faketrns.bmp", kDecodes,
     "36f95a4dad58e9e8c692fedf33f25b1a83928db4d834efd28d17a190f6d77a0f"},
    {"questionable/rgb24jpeg.bmp", kNotValid, nullptr},
    {"questionable/rgb24largepal.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"questionable/rgb24lprof.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"questionable/rgb24png.bmp", kNotValid, nullptr},
    {"questionable/rgb24rle24.bmp", kNotValid, nullptr},
    {"questionable/rgb32-111110.bmp", kDecodes,
     "3b724e4d72fcf89ebc431ff03a7cadf382a072dd8d18830bc82ca49d56099039"},
    {"questionable/rgb32-7187.bmp", kDecodes,
     "80083c3f8a3733f81bbfa52147cb97a493182393779123903d2455ce83417813"},
    {"questionable/rgb32-xbgr.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"questionable/rgb32fakealpha.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"questionable/rgb32h52.bmp", kDecodes,
     "e2fb8640bc5fdb2c74bed4ea1fe494991a366b1808828c88bdc4ca27459602b3"},
    {"questionable/rgba16-1924.bmp", kDecodes,
     "3fbe7048145b01a3ba48de65858a4b602a099605f4fc4be3544a41ff2eff3546"},
    {"questionable/rgba16-4444.bmp", kDecodes,
     "59710e6225f2538eddcbc544cd3bc395dae7cac1a7bd2428e45d3744d8113970"},
    {"questionable/rgba16-5551.bmp", kDecodes,
     "36f95a4dad58e9e8c692fedf33f25b1a83928db4d834efd28d17a190f6d77a0f"},
    {"questionable/rgba32-1.bmp", kDecodes,
     "d6b4c8b5b19e06e49f6fe20ecf94223962233c20264457e3a558ea088d58960a"},
    {"questionable/rgba32-1010102.bmp", kDecodes,
     "b18cfee4c35beb9f3b1910d9a5deddc7165723e65d656cd3df4686ff25416c32"},
    {"questionable/rgba32-2.bmp", kDecodes,
     "d6b4c8b5b19e06e49f6fe20ecf94223962233c20264457e3a558ea088d58960a"},
    {"questionable/rgba32-61754.bmp", kDecodes,
     "a24d6d46c0f64394d6e122465f77bcd0e72c5d6f22ecc16206c2f275c9dbf92f"},
    {"questionable/rgba32-81284.bmp", kDecodes,
     "e8d1ef74df491ffe7179953ebc0f051ba40c5a8447567f7643f6f7370217c86d"},
    {"questionable/rgba32abf.bmp", kDecodes,
     "d6b4c8b5b19e06e49f6fe20ecf94223962233c20264457e3a558ea088d58960a"},
    {"questionable/rgba32h56.bmp", kDecodes,
     "d6b4c8b5b19e06e49f6fe20ecf94223962233c20264457e3a558ea088d58960a"},
    {"questionable/rgba64.bmp", kNotValid, nullptr},
    {"bad/badbitcount.bmp", kNotValid, nullptr},
    {"bad/badbitssize.bmp", kDecodes,
     "f558035805c0fbc5e35a0d82aa24847a91fea6303b50f664eb3cefa403f822be"},
    {"bad/baddens1.bmp", kDecodes,
     "f558035805c0fbc5e35a0d82aa24847a91fea6303b50f664eb3cefa403f822be"},
    {"bad/baddens2.bmp", kDecodes,
     "f558035805c0fbc5e35a0d82aa24847a91fea6303b50f664eb3cefa403f822be"},
    {"bad/badfilesize.bmp", kDecodes,
     "f558035805c0fbc5e35a0d82aa24847a91fea6303b50f664eb3cefa403f822be"},
    {"bad/badheadersize.bmp", kNotValid, nullptr},
    {"bad/badpalettesize.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"bad/badplanes.bmp", kNotValid, nullptr},
    {"bad/badrle.bmp", kDecodes,
     "07ec765393b3cbf1a6f710ab05c75cb4edec1cef9374f2f7b26eb5123a399d45"},
    {"bad/badrle4.bmp", kDecodes,
     "1af2fe8ea1999010d9d7db3c7a29f92046f93f7ed2c2ba69e42d8eda88dcff33"},
    {"bad/badrle4bis.bmp", kDecodes,
     "bd21f9e36cf877afaea2850227ca767230352cab8b27de215f64adb8c4c23154"},
    {"bad/badrle4ter.bmp", kDecodes,
     "06b4c8b2828f07e4d14e9430c0e7c5ffb3e3a8670dec18661cb3950711d32e12"},
    {"bad/badrlebis.bmp", kDecodes,
     "6c6149da05628487d12f94b0ffc5b1a8dc3551c0b7c0618cd40dd91e7e527195"},
    {"bad/badrleter.bmp", kDecodes,
     "457fea5cc1be2c6bcce3deb8e4028fe310c8eba2a0135fa82d9e087206512485"},
    {"bad/badwidth.bmp", kNotValid, nullptr},
    {"bad/pal8badindex.bmp", kDecodes,
     "620d02e76541692c51094e955dd50047ace5911533bfb2beb145fcbec7b3ff9a"},
    {"bad/reallybig.bmp", kNotValid, nullptr},
    {"bad/rgb16-880.bmp", kNotValid, nullptr},
    {"bad/rletopdown.bmp", kDecodes,
     "0e623e8b8909b1f884690726ca4ae9e1be44cc240a1cbf2c2ba980814c76c149"},
    {"bad/shortfile.bmp", kReadError, nullptr},
};

// Reads the whole file in binary mode. istreambuf_iterator copies raw bytes, with no whitespace
// skipping or newline translation.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reorders the Bitmap's blue, green, red bytes into the R,G,B order the digests are taken over,
// rows from the top, with row padding dropped. A 2x1 picture, for example, gives 6 bytes.
std::vector<std::uint8_t> rgbTopToBottom(const Bitmap& b) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(b.width()) * std::size_t(b.height()) * 3);
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = b.row(y) + 3 * x;
            // p[2] is red and p[0] is blue, so each pixel's bytes are reversed.
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    }
    return out;
}

// The outcome of reading a file both ways (from disk and from memory), which must match.
struct Outcome {
    // The what() text of a refusal; sha256 is then left empty, so exactly one of the two is set.
    std::string message; // empty when decoded
    std::string sha256;
};

// Decodes from disk and from memory, records each one's message or digest, and fails the test if
// they differ. Only FileError is caught, so any other exception escapes to gtest and fails the
// test. The disk outcome is returned.
Outcome outcomeOf(const fs::path& path) {
    Outcome fromFile, fromMemory;
    try {
        fromFile.sha256 = test::sha256Hex(rgbTopToBottom(readBitmapFile(path.string())));
    } catch (const FileError& e) {
        fromFile.message = e.what();
    }
    try {
        fromMemory.sha256 = test::sha256Hex(rgbTopToBottom(decodeBitmap(fileBytes(path))));
    } catch (const FileError& e) {
        fromMemory.message = e.what();
    }
    EXPECT_EQ(fromFile.message, fromMemory.message) << path;
    EXPECT_EQ(fromFile.sha256, fromMemory.sha256) << path;
    return fromFile;
}

// Shared by all four tests, so that they skip together when the files are absent.
bool suiteMissing() {
    return !fs::is_directory(kSuite);
}

} // namespace

// For decoding rows, the message must be empty and the digest must match. For refused rows, the
// digest must be empty and the message must match.
TEST(BmpSuite, EveryFileHasItsExpectedOutcome) {
    if (suiteMissing()) GTEST_SKIP() << "example files not found in " << kSuite;
    for (const Expected& row : kTable) {
        SCOPED_TRACE(row.file);
        const Outcome got = outcomeOf(kSuite / row.file);
        // A null error stands for an empty message, so a decoding row fails if any refusal text
        // appears.
        EXPECT_EQ(got.message, row.error ? row.error : "");
        EXPECT_EQ(got.sha256, row.sha256 ? row.sha256 : "");
    }
}

// Every file on disk must be listed. The other direction is covered by the first test, where a
// listed but absent file gives an open error instead of its expected outcome.
TEST(BmpSuite, TheTableListsEveryFile) {
    if (suiteMissing()) GTEST_SKIP() << "example files not found in " << kSuite;
    std::set<std::string> listed;
    for (const Expected& row : kTable) listed.insert(row.file);
    // Only direct entries of the three folders are checked, so the digest file at the top is not
    // required in the table.
    for (const char* folder : {"good", "questionable", "bad"})
        for (const auto& entry : fs::directory_iterator(kSuite / folder))
            EXPECT_TRUE(listed.count(std::string(folder) + "/" + entry.path().filename().string()))
                << entry.path();
}

// Where Pillow and ImageMagick agree on a file's pixels, this reader must give the same.
TEST(BmpSuite, AgreesWithTheReferenceReadersWhereTheyAgree) {
    if (suiteMissing()) GTEST_SKIP() << "example files not found in " << kSuite;
    // Each line that is not blank or a '#' comment holds, separated by whitespace: file, size,
    // Pillow digest, ImageMagick digest and an agree flag.
    std::ifstream digests(kSuite / "decoded-rgb-sha256.txt");
    ASSERT_TRUE(digests) << "decoded-rgb-sha256.txt missing";
    std::string line;
    int agreed = 0;
    while (std::getline(digests, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, size, pillow, magick, agree;
        // A line with fewer fields leaves the later strings empty, so its agree is not "yes" and
        // the line is skipped.
        fields >> file >> size >> pillow >> magick >> agree;
        if (agree != "yes") continue;
        ++agreed;
        SCOPED_TRACE(file);
        const Outcome got = outcomeOf(kSuite / file);
        EXPECT_EQ(got.message, "");
        // Where the flag is yes, the Pillow digest is the agreed one and must be matched exactly.
        EXPECT_EQ(got.sha256, pillow);
    }
    // At least 21 agreeing files must have been compared, so a truncated or misread digest file
    // cannot pass with nothing checked.
    EXPECT_GT(agreed, 20);
}

TEST(BmpSuite, SmallChannelsFollowOneReferenceReaderOnTheGoodFiles) {
    if (suiteMissing()) GTEST_SKIP() << "example files not found in " << kSuite;
    // The reference readers differ on 16-bit files; bit replication matches ImageMagick's.
    const std::map<std::string, std::string> magick = {
        {"good/rgb16.bmp", "36f95a4dad58e9e8c692fedf33f25b1a83928db4d834efd28d17a190f6d77a0f"},
        {"good/rgb16-565.bmp", "291fe6204e40c6ffe9917d40f972ae18185332d3e212a977fa12862958d93a25"},
    };
    // Only the digest is compared; a refusal leaves it empty, which also fails.
    for (const auto& [file, digest] : magick)
        EXPECT_EQ(outcomeOf(kSuite / file).sha256, digest) << file;
}
