#pragma once
// The main window: the base and result previews, the text field, the labels and one button per
// command; and the working state its commands share.

#include "Bitmap.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class FileDialogs;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TImage;
class TMemo;

// Working state, one set per process, living as long as the program.
extern int MaxChars;    // capacity of the opened picture
extern int StoredCount; // text length recorded by the last Encode or Clear
extern int ImageWidth;  // size of the opened picture, as Open and Decode recorded it
extern int ImageHeight;
extern std::int64_t PixelCount; // ImageWidth x ImageHeight; 0 until a picture was accepted
// The bitmap Open loaded last; Open and Decode take the picture's size from it. It shares its
// pixels with the base picture instead of holding a second copy.
extern std::shared_ptr<mirovant::Bitmap> WorkBitmap;

// Texts of the labels, each followed by a number.
inline const QString ResolutionPrefix = QStringLiteral("Rozdzielczość załadowanej bitmapy: ");
inline const QString MaxCharsPrefix =
    QStringLiteral("Maksymalna liczba znaków możliwych do zakodowania: ");
inline const QString CountPrefix = QStringLiteral("Liczba wprowadzonych znaków: ");

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Replaces the file dialogs (tests answer them without a dialog).
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs);

    // Open and "Tekst z pliku..." with a file named otherwise than in their dialogs (on the
    // command line, dropped on the window): the same steps, checks and messages.
    void openPictureFile(const QString& name);
    void loadTextFile(const QString& name);

    QFrame* Bevel1;
    TImage* Logo;
    QGroupBox* Podglad1;
    TImage* Bitmapa1;
    QGroupBox* Podglad2;
    TImage* Bitmapa2;
    QFrame* Bevel2;
    QFrame* Bevel6;
    QFrame* Bevel4;
    QFrame* Bevel5;
    QFrame* Bevel3;
    QFrame* Bevel7;
    QPushButton* Otworz;
    QPushButton* Haslo;
    QPushButton* Koduj;
    QPushButton* Dekoduj;
    QPushButton* Button1;
    QLabel* rozdzielczosc;
    QLabel* Maxznakow;
    QLabel* Wprowadzone;
    QLabel* Label3;
    TMemo* Dane;
    QProgressBar* Pasekstanu;
    QPushButton* Zapisz;
    QPushButton* Zapiszjako;
    QPushButton* Wczytajzp;
    QPushButton* Wyczyscpt;
    QPushButton* Powrot;

public slots:
    void FormCreate();
    void OtworzClick();
    void KodujClick();
    void DekodujClick();
    void ZapiszClick();
    void ZapiszjakoClick();
    void DaneChange();
    void WczytajzpClick();
    void WyczyscptClick();
    void HasloClick();
    void PomocClick();
    void PowrotClick();

private:
    void createControls();
    void setTabOrder();
    void warn(const QString& text);
    void saveResult(const QString& name);

    std::unique_ptr<FileDialogs> dialogs_;
    // The base picture (Bitmapa1): nothing while the built-in start picture shows.
    std::shared_ptr<mirovant::Bitmap> base_;
    // The result picture (Bitmapa2): nothing while the built-in start picture shows.
    std::unique_ptr<mirovant::Bitmap> result_;
    QString openedFile_;     // the name last chosen in OpenPictureDialog1, the target of Save
    QString baseSource_;     // the file the base picture was read from
    QString resultSource_;   // the file the base picture came from when the result was made
    std::string resultText_; // the text hidden in the result
};

extern TForm1* Form1;

// Messages of the main window.
namespace messages {
inline const QString Warning = QStringLiteral("Ostrzeżenie");
inline const QString TooSmall =
    QStringLiteral("Ta bitmapa jest za mała do zakodowania tej informacji!");
inline const QString NoText = QStringLiteral("Nie wprowadzileś informacji do ukrycia!");
inline const QString NoHiddenText =
    QStringLiteral("Bazowa bitmapa nie posiada zakodowanej informacji!");
inline const QString NoResult = QStringLiteral("Brak wynikowej bitmapy, nie ma co zapisać!");
inline const QString NoPicture = QStringLiteral("Najpierw otwórz bitmapę do zakodowania!");
inline const QString NothingEncoded =
    QStringLiteral("Nic jeszcze nie zakodowano, nie ma co zapisać!");
inline const QString OtherPicture = QStringLiteral(
    "Wynikowa bitmapa powstała z innego pliku niż otwarty. Zapisz ją przez \"Zapisz jako...\"!");
inline const char* const SavedFileWrong = "Zapisany plik nie zawiera zakodowanej informacji";
} // namespace messages
