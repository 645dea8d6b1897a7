#pragma once
// The text the tool hides and shows: UTF-8 on the command line and in files, Windows-1250 with
// CR LF line breaks inside the picture, as the window's text field holds it.

#include <string>
#include <string_view>
#include <variant>

namespace mirovant::cli {

struct TextRefusal {
    std::string message; // what the user is told, one or more lines without a final newline
};

// The bytes to hide for a text as the user gave it. Raw: the bytes as they are. Otherwise the
// UTF-8 text in Windows-1250, every line break (CR, LF or CR LF) as CR LF. Refused: an empty
// text, a zero byte (the reader would end the text there), invalid UTF-8 or a character that
// Windows-1250 cannot hold; the message names the place.
std::variant<std::string, TextRefusal> textToHide(std::string_view input, bool raw);

// What decode shows for the stored bytes. Raw: all of them. Otherwise the text up to the first
// zero byte, in UTF-8 with CR LF as LF.
std::string textToShow(std::string_view stored, bool raw);

} // namespace mirovant::cli
