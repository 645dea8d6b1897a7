#pragma once
// Encrypted texts in the tool: what encode seals, the passphrase asked for once, and what
// capacity and decode say about them. The sealed text itself is made in the passphrase library.

#include "Armour.h"
#include "Options.h"
#include "SecretBytes.h"
#include "Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mirovant::cli {

// The bytes encode seals for a text as the user gave it: as textToHide gives them, except that
// raw bytes may hold zero bytes (the sealed text has none, and decode --raw gives them back).
std::variant<std::string, TextRefusal> textToSeal(std::string_view input, bool raw);

// The sealed text of plain, under the passphrase the options name (asked twice on a terminal).
// plain's bytes are wiped once sealed.
std::string sealText(std::string& plain, const Options& options);

// The most bytes of text the tool seals: its sealed text, its copies and the key's memory stay
// within what a desktop gives a tool, in encode and decode alike.
inline constexpr std::int64_t kMaxSealedText = std::int64_t{16} << 20;

// How many bytes of text fit once sealed in a picture that holds capacity bytes (0: none), at
// most kMaxSealedText.
std::int64_t sealedCapacity(std::int64_t capacity);

// The longest sealed text, as stored, that encode can have hidden in a picture that holds
// capacity bytes: decode refuses a longer one before it asks for the passphrase.
std::uint64_t sealedStoredSize(std::int64_t capacity);

// A stored sealed text of `stored` bytes, longer than the `most` bytes of any sealed text the
// picture can carry: what decode says as it refuses it.
std::string sealedTooLongStored(std::uint64_t stored, std::uint64_t most);

// A text that does not fit once sealed: the window's warning, the bytes it takes (or more than
// them, when it was not read to its end) before and after sealing, and what the width x height
// picture holds, plain and sealed.
std::string sealedTooLong(std::uint64_t plainBytes, bool atLeast, int width, int height,
                          std::int64_t capacity);

// Overwrites the bytes of a text that held a plain text before it is let go.
void wipe(std::string& text);

// Opens the sealed texts decode finds, with the passphrase the options name, read the first
// time it is needed and kept (wiped at the end) for the pictures that follow.
class TextOpener {
public:
    explicit TextOpener(const Options& options) : options_(options) {}
    // The plain bytes of a sealed text. Throws ArmourError (a wrong passphrase, a changed or
    // unsealed text) or PassphraseError.
    SecretBytes open(std::string_view stored);

private:
    const Options& options_;
    std::optional<SecretBytes> passphrase_;
};

// decode without a passphrase, on a sealed text: which options open it.
std::string sealedNote();

// Why a sealed text did not open, or could not be made, in the user's language.
std::string sealFailure(ArmourErrc code);

} // namespace mirovant::cli
