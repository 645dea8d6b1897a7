#pragma once
// The program's own words, spelled once for the window and the command-line tool: the title,
// the caption of a warning and the Polish warnings. UTF-8. The platform's English error texts
// have their home in FileError.cpp.

#include <string_view>

namespace mirovant::texts {

inline constexpr std::string_view kProgramTitle = "Brenmoria - Vantorell #2";
inline constexpr std::string_view kProgramName = "Mirovant - BMP 24-bit encoder";

// The caption of every warning box.
inline constexpr std::string_view kWarning = "Ostrzeżenie";

// Open, Encode, Tekst z pliku: the picture cannot carry the text.
inline constexpr std::string_view kTooSmall =
    "Ta bitmapa jest za mała do zakodowania tej informacji!";
// Encode with an empty text field.
inline constexpr std::string_view kNoText = "Nie wprowadzileś informacji do ukrycia!";
// Encode before a picture has been opened.
inline constexpr std::string_view kNoPicture = "Najpierw otwórz bitmapę do zakodowania!";
// Decode on a picture without a hidden text.
inline constexpr std::string_view kNoHiddenText =
    "Bazowa bitmapa nie posiada zakodowanej informacji!";
// Save before a picture has been opened.
inline constexpr std::string_view kNoResult = "Brak wynikowej bitmapy, nie ma co zapisać!";
// Save or Save as before anything has been encoded.
inline constexpr std::string_view kNothingEncoded =
    "Nic jeszcze nie zakodowano, nie ma co zapisać!";
// Save when the result was made from another file than the one opened.
inline constexpr std::string_view kOtherPicture =
    "Wynikowa bitmapa powstała z innego pliku niż otwarty. Zapisz ją przez \"Zapisz jako...\"!";
// A saved file read back without the text it was written with.
inline constexpr std::string_view kSavedFileWrong =
    "Zapisany plik nie zawiera zakodowanej informacji";
// A typed or pasted character that Windows-1250 has not; %1 is the character as
// describeCharacter gives it.
inline constexpr std::string_view kUnencodableTyped =
    "Znaku %1 nie ma w stronie kodowej Windows-1250, więc nie może zostać zakodowany.";
inline constexpr std::string_view kUnencodablePasted = "Wklejany tekst zawiera znak %1, którego "
                                                       "nie ma w stronie kodowej Windows-1250. "
                                                       "Tekst nie został wklejony.";

// A file dropped on the text field that is no text (a picture, a program: it holds zero bytes).
inline constexpr std::string_view kNotText =
    "Upuszczony plik nie jest plikiem tekstowym. Tekst nie został wczytany.";

// The labels under the previews, each followed by a number.
inline constexpr std::string_view kResolutionPrefix = "Rozdzielczość załadowanej bitmapy: ";
inline constexpr std::string_view kMaxCharsPrefix =
    "Maksymalna liczba znaków możliwych do zakodowania: ";
inline constexpr std::string_view kCountPrefix = "Liczba wprowadzonych znaków: ";

} // namespace mirovant::texts
