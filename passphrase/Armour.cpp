/*
 * Seals and opens passphrase texts. encrypt derives an Argon2id key from the passphrase and a
 * random salt, seals the bytes with XChaCha20-Poly1305 (the prefix as associated data), and writes
 * the prefix followed by unpadded base64 of salt, nonce, ciphertext and tag. decrypt checks the
 * prefix and alphabet, decodes, derives the key again from the stored salt, and leaves the verdict
 * to the tag. Both start libsodium through prepare, and the key lives only in SecretBytes.
 */
#include "Armour.h"

#include <sodium.h>

#include <algorithm>
#include <new>

namespace mirovant {
namespace {

constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kOverhead = kSaltBytes + kNonceBytes + kTagBytes;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;

// Each size fixes a byte offset in the sealed layout, so a libsodium with other constants fails to
// build instead of producing a different layout.
static_assert(kSaltBytes == 16 && kNonceBytes == 24 && kTagBytes == 16 && kKeyBytes == 32,
              "the sizes are part of the sealed text's layout");

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytesOf(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

// libsodium 1.0.18 decodes every byte from 0x80 up as '/', so a changed text would still
// open: the alphabet is checked here first.
bool isBase64(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/';
    });
}

// Base64 characters for n bytes, without padding.
std::uint64_t base64Size(std::uint64_t n) {
    // Each full group of 3 bytes gives 4 characters, and a remainder of 1 or 2 bytes gives 2 or 3
    // more. For example, 56 bytes give 18*4 + 3 = 75.
    return n / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 + 1);
}

// Turns a start failure into an ArmourError, so callers of this layer see only ArmourErrc codes.
void prepare() {
    try {
        prepareSodium();
    } catch (const std::runtime_error&) {
        throw ArmourError(ArmourErrc::CannotStart);
    }
}

SecretBytes deriveKey(std::string_view passphrase, const unsigned char* salt, const KeyCost& cost) {
    SecretBytes key(kKeyBytes);
    // Any nonzero return is reported as NoMemoryForKey. The key sits in guarded memory and is
    // wiped when it goes out of scope.
    if (crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(), salt,
                      cost.passes, cost.memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw ArmourError(ArmourErrc::NoMemoryForKey);
    return key;
}

} // namespace

ArmourError::ArmourError(ArmourErrc code) : std::runtime_error(armourMessage(code)), code_(code) {}

std::string armourMessage(ArmourErrc code) {
    switch (code) {
    case ArmourErrc::NotArmoured:
        return "the hidden text is not encrypted";
    case ArmourErrc::Damaged:
    case ArmourErrc::WrongPassphrase:
        return "wrong passphrase, or the hidden text was changed";
    case ArmourErrc::NoMemoryForKey:
        return "not enough memory to derive the key from the passphrase";
    case ArmourErrc::CannotStart:
        return "the cryptography library could not start";
    }
    return "unknown failure";
}

bool isArmoured(std::string_view text) {
    return text.starts_with(kArmourPrefix);
}

std::uint64_t armouredSize(std::uint64_t plainBytes) {
    return kArmourPrefix.size() + base64Size(kOverhead + plainBytes);
}

std::int64_t plainBytesFitting(std::int64_t capacity) {
    const std::int64_t characters = capacity - static_cast<std::int64_t>(kArmourPrefix.size());
    if (characters < 0) return -1;
    // Four characters carry three bytes; a last group of 2 or 3 characters carries 1 or 2.
    const std::int64_t rest = characters % 4;
    // A single leftover character carries no whole byte, so a rest of 1 adds nothing. For capacity
    // 100: 95 characters, rest 3, bytes 23*3 + 2 = 71, plain 71 - 56 = 15, which matches
    // armouredSize(15) = 100.
    const std::int64_t bytes = characters / 4 * 3 + (rest >= 2 ? rest - 1 : 0);
    const std::int64_t plain = bytes - static_cast<std::int64_t>(kOverhead);
    return plain < 0 ? -1 : plain;
}

std::string encrypt(std::string_view plain, std::string_view passphrase, const KeyCost& cost) {
    prepare();
    // salt || nonce || ciphertext || tag
    std::string sealed(kOverhead + plain.size(), '\0');
    unsigned char* salt = bytesOf(sealed);
    unsigned char* nonce = salt + kSaltBytes;
    // Salt and nonce are written straight into the front of sealed, so the base64 pass covers them
    // without a copy. The salt must be filled before deriveKey reads it.
    randombytes_buf(salt, kSaltBytes);
    randombytes_buf(nonce, kNonceBytes);
    const SecretBytes key = deriveKey(passphrase, salt, cost);
    // The combined output (ciphertext followed by the tag) goes right after the nonce and fills
    // the rest of sealed. Because the prefix is bound in as associated data, changing it breaks
    // the tag.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, nullptr, bytesOf(plain),
                                               plain.size(), bytesOf(kArmourPrefix),
                                               kArmourPrefix.size(), nullptr, nonce, key.data());

    std::string armoured(kArmourPrefix);
    const std::size_t prefix = armoured.size();
    // sodium_bin2base64 writes a terminating zero after the characters.
    armoured.resize(prefix + base64Size(sealed.size()) + 1);
    // Encoding starts at salt, the first byte of sealed. An empty plain text gives 56 bytes, hence
    // 75 characters, so the result is 80 characters long.
    sodium_bin2base64(armoured.data() + prefix, armoured.size() - prefix, salt, sealed.size(),
                      kBase64);
    armoured.pop_back();
    return armoured;
}

SecretBytes decrypt(std::string_view armoured, std::string_view passphrase, const KeyCost& cost) {
    if (!isArmoured(armoured)) throw ArmourError(ArmourErrc::NotArmoured);
    prepare();
    const std::string_view base64 = armoured.substr(kArmourPrefix.size());
    // Every character must be base64 and the unused bits of the last one zero, so each sealed
    // text has exactly one spelling.
    std::string sealed(base64.size() / 4 * 3 + 3, '\0');
    std::size_t sealedSize = 0;
    // A high byte is rejected by isBase64 before libsodium sees it. Fewer than 56 decoded bytes
    // cannot hold salt, nonce and tag, and this check also keeps cipherSize - kTagBytes from
    // wrapping.
    if (!isBase64(base64) ||
        sodium_base642bin(bytesOf(sealed), sealed.size(), base64.data(), base64.size(), nullptr,
                          &sealedSize, nullptr, kBase64) != 0 ||
        sealedSize < kOverhead)
        throw ArmourError(ArmourErrc::Damaged);

    const unsigned char* salt = bytesOf(sealed);
    const unsigned char* nonce = salt + kSaltBytes;
    const std::size_t cipherSize = sealedSize - kSaltBytes - kNonceBytes;
    // A cost other than the sealing cost gives a different key, which fails at the tag just as a
    // wrong passphrase does.
    const SecretBytes key = deriveKey(passphrase, salt, cost);
    SecretBytes plain(cipherSize - kTagBytes);
    // An empty text still needs somewhere to point.
    unsigned char none = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.empty() ? &none : plain.data(), nullptr, nullptr, nonce + kNonceBytes, cipherSize,
            bytesOf(kArmourPrefix), kArmourPrefix.size(), nonce, key.data()) != 0)
        throw ArmourError(ArmourErrc::WrongPassphrase);
    return plain;
}

} // namespace mirovant
