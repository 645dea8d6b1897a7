// The window's working state driven as a face drives it, with no window: open, encode, decode,
// save and the texts from files, for bitmaps (as the window always worked) and for PNG.
#include "FileError.h"
#include "PictureFormat.h"
#include "PictureSource.h"
#include "Texts.h"
#include "WorkingState.h"
#include "support/Bmp24.h"
#include "support/PngPictures.h"
#include "support/ProgressRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace mirovant;

namespace {

// A PNG decoded to 8-bit RGBA by libspng itself, not by the reader under test.
std::vector<std::uint8_t> rgbaOf(const std::vector<std::uint8_t>& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    std::vector<std::uint8_t> out(size);
    const int error = spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0);
    spng_ctx_free(ctx);
    EXPECT_EQ(error, 0);
    return out;
}

std::string textOf(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

class Session : public testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        test::writeFile(scratch.path(name), bytes);
        return scratch.path(name);
    }
    // Opens a file in a fresh session and decodes it.
    static std::string decodedFrom(const std::string& path) {
        WorkingState again;
        again.open(path);
        NullProgress quiet;
        return textOf(again.decode(quiet));
    }
    test::TempDir scratch;
    NullProgress quiet;
};

} // namespace

TEST_F(Session, ABitmapOpensEncodesSavesAndDecodesAsTheWindowAlwaysHas) {
    WorkingState state;
    EXPECT_EQ(state.maySave(), Saving::NoResult);
    EXPECT_EQ(state.maySaveAs(), Saving::NothingEncoded);
    const std::string in =
        write("in.bmp", test::makeBmp24({.width = 1024, .height = 768, .seed = 3}));
    ASSERT_EQ(state.open(in), Opening::Opened);
    EXPECT_EQ(state.maxChars(), 294906);
    EXPECT_EQ(state.pixelCount(), 1024 * 768);
    EXPECT_EQ(state.maySave(), Saving::NothingEncoded);

    test::ProgressRecorder progress;
    ASSERT_EQ(state.encode("Spotkanie o 17:00", progress), Encoding::Encoded);
    EXPECT_EQ(state.storedCount(), 17);
    EXPECT_EQ(state.textLimit(), 294906 - 17);
    // 23 message bytes, 184 bits: a step every bit, position 0 before and after.
    EXPECT_EQ(progress.steps, 184);
    EXPECT_TRUE(progress.calls.starts_with("P0s") && progress.calls.ends_with("sP0P0"));
    EXPECT_EQ(state.resultFormat(), PictureFormat::Bmp);
    ASSERT_EQ(state.maySave(), Saving::MaySave);

    const std::vector<std::uint8_t> before = test::readFile(in);
    ASSERT_TRUE(state.saveResultAs(scratch.path("copy.bmp")));
    EXPECT_EQ(test::readFile(in), before) << "Save as leaves the opened file alone";
    EXPECT_EQ(decodedFrom(scratch.path("copy.bmp")), "Spotkanie o 17:00");
    // The bytes of the file, for a face that has no files, are the file's.
    const Bytes bytes = state.resultBytes(PictureFormat::Bmp);
    EXPECT_EQ(bytes, test::readFile(scratch.path("copy.bmp")));
    ASSERT_TRUE(state.saveResult(state.openedFile(), state.resultFormat()));
    EXPECT_EQ(test::readFile(in).size(), before.size());
    EXPECT_EQ(decodedFrom(in), "Spotkanie o 17:00");

    // A picture opened from those bytes is the one the file gives.
    WorkingState fromBytes;
    ASSERT_EQ(fromBytes.open(bytes, "z pamięci.bmp"), Opening::Opened);
    EXPECT_EQ(textOf(fromBytes.decode(quiet)), "Spotkanie o 17:00");
    EXPECT_EQ(fromBytes.openedFile(), "z pamięci.bmp");
}

// Every refusal the window shows, with the state each one leaves.
TEST_F(Session, RefusalsKeepTheirQuirks) {
    WorkingState state;
    EXPECT_EQ(state.encode("x", quiet), Encoding::NoPicture);
    EXPECT_EQ(state.storedCount(), 1) << "StoredCount is taken before the checks";
    ASSERT_EQ(state.open(write("a.bmp", test::makeBmp24({.width = 8, .height = 8}))),
              Opening::Opened);
    EXPECT_EQ(state.encode("", quiet), Encoding::NoText);
    EXPECT_EQ(state.encode(std::string(19, 'x'), quiet), Encoding::TooLong); // holds 18
    ASSERT_EQ(state.encode(std::string(18, 'x'), quiet), Encoding::Encoded);

    // Too small: MaxChars is recorded, the size and PixelCount stay those of a.bmp.
    EXPECT_EQ(state.open(write("small.bmp", test::makeBmp24({.width = 3, .height = 6}))),
              Opening::TooSmall);
    EXPECT_EQ(state.maxChars(), 0);
    EXPECT_EQ(state.imageWidth(), 8);
    EXPECT_EQ(state.pixelCount(), 64);
    EXPECT_EQ(state.maySave(), Saving::OtherPicture);
    EXPECT_EQ(state.maySaveAs(), Saving::MaySave);
    EXPECT_EQ(state.encode("x", quiet), Encoding::TooLong);

    // An empty file is the empty picture, no error.
    EXPECT_EQ(state.open(write("empty.bmp", {})), Opening::TooSmall);
    EXPECT_EQ(state.maxChars(), -6);
    EXPECT_EQ(state.workBitmap().width(), 0);
    EXPECT_FALSE(state.decode(quiet).has_value());

    // A file that is no picture: the error, the name still kept for Save.
    WorkingState fresh;
    EXPECT_THROW(fresh.open(write("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})),
                 PictureRefusal);
    EXPECT_EQ(fresh.openedFile(), scratch.path("broken.png"));
    ASSERT_NE(fresh.basePicture(), nullptr) << "the start picture is gone";
    EXPECT_TRUE(fresh.basePicture()->empty());
    try {
        fresh.open(write("text.bmp", std::vector<std::uint8_t>{'B', 'M', 'W'}));
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrc::ReadPastEnd);
        EXPECT_EQ(error.check(), BmpCheck::HeadersCut);
    }
}

// A PNG with alpha and chunks through Open, Encode, Save and Save as .PNG: the tool's rules.
TEST_F(Session, APngKeepsItsFormatAlphaAndChunks) {
    const std::vector<std::uint8_t> original = test::makePng({"RGBA", 6, 8}, 120, 90, 7, true);
    const std::string in = write("shot.png", original);
    WorkingState state;
    ASSERT_EQ(state.open(in), Opening::Opened);
    EXPECT_EQ(state.maxChars(), 3 * 120 * 90 / 8 - 6);
    const std::string text = "Zażółć gęślą jaźń"; // any bytes: the field's are Windows-1250
    ASSERT_EQ(state.encode(text, quiet), Encoding::Encoded);
    EXPECT_EQ(state.resultFormat(), PictureFormat::Png);

    ASSERT_TRUE(state.saveResultAs(scratch.path("kopia.PNG")));
    ASSERT_TRUE(state.saveResult(in, state.resultFormat()));
    ASSERT_TRUE(state.saveResultAs(scratch.path("kopia.bmp")));
    for (const std::string name : {"shot.png", "kopia.PNG"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> file = test::readFile(scratch.path(name));
        OpenedPicture written(file);
        EXPECT_EQ(written.format(), PictureFormat::Png);
        EXPECT_TRUE(written.png()->alpha());
        const Picture whole = written.whole();
        EXPECT_EQ(whole.chunks->texts.size(), 3u);
        EXPECT_EQ(whole.chunks->textsBeforeImage, 2u) << "each text where it stood";
        EXPECT_TRUE(whole.chunks->iccpProfile.size() > 0 && whole.chunks->gamma == 45455u);
        EXPECT_EQ(whole.pixels.resolution.yPelsPerMeter, 3780);
        const std::vector<std::uint8_t> was = rgbaOf(original), now = rgbaOf(file);
        ASSERT_EQ(was.size(), now.size());
        int changed = 0;
        for (std::size_t i = 0; i < was.size(); ++i) {
            if (i % 4 == 3)
                ASSERT_EQ(was[i], now[i]) << "alpha at " << i;
            else
                changed += (was[i] ^ now[i]) != 0;
            ASSERT_LE(was[i] ^ now[i], 1);
        }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(decodedFrom(scratch.path(name)), text);
    }
    EXPECT_EQ(OpenedPicture(scratch.path("kopia.bmp")).format(), PictureFormat::Bmp);
    EXPECT_EQ(decodedFrom(scratch.path("kopia.bmp")), text);
    EXPECT_EQ(state.resultBytes(PictureFormat::Png), test::readFile(in));
    // Handed out piece by piece (as the page takes them), the same bytes in each format.
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Bmp}) {
        Bytes pieces;
        state.writeResult(format, [&](std::span<const std::uint8_t> piece) {
            pieces.insert(pieces.end(), piece.begin(), piece.end());
        });
        EXPECT_EQ(pieces, state.resultBytes(format));
    }
}

// A pipe or a device is refused at once whether dropped or chosen in Tekst z pliku's dialog:
// reading it could hold the window until some program wrote to the pipe, or memory ran out.
TEST_F(Session, AnythingButARegularFileIsRefusedAtOnce) {
    const std::string pipe = scratch.path("potok.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& file : {pipe, std::string("/dev/zero")})
        for (const TextOrigin origin : {TextOrigin::Chosen, TextOrigin::Dropped}) {
            const TextFromFile read = readTextFile(file, origin);
            EXPECT_EQ(read.outcome, TextFromFile::Refused) << file;
            EXPECT_EQ(read.warning, texts::kNotText) << file;
        }
}

TEST_F(Session, ADroppedFileThatIsNoTextIsRefused) {
    const std::string picture = write("p.txt", test::makePng({"RGB", 2, 8}, 4, 4, 1));
    const TextFromFile dropped = readTextFile(picture, TextOrigin::Dropped);
    EXPECT_EQ(dropped.outcome, TextFromFile::Refused);
    EXPECT_EQ(dropped.warning, texts::kNotText);
    // Chosen in the dialog, the same file is read as the field reads any file: up to its first
    // zero byte.
    const TextFromFile chosen = readTextFile(picture, TextOrigin::Chosen);
    EXPECT_EQ(chosen.outcome, TextFromFile::Loaded);
    EXPECT_EQ(chosen.text, "\x89PNG\r\n\x1A\r\n"); // its lone LF as CR LF
    // The bytes of the same file, as the page has them, by the same rules.
    const std::vector<std::uint8_t> bytes = test::readFile(picture);
    const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(textFromBytes(file, TextOrigin::Dropped).warning, texts::kNotText);
    EXPECT_EQ(textFromBytes(file).text, chosen.text);
}
