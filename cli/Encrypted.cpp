#include "Encrypted.h"

#include "Armour.h"
#include "Language.h"
#include "Messages.h"
#include "Passphrase.h"

#include <sodium.h>

#include <algorithm>

namespace mirovant::cli {
namespace {

SecretBytes passphraseOf(const Options& options, bool confirm) {
    if (options.passphraseFile) return passphraseFromFile(*options.passphraseFile);
    return passphraseFromTerminal(confirm);
}

} // namespace

std::variant<std::string, TextRefusal> textToSeal(std::string_view input, bool raw) {
    if (!raw || input.empty()) return textToHide(input, raw);
    return std::string(input);
}

std::string sealText(std::string& plain, const Options& options) {
    std::string sealed = encrypt(plain, passphraseOf(options, true).view());
    wipe(plain);
    return sealed;
}

std::int64_t sealedCapacity(std::int64_t capacity) {
    return std::max<std::int64_t>(plainBytesFitting(capacity), 0);
}

std::string sealedTooLong(std::uint64_t plainBytes, bool atLeast, int width, int height,
                          std::int64_t capacity) {
    const std::string more = atLeast ? "more than " : "";
    return std::string(tr(kTooSmall)) + "\nThe text takes " + more + std::to_string(plainBytes) +
           " bytes, " + more + std::to_string(armouredSize(plainBytes)) + " once encrypted; this " +
           std::to_string(width) + "x" + std::to_string(height) + " picture holds at most " +
           std::to_string(capacity) + ", which is " + std::to_string(sealedCapacity(capacity)) +
           " bytes of text once encrypted.";
}

void wipe(std::string& text) {
    sodium_memzero(text.data(), text.size());
}

SecretBytes TextOpener::open(std::string_view stored) {
    if (!isArmoured(stored)) throw ArmourError(ArmourErrc::NotArmoured);
    if (!passphrase_) passphrase_ = passphraseOf(options_, false);
    return decrypt(stored, passphrase_->view());
}

std::string sealedNote() {
    return "the hidden text is encrypted; --passphrase-file FILE or --ask-passphrase decrypts it";
}

} // namespace mirovant::cli
