/*
 * Helpers that encode and decode use for sealed texts. Encode prepares the bytes with textToSeal,
 * checks their length against sealedCapacity, then seals them with sealText. Decode first checks
 * the stored length against sealedStoredSize, then opens the text through one TextOpener, which
 * asks for the passphrase once and keeps it for the pictures that follow.
 */
#include "Encrypted.h"

#include "Armour.h"
#include "Language.h"
#include "Messages.h"
#include "Passphrase.h"

#include <sodium.h>

#include <algorithm>

namespace mirovant::cli {
namespace {

// The passphrase file, when one is named, wins over asking on the terminal; confirm is passed
// through to whichever is used.
SecretBytes passphraseOf(const Options& options, bool confirm) {
    if (options.passphraseFile) return passphraseFromFile(*options.passphraseFile, confirm);
    return passphraseFromTerminal(confirm);
}

} // namespace

std::variant<std::string, TextRefusal> textToSeal(std::string_view input, bool raw) {
    // Only raw, non-empty input skips textToHide, so its bytes go to sealing unchanged, zero bytes
    // included.
    if (!raw || input.empty()) return textToHide(input, raw);
    return std::string(input);
}

std::string sealText(std::string& plain, const Options& options) {
    // The passphrase is asked with confirmation, and the plain bytes are wiped only after encrypt
    // has returned.
    std::string sealed = encrypt(plain, passphraseOf(options, true).view());
    wipe(plain);
    return sealed;
}

std::int64_t sealedCapacity(std::int64_t capacity) {
    // A negative fit, meaning not even an empty sealed text fits, becomes 0; a fit above
    // kMaxSealedText is cut to 16777216.
    return std::clamp<std::int64_t>(plainBytesFitting(capacity), 0, kMaxSealedText);
}

std::uint64_t sealedStoredSize(std::int64_t capacity) {
    // With nothing fitting, this returns 0, so decode refuses any stored length above 0.
    if (plainBytesFitting(capacity) < 0) return 0;
    return armouredSize(static_cast<std::uint64_t>(sealedCapacity(capacity)));
}

std::string sealedTooLongStored(std::uint64_t stored, std::uint64_t most) {
    return trn("the hidden encrypted text takes %s byte, more than the %s of the longest "
               "encrypted text this picture can carry; it was not decrypted",
               "the hidden encrypted text takes %s bytes, more than the %s of the longest "
               "encrypted text this picture can carry; it was not decrypted",
               stored, {std::to_string(stored), std::to_string(most)});
}

std::string sealedTooLong(std::uint64_t plainBytes, bool atLeast, int width, int height,
                          std::int64_t capacity) {
    const std::string sealed = std::to_string(armouredSize(plainBytes));
    const std::string text =
        atLeast ? trn("The text takes more than %s byte, more than %s once encrypted;",
                      "The text takes more than %s bytes, more than %s once encrypted;", plainBytes,
                      {std::to_string(plainBytes), sealed})
                : trn("The text takes %s byte, %s once encrypted;",
                      "The text takes %s bytes, %s once encrypted;", plainBytes,
                      {std::to_string(plainBytes), sealed});
    // The plural of the last sentence follows this sealed room, not the picture's plain capacity.
    const auto room = static_cast<std::uint64_t>(sealedCapacity(capacity));
    return std::string(tr(kTooSmall)) + "\n" + text + " " +
           trn("this %s picture holds at most %s, which is %s byte of text once encrypted.",
               "this %s picture holds at most %s, which is %s bytes of text once encrypted.", room,
               {std::to_string(width) + "x" + std::to_string(height), std::to_string(capacity),
                std::to_string(room)});
}

void wipe(std::string& text) {
    sodium_memzero(text.data(), text.size());
}

SecretBytes TextOpener::open(std::string_view stored) {
    // The armour is checked before the passphrase is read, so an unsealed text never prompts.
    if (!isArmoured(stored)) throw ArmourError(ArmourErrc::NotArmoured);
    // The passphrase is read without confirmation, once, and kept for later calls.
    if (!passphrase_) passphrase_ = passphraseOf(options_, false);
    return decrypt(stored, passphrase_->view());
}

std::string sealedNote() {
    return tr("the hidden text is encrypted; --passphrase-file FILE or --ask-passphrase decrypts "
              "it");
}

std::string sealFailure(ArmourErrc code) {
    switch (code) {
    case ArmourErrc::NotArmoured:
        return tr("the hidden text is not encrypted");
    case ArmourErrc::Damaged:
    // A damaged text and a wrong passphrase get the same message.
    case ArmourErrc::WrongPassphrase:
        return tr("wrong passphrase, or the hidden text was changed");
    case ArmourErrc::NoMemoryForKey:
        return tr("not enough memory to derive the key from the passphrase");
    case ArmourErrc::CannotStart:
        return tr("the cryptography library could not start");
    }
    // Codes not listed above fall back to the armour library's own message.
    return armourMessage(code);
}

} // namespace mirovant::cli
