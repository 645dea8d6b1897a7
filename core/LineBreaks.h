#pragma once
// Line breaks of a text held as bytes and shown as lines. A text the program puts in (a decoded
// one) may end a line with a lone CR or a lone LF as well as with CR LF; a text field shows each
// of them as one line break. An edit of the shown text changes only the bytes it touches: the
// breaks it leaves alone keep their bytes, and the breaks it puts in are CR LF.
//
// The shown text here is bytes too, one per character, with every line break as one LF. A break
// is read as a text control reads one: CR followed by LF is one break, any other CR or LF is one.

#include <cstddef>
#include <string>
#include <string_view>

namespace mirovant {

// Whether the bytes hold a CR not followed by LF, or an LF not preceded by CR.
bool holdsLoneBreak(std::string_view bytes);

// The bytes as shown: every line break (CR LF, lone CR, lone LF) as one LF.
std::string shownText(std::string_view bytes);

// The number of bytes that the first shownCount characters of the shown text stand for (a CR LF
// break counts two); shownCount past the end gives the length of the bytes.
std::size_t bytesOfShown(std::string_view bytes, std::size_t shownCount);

// Where an edit of the shown text lies, as a text control reports it: at position (in shown
// characters) removed characters gave way to added ones. The report may cover more than the
// edit changed, but not less.
struct ShownEdit {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
};

// The bytes after an edit: before are the bytes before it, shownAfter the shown text after it.
// Outside the report the bytes stay as they were, and so does what the report covers but the edit
// left as it was at its start and end; what the edit put in is taken from shownAfter with every
// break as CR LF. A lone CR that the edit would bring right before a lone LF (deleting what stood
// between them) would make one break of the two: that LF becomes CR LF, so every break shown
// stays a break. The result always shows as shownAfter. A report that does not fit the two texts
// (they differ outside it) is taken as one of the whole text.
std::string bytesAfterEdit(std::string_view before, std::string_view shownAfter, ShownEdit edit);

} // namespace mirovant
