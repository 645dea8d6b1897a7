/*
 * Checks the CP1250 conversions against glibc's iconv, byte by byte, and that every byte from 1 to
 * 255 converts to UTF-8 and back unchanged. It also checks that Polish text converts, that a
 * character CP1250 lacks or malformed UTF-8 is refused with its offset, and that line breaks
 * convert between lone CR or LF and CR LF.
 */
#include "Cp1250.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

using namespace mirovant;

namespace {
// glibc's converter as a second opinion; empty when it has no character for the byte.
std::optional<std::string> iconvByte(unsigned char b) {
    // Returns nullopt when iconv has no CP1250 converter, and an empty string when it has no
    // character for the byte; otherwise it returns the UTF-8 bytes written.
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return r == static_cast<std::size_t>(-1) ? std::string() : std::string(out, op);
}
} // namespace

TEST(Cp1250, AgreesWithGlibcAndEveryByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const std::string utf8 = cp1250ToUtf8(std::string(1, static_cast<char>(byte)));
        const auto other = iconvByte(byte);
        if (!other) GTEST_SKIP() << "iconv has no CP1250 here";
        // These five bytes have no CP1250 character; the code under test maps each to the code
        // point equal to its value instead of comparing with iconv.
        const bool undefined = b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
        if (!undefined)
            EXPECT_EQ(utf8, *other) << "byte " << b;
        else
            EXPECT_EQ(cp1250ToUnicode(byte), static_cast<char32_t>(b));
        // The round trip must hold for the five undefined bytes too.
        const auto back = utf8ToCp1250(utf8);
        ASSERT_TRUE(back.ok) << "byte " << b;
        EXPECT_EQ(back.bytes, std::string(1, static_cast<char>(byte)));
    }
}

TEST(Cp1250, PolishTextAndRefusals) {
    const auto polish = utf8ToCp1250("Zażółć gęślą jaźń ŁÓDŹ");
    ASSERT_TRUE(polish.ok);
    EXPECT_EQ(polish.bytes, "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA3\xD3"
                            "D\x8F");

    const auto euro = utf8ToCp1250("ok ✓");
    EXPECT_FALSE(euro.ok);
    // The offset counts bytes: "ok " is three bytes before the refused character.
    EXPECT_EQ(euro.badOffset, 3u);
    EXPECT_EQ(euro.badChar, U'✓');

    const auto broken = utf8ToCp1250("a\xC3(b");
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.badOffset, 1u);
    // A broken sequence reports offset 1 and character 0, as no character could be decoded.
    EXPECT_EQ(broken.badChar, 0u);
    EXPECT_FALSE(utf8ToCp1250("\xC0\x80").ok);     // overlong
    EXPECT_FALSE(utf8ToCp1250("\xED\xA0\x80").ok); // surrogate
}

TEST(LineBreaks, LoneCrAndLfBecomeCrLfAndBack) {
    // "\n\r" is two breaks, and each becomes CR LF; crLfToLf turns only CR LF pairs into LF and
    // keeps the lone CR.
    EXPECT_EQ(toCrLf("a\rb\nc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
    EXPECT_EQ(crLfToLf("a\r\nb\rc\n"), "a\nb\rc\n");
}
