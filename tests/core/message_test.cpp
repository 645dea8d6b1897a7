/*
 * Checks hiding a text in the low bits of a 24-bit picture and reading it back: the capacity
 * formula, the six-byte header of marker and big-endian length, the order in which stream bits
 * fill the three channel planes, and the progress steps reported. The reference walk over a
 * surface is the model, and the fast kernels must match it byte for byte and call for call at each
 * vector level the machine offers. Later tests cover full capacity, re-embedding, and pictures of
 * which only the top rows are at hand, with the full height given separately.
 */
#include "Bitmap.h"
#include "Message.h"
#include "MessageKernels.h"
#include "ReferenceWalk.h"
#include "support/Bmp24.h"
#include "support/ProgressRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace mirovant;

namespace {

using RecordingProgress = test::ProgressRecorder;
using test::noisyBitmap;
using test::randomText;

// Turns a string literal into the byte vector the message functions take.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

TEST(Capacity, MatchesTheFormulaAndItsExamples) {
    // One pixel gives 3 bits and no whole byte, so only the -6 for the header remains; a zero
    // width does the same.
    EXPECT_EQ(maxChars(1, 1), -6);
    EXPECT_EQ(maxChars(3, 6), 0);
    // 5x4: N = 20, 3*2 + 12/8 = 7 bytes, which leaves one character after the six header bytes.
    EXPECT_EQ(maxChars(5, 4), 1);
    // With N = w*h, the capacity is 3*(N/8) + 3*(N%8)/8 - 6: 640*480 = 307200, 3*38400 = 115200,
    // minus 6 gives 115194.
    EXPECT_EQ(maxChars(640, 480), 115194);
    EXPECT_EQ(maxChars(1024, 768), 294906);
    EXPECT_EQ(maxChars(0, 100), -6);
    // Past the 32-bit range the value is still exact.
    EXPECT_EQ(maxChars(100000, 100000), 3750000000 - 6);
    // w*h overflows 32 bits but fits in long long, so the expected value is the same formula
    // computed in 64 bits.
    EXPECT_EQ(maxChars(2147483647, 2147483647), (3 * ((2147483647LL * 2147483647LL) / 8)) +
                                                    (3 * ((2147483647LL * 2147483647LL) % 8)) / 8 -
                                                    6);
}

TEST(Message, OneLetterGivesTheDocumentedBytes) {
    const auto text = bytesOf("A");
    // Marker 0x55 0x7A, then length 1 as four big-endian bytes, then the letter itself.
    EXPECT_EQ(buildMessage(text), (std::vector<std::uint8_t>{0x55, 0x7A, 0, 0, 0, 1, 0x41}));
    const auto big = buildMessage(std::vector<std::uint8_t>(0x010203, 'x'));
    // A length of 0x010203 fills bytes 2..5, most significant first.
    EXPECT_EQ(big[2], 0x00);
    EXPECT_EQ(big[3], 0x01);
    EXPECT_EQ(big[4], 0x02);
    EXPECT_EQ(big[5], 0x03);
}

TEST(Embed, FiveByFourUsesAllThreePlanes) {
    Bitmap b(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 15; ++x) b.row(y)[x] = 0;
    reference::Pixels24Surface surface(b.pixels());
    NullProgress none;
    ASSERT_TRUE(reference::embedMessage(bytesOf("A"), surface, 5, 4, none));

    // The 56 bits of the seven message bytes for "A", most significant bit first.
    const std::string stream = "01010101011110100000000000000000000000000000000101000001";
    for (int k = 0; k < 60; ++k) {
        // Stream bit k goes to pixel k % 20, at byte k / 20 within the pixel, so one plane is
        // filled through every pixel before the next plane starts. There are 60 slots for 56 bits,
        // so the last four stay 0.
        const int pass = k / 20, i = k % 20;
        const int want = k < 56 ? stream[k] - '0' : 0; // red of pixels 16..19 stays 0
        EXPECT_EQ(b.row(i / 5)[3 * (i % 5) + pass], want) << "stream bit " << k;
    }
    const auto back = reference::extractMessage(surface, 5, 4, none);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytesOf("A"));
}

TEST(Embed, OnlyTheStreamsPlacesChange) {
    // One pixel wide and one pixel high walks, and a general one: every bit outside the stream
    // keeps its value, and every stream bit is in its place.
    for (auto [w, h] : {std::pair{1, 300}, std::pair{300, 1}, std::pair{37, 11}}) {
        const Bitmap before = noisyBitmap(w, h, 7);
        Bitmap after = before;
        const auto text = randomText(20, 3);
        reference::Pixels24Surface surface(after.pixels());
        NullProgress none;
        ASSERT_TRUE(reference::embedMessage(text, surface, w, h, none));
        const auto message = buildMessage(text);
        const int n = w * h;
        for (int pass = 0; pass < 3; ++pass)
            for (int i = 0; i < n; ++i) {
                // k is this slot's place in the stream: the pass times the pixel count plus the
                // pixel index.
                const std::uint64_t k = std::uint64_t(pass) * n + i;
                const int y = i / w, x = i % w;
                const std::uint8_t was = before.row(y)[3 * x + pass];
                const std::uint8_t now = after.row(y)[3 * x + pass];
                // Inside the stream the low bit must equal message bit k, read most significant
                // first from byte k / 8. Outside the stream the original low bit stays, and the
                // upper seven bits never change.
                const int expectLow =
                    k < message.size() * 8 ? (message[k / 8] >> (7 - k % 8)) & 1 : (was & 1);
                ASSERT_EQ(now, (was & 0xFE) | expectLow) << w << "x" << h << " bit " << k;
            }
    }
}

TEST(Embed, RefusesWhatDoesNotFitAndWritesNothing) {
    Bitmap b = noisyBitmap(5, 4, 1);
    const Bitmap before = b;
    RecordingProgress progress;
    reference::Pixels24Surface surface(b.pixels());
    // 5x4 holds one character, so both the reference and the fast entry point refuse "AB"; a 0x0
    // picture holds none.
    EXPECT_FALSE(reference::embedMessage(bytesOf("AB"), surface, 5, 4, progress));
    EXPECT_FALSE(embedMessage(bytesOf("AB"), b.pixels(), progress));
    EXPECT_FALSE(reference::embedMessage(bytesOf("A"), surface, 0, 0, progress));
    // The refusal comes before any progress call and before any byte is written.
    EXPECT_EQ(progress.calls, "");
    EXPECT_EQ(0, std::memcmp(before.data(), b.data(), b.dataSize()));
}

TEST(Progress, StepsAsTheBitsAreCounted) {
    // B < 100: no step; B = 104: every bit, 104 steps; B = 848: every 8 bits, 106 steps.
    struct Case {
        std::size_t chars;
        int steps;
    };
    // There are B = 8 * (6 + chars) stream bits. One character gives 56, under 100, so no step.
    // Seven give 104, one step per bit. 100 give 848, one step per 8 bits, so 106 steps.
    for (const Case c : {Case{1, 0}, Case{7, 104}, Case{100, 106}}) {
        Bitmap b = noisyBitmap(64, 64, 2);
        RecordingProgress progress;
        reference::Pixels24Surface surface(b.pixels());
        ASSERT_TRUE(reference::embedMessage(randomText(c.chars, 5), surface, 64, 64, progress));
        EXPECT_EQ(progress.steps, c.steps) << c.chars;
        EXPECT_EQ(progress.calls, "P0" + std::string(c.steps, 's') + "P0");
    }
}

TEST(Extract, StepsOverThePictureThenOverTheStream) {
    // 64 x 64 = 4096 pixels: 4096 / 40 = 102 steps; then 7 characters, 104 steps.
    Bitmap b = noisyBitmap(64, 64, 4);
    NullProgress none;
    ASSERT_TRUE(embedMessage(randomText(7, 1), b.pixels(), none));
    RecordingProgress progress;
    reference::Pixels24Surface surface(b.pixels());
    ASSERT_TRUE(reference::extractMessage(surface, 64, 64, progress));
    // Reading first walks all 4096 pixels, one step per 40 (102 steps), then steps through the
    // 7-character stream as embedding does (104).
    EXPECT_EQ(progress.calls, "P0" + std::string(102, 's') + "P0P0" + std::string(104, 's'));

    // Fewer than 100 pixels: no step while reading them.
    Bitmap small = noisyBitmap(9, 9, 4);
    RecordingProgress smallProgress;
    ASSERT_TRUE(embedMessage(bytesOf("hi"), small.pixels(), none));
    ASSERT_TRUE(extractMessage(small.pixels(), smallProgress));
    // 81 pixels and the 64 bits of "hi" are both under 100, so only the three P0 entries appear.
    EXPECT_EQ(smallProgress.calls, "P0P0P0");
}

TEST(Extract, NoMarkerOrImpossibleLengthIsNoText) {
    NullProgress none;
    Bitmap b(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) b.row(y)[x] = 0;
    // Low bits that are all zero carry no marker.
    EXPECT_FALSE(extractMessage(b.pixels(), none));

    // A header with the marker and a length one past the capacity (40 x 40: 594).
    Bitmap forged = b;
    auto writeHeader = [](Bitmap& bm, std::uint32_t length) {
        const std::uint8_t h[6] = {0x55,
                                   0x7A,
                                   std::uint8_t(length >> 24),
                                   std::uint8_t(length >> 16),
                                   std::uint8_t(length >> 8),
                                   std::uint8_t(length)};
        // Writes the 48 header bits, most significant first, into the first channel of the first
        // 48 pixels, in rows of 40, where the stream starts. The bytes were zero, so each byte
        // becomes just its bit.
        for (int k = 0; k < 48; ++k) bm.row(k / 40)[3 * (k % 40)] = (h[k / 8] >> (7 - k % 8)) & 1;
    };
    // 40x40: N = 1600, 3*200 - 6 = 594, so 595 is one over, and both readers must refuse it.
    writeHeader(forged, 595);
    EXPECT_FALSE(extractMessage(forged.pixels(), none));
    reference::Pixels24Surface forgedSurface(forged.pixels());
    EXPECT_FALSE(reference::extractMessage(forgedSurface, 40, 40, none));
    // The largest 32-bit length must also be refused.
    writeHeader(forged, 0xFFFFFFFF);
    EXPECT_FALSE(extractMessage(forged.pixels(), none));

    // Length 0 is the empty text; the encoder never writes it, but it is a valid header.
    writeHeader(forged, 0);
    auto empty = extractMessage(forged.pixels(), none);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Under 16 pixels the header cannot fit: no text, and nothing read outside.
    Bitmap tiny(3, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) tiny.row(y)[x] = 0xFF;
    // 3x5 = 15 pixels give 45 slots, fewer than the 48 header bits, and an empty Pixels24 gives no
    // text either.
    EXPECT_FALSE(extractMessage(tiny.pixels(), none));
    EXPECT_FALSE(extractMessage(Pixels24{}, none));
}

// The fast path on contiguous pixels must write the same pixels and make the same progress
// calls as the plain per-pixel walk, on every shape of walk, with and without vector loops.
TEST(FastPath, MatchesThePlainWalk) {
    struct Case {
        int w, h;
        std::size_t chars;
    };
    const Case cases[] = {
        {5, 4, 1},       {1, 200, 60},    {200, 1, 60},    {7, 9, 17},     {13, 13, 57},
        {33, 7, 80},     {64, 64, 1},     {64, 64, 7},     {64, 64, 1530}, {101, 37, 1395},
        {31, 29, 330},   {9, 100, 331},   {1000, 3, 100},  {17, 17, 102},  {97, 5, 175},
        {250, 40, 3744}, {3, 2000, 2244}, {160, 30, 1794}, {200, 9, 669},  {129, 7, 330},
    };
    std::vector<kernels::Level> levels = {kernels::Level::Portable};
    // Portable always runs; each vector level is added only when embedLevel reports it for this
    // machine.
    if (kernels::embedLevel() >= kernels::Level::Avx2) levels.push_back(kernels::Level::Avx2);
    if (kernels::embedLevel() >= kernels::Level::Avx512) levels.push_back(kernels::Level::Avx512);
    for (const kernels::Level level : levels)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chars " << c.chars
                                            << " level " << static_cast<int>(level));
            // Every case must fit, so that a refusal on both sides cannot pass as a match.
            ASSERT_LE(static_cast<std::int64_t>(c.chars), maxChars(c.w, c.h));
            const auto text = randomText(c.chars, c.w * 31 + c.h);
            Bitmap slow = noisyBitmap(c.w, c.h, c.w + c.h);
            Bitmap fast = slow;
            RecordingProgress slowProgress, fastProgress;
            reference::Pixels24Surface slowSurface(slow.pixels());
            ASSERT_TRUE(reference::embedMessage(text, slowSurface, c.w, c.h, slowProgress));
            ASSERT_TRUE(kernels::embedFast(text, fast.pixels(), c.h, fastProgress, level));
            // Both paths must leave identical pixels and identical progress strings.
            ASSERT_EQ(0, std::memcmp(slow.data(), fast.data(), slow.dataSize()));
            EXPECT_EQ(slowProgress.calls, fastProgress.calls);

            RecordingProgress slowRead, fastRead;
            const auto a = reference::extractMessage(slowSurface, c.w, c.h, slowRead);
            const auto b = kernels::extractFast(fast.pixels(), c.h, fastRead, level);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(*a, text);
            EXPECT_EQ(*b, text);
            // Both readers must return the text, with the same progress calls.
            EXPECT_EQ(slowRead.calls, fastRead.calls);
        }
}

// One channel's bits, as a text read in bands gathers them: at every offset within a byte, for
// counts around the vector steps, from pixels that end where the last one ends.
TEST(FastPath, OneChannelIsGatheredAsThePlainLoopGathersIt) {
    std::vector<kernels::Level> levels = {kernels::Level::Portable};
    if (kernels::extractLevel() >= kernels::Level::Avx2) levels.push_back(kernels::Level::Avx2);
    if (kernels::extractLevel() >= kernels::Level::Avx512) levels.push_back(kernels::Level::Avx512);
    std::mt19937 random(5);
    for (const kernels::Level level : levels)
        for (const std::uint64_t count : {0, 1, 7, 8, 31, 32, 33, 64, 65, 97, 200})
            for (std::uint64_t at = 48; at < 48 + 16; ++at)
                for (int channel = 0; channel < 3; ++channel) {
                    SCOPED_TRACE(testing::Message()
                                 << "level " << static_cast<int>(level) << " count " << count
                                 << " at " << at << " channel " << channel);
                    // The buffer holds exactly count pixels, so the kernel must not read past the
                    // last one.
                    const auto pixels = std::make_unique<std::uint8_t[]>(3 * count);
                    for (std::uint64_t i = 0; i < 3 * count; ++i)
                        pixels[i] = static_cast<std::uint8_t>(random());
                    // Output bits start at bit at - 48 of byte 0, least significant first. The
                    // eight spare bytes must stay zero, so a stray write into them fails the
                    // comparison.
                    const std::size_t bytes = (at - 48 + count + 7) / 8 + 8;
                    std::vector<std::uint8_t> want(bytes), got(bytes);
                    // The bits below the starting offset are preset to ones in both buffers, so
                    // the kernel must add its bits and keep those; at = 51 starts byte 0 as 0b111.
                    want[0] = got[0] = static_cast<std::uint8_t>((1u << ((at - 48) & 7)) - 1);
                    for (std::uint64_t k = 0; k < count; ++k) {
                        const std::uint64_t pos = at - 48 + k;
                        want[pos / 8] |= (pixels[3 * k + channel] & 1) << (pos % 8);
                    }
                    kernels::gatherChannel(level, pixels.get(), count, at, channel, got.data());
                    ASSERT_EQ(got, want);
                }
}

TEST(RoundTrip, EveryByteValueAndLineBreaks) {
    std::vector<std::uint8_t> all;
    // Every byte value except 0.
    for (int v = 1; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
    // CR LF breaks and multi-byte UTF-8 must come back byte for byte.
    const auto lines = bytesOf("ab\r\nc\r\n\r\nzażółć");
    for (const auto& text : {all, lines}) {
        Bitmap b = noisyBitmap(41, 23, 9);
        NullProgress none;
        ASSERT_TRUE(embedMessage(text, b.pixels(), none));
        const auto back = extractMessage(b.pixels(), none);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, text);
    }
}

TEST(RoundTrip, ExactlyFullCapacityAndReencodingIsStable) {
    // N = 513 gives a capacity of 3*64 + 3/8 - 6 = 186 characters, and the stream ends partway
    // through a plane.
    const int w = 27, h = 19; // N = 513, not a multiple of 8
    const auto cap = static_cast<std::size_t>(maxChars(w, h));
    const auto text = randomText(cap, 11);
    const Bitmap original = noisyBitmap(w, h, 12);
    Bitmap once = original;
    NullProgress none;
    ASSERT_TRUE(embedMessage(text, once.pixels(), none));
    Bitmap twice = once;
    // Embedding the same text again only sets low bits that already hold the stream, so no byte
    // may change.
    ASSERT_TRUE(embedMessage(text, twice.pixels(), none));
    EXPECT_EQ(0, std::memcmp(once.data(), twice.data(), once.dataSize()));
    const auto back = extractMessage(once.pixels(), none);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
}

// A streamed picture: only the rows the message needs are at hand, and they give the same
// pixels and text as the whole picture.
TEST(TopRows, EmbedAndExtractWithOnlyTheRowsTheMessageNeeds) {
    struct Case {
        int w, h;
        std::size_t chars;
        int rows;
    };
    for (const Case c : {Case{100, 50, 1, 1}, Case{100, 50, 100, 9}, Case{7, 3, 1, 3},
                         Case{40, 40, 150, 32}, Case{40, 40, 250, 40}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chars " << c.chars);
        // At 100 wide, one character is 56 bits, within the first row, and 100 characters are 848
        // bits, 9 rows of 100. 40x40 with 150 characters is 1248 bits, 32 rows. Once the stream
        // runs past the first plane, as 56 bits over 21 pixels or 2048 over 1600 do, every row is
        // needed.
        EXPECT_EQ(messageRows(c.chars, c.w, c.h), c.rows);
        const auto text = randomText(c.chars, 3);
        Bitmap whole = noisyBitmap(c.w, c.h, 5);
        NullProgress none;
        ASSERT_TRUE(embedMessage(text, whole.pixels(), none));

        // The top rows copied into a picture of their own, as read from a file.
        Bitmap top = noisyBitmap(c.w, c.rows, 5);
        // The rows come from a full-height picture with the same seed, so they are the pixels
        // before embedding.
        for (int y = 0; y < c.rows; ++y)
            std::memcpy(top.row(y), noisyBitmap(c.w, c.h, 5).row(y), 3 * c.w);
        if (c.rows > 1) {
            Pixels24 tooFew = top.pixels();
            tooFew.height = c.rows - 1;
            // One row fewer than messageRows must be refused.
            EXPECT_FALSE(embedMessage(text, tooFew, none, c.h));
        }
        // With the full height given, embedding into the top rows alone must write what the whole
        // picture got.
        ASSERT_TRUE(embedMessage(text, top.pixels(), none, c.h));
        for (int y = 0; y < c.rows; ++y)
            ASSERT_EQ(0, std::memcmp(top.row(y), whole.row(y), 3 * c.w));

        // The length is read from the header in the top rows alone.
        EXPECT_EQ(readTextLength(top.pixels(), c.h), static_cast<std::uint32_t>(c.chars));
        RecordingProgress wholeRead, topRead;
        const auto a = extractMessage(whole.pixels(), wholeRead);
        const auto b = extractMessage(top.pixels(), topRead, c.h);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*b, text);
        // Progress is counted for the full height, so both reads report the same calls.
        EXPECT_EQ(wholeRead.calls, topRead.calls);
    }
}
