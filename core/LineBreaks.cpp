#include "LineBreaks.h"

#include <algorithm>

namespace mirovant {

namespace {

// The length in bytes of the shown character at bytes[i]: 2 for CR LF, otherwise 1.
std::size_t characterBytes(std::string_view bytes, std::size_t i) {
    return bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
}

} // namespace

bool holdsLoneBreak(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); i += characterBytes(bytes, i))
        if (bytes[i] == '\n' || (bytes[i] == '\r' && characterBytes(bytes, i) == 1)) return true;
    return false;
}

std::string shownText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += characterBytes(bytes, i))
        out += bytes[i] == '\r' ? '\n' : bytes[i];
    return out;
}

std::size_t bytesOfShown(std::string_view bytes, std::size_t shownCount) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < shownCount && i < bytes.size(); ++n) i += characterBytes(bytes, i);
    return i;
}

std::string bytesAfterEdit(std::string_view before, std::string_view shownAfter, ShownEdit edit) {
    const std::string shownBefore = shownText(before);
    const std::string_view old = shownBefore;
    // The report is taken when the texts agree outside it; otherwise the whole text is searched.
    const bool fits =
        edit.position <= old.size() && edit.removed <= old.size() - edit.position &&
        old.size() - edit.removed + edit.added == shownAfter.size() &&
        old.substr(0, edit.position) == shownAfter.substr(0, edit.position) &&
        old.substr(edit.position + edit.removed) == shownAfter.substr(edit.position + edit.added);
    if (!fits) edit = {0, old.size(), shownAfter.size()};
    // What the report covers but the edit did not change, at its start and at its end.
    const std::size_t oldEnd = edit.position + edit.removed;
    const std::size_t newEnd = edit.position + edit.added;
    const std::size_t common = std::min(edit.removed, edit.added);
    std::size_t same = 0;
    while (same < common && old[edit.position + same] == shownAfter[edit.position + same]) ++same;
    std::size_t sameAtEnd = 0;
    while (sameAtEnd < common - same &&
           old[oldEnd - 1 - sameAtEnd] == shownAfter[newEnd - 1 - sameAtEnd])
        ++sameAtEnd;

    const std::size_t head = bytesOfShown(before, edit.position + same);
    const std::size_t tail = bytesOfShown(before, oldEnd - sameAtEnd);
    const std::string_view added =
        shownAfter.substr(edit.position + same, newEnd - sameAtEnd - edit.position - same);
    std::string out;
    out.reserve(head + 2 * added.size() + (before.size() - tail) + 1);
    out.append(before.substr(0, head));
    for (const char c : added) {
        if (c == '\n') out += '\r';
        out += c;
    }
    // A lone CR now right before a lone LF: the LF becomes CR LF, so that two breaks stay two.
    if (added.empty() && head > 0 && before[head - 1] == '\r' && tail < before.size() &&
        before[tail] == '\n')
        out += '\r';
    out.append(before.substr(tail));
    return out;
}

} // namespace mirovant
