/*
 * Builds the main window at a fixed 666 by 521 size, places every control at fixed coordinates and
 * connects each button, and the text field's change signal, to a handler. Every handler runs its
 * body through command, which catches errors and then redraws both previews from the working
 * state. The state, not the window, holds the pictures, the capacity and the stored count. Picture
 * and text files reach the same open and load steps from their dialogs, from drops and from
 * callers of openPictureFile and loadTextFile. Long operations run under whileBusy, and encode and
 * decode report progress into the bar.
 */
#include "Unit1.h"

#include "Application.h"
#include "Boxes.h"
#include "Bridge.h"
#include "BusyCursor.h"
#include "Controls.h"
#include "FileDialogs.h"
#include "FileDrops.h"
#include "Image.h"
#include "Memo.h"
#include "Placement.h"
#include "Texts.h"
#include "Unit2.h"
#include "Unit4.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

using namespace controls;
using namespace mirovant::texts;
using mirovant::Encoding;
using mirovant::Opening;
using mirovant::Saving;
using mirovant::TextFromFile;
using mirovant::TextOrigin;

// Shared by every TForm1 built with the default argument. Nothing in this file sets Form1.
WorkingState Work;
TForm1* Form1 = nullptr;

// The built-in pictures live in this static library; Qt registers them only when asked.
static void loadBuiltInPictures() {
    // Registers the pictures compiled into the mirovant resource file with Qt's resource system.
    Q_INIT_RESOURCE(mirovant);
}

namespace {

constexpr QSize kClientSize{666, 521};
const QString kStartPicture = QStringLiteral(":/mirovant/start.jpg");
const QString kBanner = QStringLiteral(":/mirovant/banner.jpg");
const QString kIcon = QStringLiteral(":/mirovant/icon.png");

} // namespace

TForm1::TForm1(WorkingState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      state_(state), dialogs_(std::make_unique<QtFileDialogs>()) {
    // Called first, so the icon, banner and start picture below load from registered resources.
    loadBuiltInPictures();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(bridge::toQString(kProgramTitle));
    setWindowIcon(QIcon(kIcon));
    setFixedSize(kClientSize);
    // The window background takes the button face colour of the current palette.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    setFont(windowsFont(QStringLiteral("MS Sans Serif"), 11));

    createControls();
    connectHandlers();
    setUpTabOrder();
    centreFrame(this);
    // FileDrops gets the window, the text field and two callbacks. One opens a picture; the other
    // loads text with the default Dropped origin. Both go through the command boundary.
    new FileDrops(
        this, Dane, [this](const QString& name) { openPictureFile(name); },
        [this](const QString& name) { loadTextFile(name); });
    // Runs after the controls and handlers exist, because it clears the field and fills the
    // labels.
    FormCreate();
    Otworz->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::setFileDialogs(std::unique_ptr<FileDialogs> dialogs) {
    dialogs_ = std::move(dialogs);
}

void TForm1::createControls() {
    Bevel1 = bevel(this, {0, 0, 665, 73}, QFrame::Box);
    Logo = image(this, "Logo", {8, 8, 649, 57});
    Logo->setPicture(QImage(kBanner));

    Podglad1 = groupBox(this, "Podglad1", {0, 80, 329, 257}, bridge::toQString(kBasePreview));
    Bitmapa1 = image(Podglad1, "Bitmapa1", {8, 16, 313, 233});
    Podglad2 = groupBox(this, "Podglad2", {336, 80, 329, 257}, bridge::toQString(kResultPreview));
    Bitmapa2 = image(Podglad2, "Bitmapa2", {8, 16, 313, 233});
    // Loaded before showPictures, which shows it in both previews while the state holds no
    // pictures.
    startPicture_ = QImage(kStartPicture);
    showPictures();

    Bevel2 = bevel(this, {8, 344, 113, 57});
    Bevel6 = bevel(this, {8, 408, 113, 57});
    Bevel4 = bevel(this, {8, 472, 113, 41});
    Bevel5 = bevel(this, {544, 344, 113, 57});
    Bevel3 = bevel(this, {544, 408, 113, 57});
    Bevel7 = bevel(this, {544, 472, 113, 41});

    Otworz = button(this, "Otworz", {16, 352, 97, 17}, bridge::toQString(kOpen));
    Haslo = button(this, "Haslo", {16, 376, 97, 17}, bridge::toQString(kSetPassword));
    Koduj = button(this, "Koduj", {16, 416, 97, 17}, bridge::toQString(kEncode));
    Dekoduj = button(this, "Dekoduj", {16, 440, 97, 17}, bridge::toQString(kDecode));
    Button1 = button(this, "Button1", {16, 480, 97, 25}, bridge::toQString(kInformation));
    Zapisz = button(this, "Zapisz", {552, 352, 97, 17}, bridge::toQString(kSave));
    Zapiszjako = button(this, "Zapiszjako", {552, 376, 97, 17}, bridge::toQString(kSaveAs));
    Wczytajzp = button(this, "Wczytajzp", {552, 416, 97, 17}, bridge::toQString(kTextFromFile));
    Wyczyscpt = button(this, "Wyczyscpt", {552, 440, 97, 17}, bridge::toQString(kClearField));
    Powrot = button(this, "Powrot", {552, 480, 97, 25}, bridge::toQString(kEnd));

    rozdzielczosc = label(this, "rozdzielczosc", {128, 344}, bridge::toQString(kResolutionPrefix));
    Maxznakow = label(this, "Maxznakow", {128, 360}, bridge::toQString(kMaxCharsPrefix));
    Wprowadzone = label(this, "Wprowadzone", {128, 376}, bridge::toQString(kCountPrefix));
    Label3 = label(this, "Label3", {376, 376}, bridge::toQString(kProgramName));

    Dane = new TMemo(this);
    Dane->setObjectName(QStringLiteral("Dane"));
    Dane->setGeometry(128, 392, 409, 97);
    Pasekstanu = progressBar(this, "Pasekstanu", {128, 496, 409, 17});
}

void TForm1::connectHandlers() {
    connect(Otworz, &QPushButton::clicked, this, &TForm1::OtworzClick);
    connect(Haslo, &QPushButton::clicked, this, &TForm1::HasloClick);
    connect(Koduj, &QPushButton::clicked, this, &TForm1::KodujClick);
    connect(Dekoduj, &QPushButton::clicked, this, &TForm1::DekodujClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::PomocClick);
    connect(Zapisz, &QPushButton::clicked, this, &TForm1::ZapiszClick);
    connect(Zapiszjako, &QPushButton::clicked, this, &TForm1::ZapiszjakoClick);
    connect(Wczytajzp, &QPushButton::clicked, this, &TForm1::WczytajzpClick);
    connect(Wyczyscpt, &QPushButton::clicked, this, &TForm1::WyczyscptClick);
    connect(Powrot, &QPushButton::clicked, this, &TForm1::PowrotClick);
    // Only TMemo::changed updates the count. The clearSilently calls elsewhere bypass it, so those
    // callers set the count label themselves.
    connect(Dane, &TMemo::changed, this, &TForm1::DaneChange);
}

void TForm1::setUpTabOrder() {
    QWidget* const order[] = {Otworz, Koduj,     Dekoduj,   Zapisz, Zapiszjako, Dane,
                              Powrot, Wyczyscpt, Wczytajzp, Haslo,  Button1};
    // Links each widget to the next: 11 widgets give 10 setTabOrder calls, from Otworz to Button1.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

// A command that fails half-way may already have changed the pictures (Open empties the start
// picture before it reads, Encode lets an old result go before it copies): the previews show
// what the state holds before the error box does.
template <class Body> void TForm1::command(Body&& body) {
    guarded(std::forward<Body>(body), [this] { showPictures(); });
}

void TForm1::showLabels(const LabelValues& values) {
    // adjustSize lets each label grow to its new text, since labels are placed by a point only.
    const auto show = [](QLabel* label, std::string_view prefix, const QString& value) {
        label->setText(bridge::toQString(prefix) + value);
        label->adjustSize();
    };
    // For example, a 640 by 480 picture shows as the prefix followed by 640x480.
    if (values.resolution)
        show(rozdzielczosc, kResolutionPrefix,
             QString::number(values.resolution->width()) + u'x' +
                 QString::number(values.resolution->height()));
    if (values.capacity) show(Maxznakow, kMaxCharsPrefix, QString::number(*values.capacity));
    if (values.count) show(Wprowadzone, kCountPrefix, QString::number(*values.count));
}

void TForm1::showPicture(TImage* preview, const mirovant::Bitmap* picture) {
    // A null picture means the state has none yet, so the start picture stands in.
    if (picture)
        preview->showFitted(*picture);
    else
        preview->showFitted(startPicture_);
}

void TForm1::showPictures() {
    showPicture(Bitmapa1, state_.basePicture());
    showPicture(Bitmapa2, state_.resultPicture());
}

void TForm1::warn(std::string_view text) {
    showWarning(this, bridge::toQString(text));
}

void TForm1::FormCreate() {
    command([this] {
        Dane->clearSilently();
        showLabels({.capacity = state_.maxChars(), .count = state_.storedCount()});
    });
}

void TForm1::OtworzClick() {
    command([this] {
        const std::optional<QString> name = dialogs_->openPicture(this);
        if (name) openPicture(*name);
    });
}

void TForm1::openPictureFile(const QString& name) {
    command([this, &name] { openPicture(name); });
}

void TForm1::openPicture(const QString& name) {
    // whileBusy returns the body's result. The base preview is redrawn inside it, so the preview
    // changes before the labels do.
    const Opening opening = whileBusy([&] {
        const Opening o = state_.open(bridge::fileName(name));
        showPicture(Bitmapa1, state_.basePicture());
        return o;
    });
    // Cleared without a change notification, so DaneChange does not run and the count is set to 0
    // below.
    Dane->clearSilently();
    const mirovant::Bitmap& opened = state_.workBitmap();
    // The resolution is shown even when the picture proves too small.
    showLabels({.resolution = QSize(opened.width(), opened.height())});
    // A too-small picture returns here, so the capacity and count labels keep their former text.
    if (opening == Opening::TooSmall) return warn(kTooSmall);
    showLabels({.capacity = state_.maxChars(), .count = 0});
}

void TForm1::KodujClick() {
    command([this] {
        // The bar follows the state's progress reports while the encode runs.
        bridge::BarProgress progress(Pasekstanu);
        const Encoding encoding = whileBusy([&] {
            const Encoding e = state_.encode(Dane->bytes(), progress);
            // Only a successful encode redraws the result preview here.
            if (e == Encoding::Encoded) showPicture(Bitmapa2, state_.resultPicture());
            return e;
        });
        switch (encoding) {
        case Encoding::Encoded:
            return;
        case Encoding::NoText:
            return warn(kNoText);
        case Encoding::NoPicture:
            return warn(kNoPicture);
        // A text too long for the picture gives the same message as a picture that is too small.
        case Encoding::TooLong:
            return warn(kTooSmall);
        }
    });
}

void TForm1::DekodujClick() {
    command([this] {
        bridge::BarProgress progress(Pasekstanu);
        const std::optional<mirovant::Bytes> text =
            whileBusy([&] { return state_.decode(progress); });
        // With no hidden text, the bar is reset and a warning shown, and the field stays as it
        // was.
        if (!text) {
            progress.setPosition(0);
            return warn(kNoHiddenText);
        }
        whileBusy([&] {
            // The decoded bytes are handed to the field as chars, with length text->size().
            Dane->setBytes({reinterpret_cast<const char*>(text->data()), text->size()});
        });
        // Also reset after a successful decode, so the bar is empty after either path.
        progress.setPosition(0);
    });
}

void TForm1::ZapiszClick() {
    command([this] {
        switch (state_.maySave()) {
        case Saving::NoResult:
            // Having no result yet gives an information message, not a warning.
            return showMessage(bridge::toQString(kNoResult));
        case Saving::NothingEncoded:
            return warn(kNothingEncoded);
        case Saving::OtherPicture:
            return warn(kOtherPicture);
        case Saving::MaySave:
            // Over the opened file, in its own format.
            return saveResult(
                [this] { return state_.saveResult(state_.openedFile(), state_.resultFormat()); });
        }
    });
}

void TForm1::ZapiszjakoClick() {
    command([this] {
        // Every state other than MaySave gives the nothing-encoded warning, before any dialog
        // appears.
        if (state_.maySaveAs() != Saving::MaySave) return warn(kNothingEncoded);
        const std::optional<QString> name = dialogs_->savePicture(this);
        // A cancelled save dialog ends the command without a message.
        if (!name) return;
        // PNG for a name ending in .png, a 24-bit bitmap for any other.
        const std::string path = bridge::fileName(*name);
        // path is captured by reference; saveResult runs the save before this lambda returns.
        saveResult([this, &path] { return state_.saveResultAs(path); });
    });
}

template <class Save> void TForm1::saveResult(Save&& save) {
    // A false result from the save opens the error box.
    if (!whileBusy(std::forward<Save>(save))) showErrorBox(bridge::toQString(kSavedFileWrong));
}

void TForm1::DaneChange() {
    command([this] {
        showLabels({.count = Dane->length()});
        // The field's limit is recomputed from the state on every change.
        Dane->setMaxLength(state_.textLimit());
    });
}

void TForm1::WczytajzpClick() {
    command([this] {
        const std::optional<QString> name = dialogs_->openText(this);
        if (name) loadText(*name, TextOrigin::Chosen);
    });
}

void TForm1::loadTextFile(const QString& name, TextOrigin origin) {
    command([this, &name, origin] { loadText(name, origin); });
}

void TForm1::loadText(const QString& name, TextOrigin origin) {
    // Cleared first, so each early return and the too-long case leave the field empty.
    Dane->clearSilently();
    const TextFromFile file = mirovant::readTextFile(bridge::fileName(name), origin);
    // A refused file gives the reader's own warning text and skips the size check.
    if (file.outcome == TextFromFile::Refused) return warn(file.warning);
    if (file.outcome == TextFromFile::Loaded) Dane->loadBytes(file.text);
    // Outcomes that neither refuse nor load leave the field empty and still pass through this
    // check.
    if (state_.textFits(Dane->length())) return;
    warn(kTooSmall);
    Dane->clearSilently();
}

void TForm1::WyczyscptClick() {
    command([this] {
        Dane->clearSilently();
        // The state resets its stored count before the label reads it back.
        state_.textCleared();
        showLabels({.count = state_.storedCount()});
    });
}

void TForm1::HasloClick() {
    // The body needs no window member, so this is not captured.
    command([] { showPasswordDialog(); });
}

void TForm1::PomocClick() {
    command([] { showInformationWindow(); });
}

void TForm1::PowrotClick() {
    // Closing goes through command like every other handler.
    command([this] { close(); });
}
