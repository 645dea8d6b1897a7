#pragma once
// The program's own words, spelled once for the window, the page and the command-line tool: the
// title, the captions and labels of the windows, the caption of a warning and the Polish
// warnings. UTF-8; '&' before a letter marks the button's shortcut, underlined. The platform's
// English error texts have their home in FileError.cpp.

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

// The main window's group boxes and buttons.
inline constexpr std::string_view kBasePreview = "Podgląd bazowej bitmapy";
inline constexpr std::string_view kResultPreview = "Podgląd wynikowej bitmapy";
inline constexpr std::string_view kOpen = "Otwórz";
inline constexpr std::string_view kSetPassword = "Ustaw hasło";
inline constexpr std::string_view kEncode = "Koduj";
inline constexpr std::string_view kDecode = "Dekoduj";
inline constexpr std::string_view kInformation = "Informacje";
inline constexpr std::string_view kSave = "Zapisz";
inline constexpr std::string_view kSaveAs = "Zapisz jako...";
inline constexpr std::string_view kTextFromFile = "Tekst z pliku...";
inline constexpr std::string_view kClearField = "Wyczyść pole";
inline constexpr std::string_view kEnd = "Koniec";

// The caption of the dialog that asks where Zapisz jako... writes.
inline constexpr std::string_view kSavePictureTitle = "Zapisz bitmapę";

// The button that closes the information and notice windows.
inline constexpr std::string_view kBack = "&Powrót";

// The information window (Informacje).
inline constexpr std::string_view kInformationTitle = "Szczegółowe informacje";
inline constexpr std::string_view kMadeFor = "Wykonany został na potrzeby drugiej edycji konkursu";
inline constexpr std::string_view kContest = "Brenmoria - Vantorell";
inline constexpr std::string_view kContact = "Kontakt z autorem programu:";
inline constexpr std::string_view kAuthor = "Zespół Mirovant";
// The project's home page and the address its users write to, as the build sets them
// (MIROVANT_HOMEPAGE, MIROVANT_CONTACT in CMakeLists.txt); empty where none is set, and an empty
// address label is hidden.
#ifndef MIROVANT_HOMEPAGE
#define MIROVANT_HOMEPAGE ""
#endif
#ifndef MIROVANT_CONTACT
#define MIROVANT_CONTACT ""
#endif
inline constexpr std::string_view kAddress = MIROVANT_HOMEPAGE;
inline constexpr std::string_view kMail = MIROVANT_CONTACT;

// The notice window (Zatwierdź hasło): one paragraph broken over fixed lines, each its label.
inline constexpr std::string_view kNoKeyLines[] = {
    "Program wykonany został na potrzeby konkursu. Nie",
    "posiada możliwości ustawienia klucza dla kodowanej",
    "informacji. Jest to spowodowane tym, iż przygotowana",
    "do konkursu bitmapa posiada taki klucz. Po zakończeniu ",
    "Vantorell #2 oprogramowanie zostanie",
    "Państwu udostępnione z pełnymi możliwosciami.",
};

// The password dialog (Ustaw hasło).
inline constexpr std::string_view kPasswordTitle = "Hasło dla kodowanej informacji";
inline constexpr std::string_view kEnterPassword = "Wprowadź hasło:";
inline constexpr std::string_view kEnterAgain = "Wprowadź ponownie:";
inline constexpr std::string_view kConfirmPassword = "&Zatwierdź hasło";
inline constexpr std::string_view kCancel = "&Anuluj";
inline constexpr std::string_view kChooseMethod = "Wybierz metodę kodowania:";
// The methods' radio buttons, RadioButton1 to RadioButton5.
inline constexpr std::string_view kMethods[] = {
    "RSA (512 bit)", "DSA (512 bit)", "Way3 (256 bit)", "GOST (256 bit)", "IDEA / DES3 / BFA7",
};

} // namespace mirovant::texts
