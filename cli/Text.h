#pragma once
// The text the tool hides and shows: UTF-8 on the command line and in files, Windows-1250 with
// CR LF line breaks inside the picture, as the window's text field holds it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace mirovant::cli {

struct TextRefusal {
    std::string message; // what the user is told, one or more lines without a final newline
};

// The bytes to hide for a text as the user gave it. Raw: the bytes as they are, zero bytes
// included (refused only when empty). Otherwise the
// UTF-8 text, after a byte order mark at its start (as Notepad writes it) is skipped, in
// Windows-1250, every line break (CR, LF or CR LF) as CR LF. Refused: an empty
// text, a zero byte (the reader would end the text there), invalid UTF-8 or a character that
// Windows-1250 cannot hold; the message names the place.
std::variant<std::string, TextRefusal> textToHide(std::string_view input, bool raw);

// What decode shows of the stored bytes, which come a piece at a time. Raw: all of them.
// Otherwise the text up to the first zero byte, in UTF-8 with CR LF as LF. Then made safe for a
// terminal as escapeControls does when terminal, or put on one line as oneLine does when line.
// Holds nothing of the text but a CR that may start a CR LF.
class ShownText {
public:
    ShownText(bool raw, bool terminal, bool line) : raw_(raw), terminal_(terminal), line_(line) {}
    // The shown form of the next stored bytes, as far as it is known.
    std::string add(std::string_view stored);
    // The rest, after the last stored byte.
    std::string finish();
    // What decode without --raw says of the stored bytes it did not show as they are: where
    // the text was cut at a zero byte, or where the first byte that is no text (a control
    // character other than tab, LF and CR, or a byte Windows-1250 leaves unused) is; with that
    // --raw gives every byte. Nothing for a plain text.
    std::string note() const;

private:
    std::string shown(std::string_view converted) const;
    bool raw_, terminal_, line_;
    std::uint64_t size_ = 0;
    std::uint64_t zero_ = UINT64_MAX;    // the first zero byte
    std::uint64_t notText_ = UINT64_MAX; // the first byte that is no text
    bool heldCr_ = false;
};

// A text made safe for a terminal: control characters other than LF and tab (C0, DEL, C1) and
// bytes that are not UTF-8 become \xHH (\r for CR, \u0080..\u009F for C1 characters), so
// that a text or a file name cannot move the cursor, change colours or forge a line.
std::string escapeControls(std::string_view text);

// A text on one line: backslash, LF and CR as \\, \n and \r; on a terminal also escaped as
// escapeControls does.
std::string oneLine(std::string_view text, bool terminal);

} // namespace mirovant::cli
