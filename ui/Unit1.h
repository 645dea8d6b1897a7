#pragma once
// The main window: the base and result previews, the text field, the labels and one button per
// command. Its handlers ask a dialog, call a command of the working state and show the outcome.

#include "WorkingState.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>
#include <string_view>

class FileDialogs;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TImage;
class TMemo;

using mirovant::WorkingState;

// The working state of the main window's commands, one per process: made when this unit is
// initialised, before any window, and kept until the program ends.
extern WorkingState Work;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The window works on the unit's state; a test may hand each window a state of its own.
    explicit TForm1(WorkingState& state = Work, QWidget* parent = nullptr);
    ~TForm1() override;

    // Replaces the file dialogs (tests answer them without a dialog).
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs);

    // Open and "Tekst z pliku..." with a file named otherwise than in their dialogs (on the
    // command line, dropped on the window): the same steps, checks and messages; a dropped
    // file that is no text is refused.
    void openPictureFile(const QString& name);
    void loadTextFile(const QString& name,
                      mirovant::TextOrigin origin = mirovant::TextOrigin::Dropped);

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
    // What the three labels under the previews show, each after its prefix; a value left out
    // keeps its label as it is.
    struct LabelValues {
        std::optional<QSize> resolution = {}; // rozdzielczosc: width x height
        std::optional<int> capacity = {};     // Maxznakow
        std::optional<int> count = {};        // Wprowadzone
    };

    // The bodies of Open and Tekst z pliku once a file is named.
    void openPicture(const QString& name);
    void loadText(const QString& name, mirovant::TextOrigin origin);
    void createControls();
    void connectHandlers();
    void setUpTabOrder();
    // Runs a handler's body inside the error boundary.
    template <class Body> void command(Body&& body);
    void showLabels(const LabelValues& values);
    // A preview shows its picture, or the built-in start picture while there is none.
    void showPicture(TImage* preview, const mirovant::Bitmap* picture);
    void showPictures();
    void warn(std::string_view text);
    // Runs a save of the result and shows a file that lost the text.
    template <class Save> void saveResult(Save&& save);

    WorkingState& state_;
    std::unique_ptr<FileDialogs> dialogs_;
    QImage startPicture_; // the built-in start picture
};

extern TForm1* Form1;
