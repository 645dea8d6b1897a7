#pragma once
// A text sealed with a passphrase, written as an ordinary hidden text: printable ASCII with no
// zero byte, so every reader of the hidden layout (the window included) still finds a text, and
// only the passphrase turns it back.
//
// Version 1, "MVX1:" followed by base64 (standard alphabet A-Z a-z 0-9 + /, no padding) of
//     salt (16 bytes) || nonce (24 bytes) || ciphertext (n bytes) || tag (16 bytes)
// The key (32 bytes) is Argon2id v1.3 of the passphrase and the salt with 2 passes over
// 64 MiB (libsodium's "interactive" limits, fixed for this version); the text is sealed with
// XChaCha20-Poly1305 (IETF) under that key and the nonce, the prefix "MVX1:" as associated
// data. Salt and nonce are fresh random bytes for every text.

#include "SecretBytes.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mirovant {

inline constexpr std::string_view kArmourPrefix = "MVX1:";

// The cost of deriving the key from a passphrase.
struct KeyCost {
    unsigned long long passes;
    std::size_t memoryBytes;
};
// The cost fixed for version 1 texts.
inline constexpr KeyCost kArmourKeyCost{2, std::size_t{64} * 1024 * 1024};

enum class ArmourErrc {
    NotArmoured,     // the text does not start with the prefix
    Damaged,         // the prefix is there, but not the base64 of a sealed text
    WrongPassphrase, // the tag does not match: a wrong passphrase, or changed bytes
    NoMemoryForKey,  // the key derivation could not get its memory
    CannotStart,     // libsodium could not start
};

class ArmourError : public std::runtime_error {
public:
    explicit ArmourError(ArmourErrc code);
    ArmourErrc code() const { return code_; }

private:
    ArmourErrc code_;
};

// The words of each failure, as the user sees them.
std::string armourMessage(ArmourErrc code);

// Whether text starts with the prefix of a sealed text.
bool isArmoured(std::string_view text);

// The length of the sealed text of plainBytes bytes.
std::uint64_t armouredSize(std::uint64_t plainBytes);

// The most plain bytes whose sealed text fits in capacity bytes; -1 when not even an empty
// text fits.
std::int64_t plainBytesFitting(std::int64_t capacity);

// Seals plain (any bytes, zero bytes and an empty text included) under passphrase. Throws
// ArmourError (NoMemoryForKey, CannotStart) or std::bad_alloc.
// cost: for tests only; a text opens only with the cost it was sealed with.
std::string encrypt(std::string_view plain, std::string_view passphrase,
                    const KeyCost& cost = kArmourKeyCost);

// Opens a sealed text: the plain bytes, in guarded memory. Throws ArmourError: NotArmoured,
// Damaged, WrongPassphrase (also for any change to a sealed text that still decodes),
// NoMemoryForKey, CannotStart; or std::bad_alloc.
SecretBytes decrypt(std::string_view armoured, std::string_view passphrase,
                    const KeyCost& cost = kArmourKeyCost);

} // namespace mirovant
