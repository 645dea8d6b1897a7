// The passphrase armour: sealed texts open only with their passphrase, every change to one is
// caught, and a sealed text is a plain hidden text of printable Windows-1250 characters.

#include "Armour.h"
#include "Cp1250.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirovant {
namespace {

// The cheapest derivation libsodium allows, so that tests making hundreds of sealed texts stay
// fast; the fixed cost of version 1 is exercised by the tests that say so.
constexpr KeyCost kCheap{1, 8192};

constexpr std::string_view kPassphrase = "korek w butelce";
constexpr std::string_view kWrongMessage = "wrong passphrase, or the hidden text was changed";

std::string everyByte() {
    std::string bytes;
    for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i % 256);
    return bytes;
}

ArmourErrc failureOf(std::string_view armoured, std::string_view passphrase,
                     const KeyCost& cost = kCheap) {
    try {
        decrypt(armoured, passphrase, cost);
    } catch (const ArmourError& error) {
        return error.code();
    }
    ADD_FAILURE() << "opened: " << armoured;
    return ArmourErrc::CannotStart;
}

// Sealed once at the fixed cost of version 1: it must open as long as the format stands.
TEST(Armour, OpensATextSealedByAnEarlierBuild) {
    const std::string_view sealed =
        "MVX1:9LFmV12cnCzN0hY2RoXG4zwBIr/H0c6mykdPrdLzD7H+j/BQqo2wACR0VbRpotdg+CoyS8QG4evhrOJBaapBN"
        "K6KKkSZqu2Qr9r5tnOhIizIuA";
    EXPECT_EQ(decrypt(sealed, kPassphrase).view(), "Spotkanie o 17:00 przy \xB9\xE6\xEA");
    EXPECT_EQ(failureOf(sealed, "korek w butelce ", kArmourKeyCost), ArmourErrc::WrongPassphrase);
}

TEST(Armour, RoundTripAtTheFixedCost) {
    const std::string plain = "Zażółć gęślą jaźń\r\n\x01\xFF";
    const std::string sealed = encrypt(plain, kPassphrase);
    EXPECT_EQ(decrypt(sealed, kPassphrase).view(), plain);
    EXPECT_EQ(failureOf(sealed, "korek w butelcE", kArmourKeyCost), ArmourErrc::WrongPassphrase);
}

TEST(Armour, RoundTripsAnyBytes) {
    const std::vector<std::string> plains = {
        "", // an empty text seals to a text of its own, which the tag still guards
        "a",
        std::string(1, '\0'),
        std::string("ab\0cd", 5),
        "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF",
        everyByte(),
        std::string(100000, 'x')};
    for (const std::string& plain : plains) {
        const std::string sealed = encrypt(plain, kPassphrase, kCheap);
        EXPECT_EQ(sealed.size(), armouredSize(plain.size()));
        EXPECT_EQ(decrypt(sealed, kPassphrase, kCheap).view(), plain) << plain.size();
    }
    // Passphrases are bytes: empty, with a zero byte, long.
    for (const std::string& pass : {std::string(), std::string("a\0b", 3), std::string(5000, 'p')})
        EXPECT_EQ(decrypt(encrypt("x", pass, kCheap), pass, kCheap).view(), "x");
}

TEST(Armour, IsPrintableWindows1250WithoutZeroBytes) {
    for (std::size_t n = 0; n < 70; ++n) {
        const std::string sealed = encrypt(everyByte().substr(0, n), kPassphrase, kCheap);
        ASSERT_TRUE(isArmoured(sealed));
        ASSERT_TRUE(sealed.starts_with("MVX1:"));
        for (const char c : sealed) {
            ASSERT_GE(c, 0x21) << sealed; // nothing below '!': no zero byte, no control, no space
            ASSERT_LE(c, 0x7E) << sealed;
            ASSERT_EQ(cp1250ToUnicode(static_cast<unsigned char>(c)), static_cast<char32_t>(c));
        }
    }
}

TEST(Armour, FreshSaltAndNonceEveryTime) {
    const std::string first = encrypt("Tajne", kPassphrase, kCheap);
    const std::string second = encrypt("Tajne", kPassphrase, kCheap);
    EXPECT_NE(first.substr(5, 53), second.substr(5, 53)); // the salt and most of the nonce
}

TEST(Armour, WrongPassphraseIsRefusedWithItsMessage) {
    const std::string sealed = encrypt("Tajne", kPassphrase, kCheap);
    for (const std::string_view wrong :
         {"", "korek w butelc", "korek w butelce\n", "Korek w butelce"}) {
        try {
            decrypt(sealed, wrong, kCheap);
            ADD_FAILURE() << "opened with " << wrong;
        } catch (const ArmourError& error) {
            EXPECT_EQ(error.code(), ArmourErrc::WrongPassphrase);
            EXPECT_EQ(std::string(error.what()), kWrongMessage);
        }
    }
}

TEST(Armour, EveryFlippedBitIsCaught) {
    const std::string sealed = encrypt("Tajne", kPassphrase, kCheap);
    int reachedTheTag = 0;
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = sealed;
            changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
            const ArmourErrc code = failureOf(changed, kPassphrase);
            if (i < kArmourPrefix.size())
                EXPECT_EQ(code, ArmourErrc::NotArmoured) << i << ":" << bit;
            else
                EXPECT_TRUE(code == ArmourErrc::Damaged || code == ArmourErrc::WrongPassphrase)
                    << i << ":" << bit;
            reachedTheTag += code == ArmourErrc::WrongPassphrase;
        }
    }
    // Most changes that keep the characters base64 get as far as the tag.
    EXPECT_GT(reachedTheTag, static_cast<int>(sealed.size()));
    EXPECT_EQ(armourMessage(ArmourErrc::Damaged), kWrongMessage);
}

TEST(Armour, EveryOtherByteInOnePlaceIsCaught) {
    const std::string sealed = encrypt("Tajne", kPassphrase, kCheap);
    for (const std::size_t at : {std::size_t{5}, sealed.size() / 2, sealed.size() - 1})
        for (int value = 0; value < 256; ++value) {
            if (static_cast<char>(value) == sealed[at]) continue;
            std::string changed = sealed;
            changed[at] = static_cast<char>(value);
            failureOf(changed, kPassphrase);
        }
    // A '/' made into any byte from 0x80 up (which libsodium's decoder reads as '/' again).
    std::string slash = sealed;
    slash[sealed.size() / 2] = '/';
    for (int value = 0x80; value < 0x100; ++value) {
        std::string changed = slash;
        changed[sealed.size() / 2] = static_cast<char>(value);
        EXPECT_EQ(failureOf(changed, kPassphrase), ArmourErrc::Damaged) << value;
    }
}

TEST(Armour, CutOrLengthenedTextIsCaught) {
    const std::string sealed = encrypt("Tajne", kPassphrase, kCheap);
    for (std::size_t n = 0; n < sealed.size(); ++n) failureOf(sealed.substr(0, n), kPassphrase);
    const std::string_view tails[] = {"A", "AA", "AAAA", "=", "\n", " ", std::string_view("\0", 1)};
    for (const std::string_view tail : tails) failureOf(sealed + std::string(tail), kPassphrase);
    EXPECT_EQ(failureOf("Ala ma kota", kPassphrase), ArmourErrc::NotArmoured);
    EXPECT_EQ(failureOf("MVX1:", kPassphrase), ArmourErrc::Damaged);
}

TEST(Armour, CapacityInverseIsExact) {
    EXPECT_EQ(armouredSize(0), 5u + 75u);
    EXPECT_EQ(armouredSize(1), 5u + 76u);
    std::vector<std::int64_t> capacities;
    for (std::int64_t c = -10; c < 2000; ++c) capacities.push_back(c);
    for (const std::int64_t big : {std::int64_t{4499994}, std::int64_t{1} << 40})
        for (std::int64_t d = -4; d <= 4; ++d) capacities.push_back(big + d);
    for (const std::int64_t capacity : capacities) {
        const std::int64_t n = plainBytesFitting(capacity);
        if (n < 0) {
            ASSERT_EQ(n, -1);
            ASSERT_GT(armouredSize(0),
                      static_cast<std::uint64_t>(std::max<std::int64_t>(capacity, 0)));
            continue;
        }
        ASSERT_LE(armouredSize(n), static_cast<std::uint64_t>(capacity)) << capacity;
        ASSERT_GT(armouredSize(n + 1), static_cast<std::uint64_t>(capacity)) << capacity;
    }
    EXPECT_EQ(plainBytesFitting(79), -1);
    EXPECT_EQ(plainBytesFitting(80), 0);
}

TEST(SecretBytes, ComparesAndShrinks) {
    SecretBytes a = SecretBytes::copyOf("tajne haslo");
    SecretBytes b = SecretBytes::copyOf("tajne haslo!");
    EXPECT_FALSE(a.sameAs(b));
    b.shrink(11);
    EXPECT_TRUE(a.sameAs(b));
    SecretBytes moved = std::move(a);
    EXPECT_EQ(moved.view(), "tajne haslo");
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(SecretBytes().sameAs(SecretBytes::copyOf("")));
}

} // namespace
} // namespace mirovant
