#include "Unit1.h"

#include "Application.h"
#include "BmpFile.h"
#include "Bridge.h"
#include "BusyCursor.h"
#include "FileDialogs.h"
#include "FileDrops.h"
#include "Image.h"
#include "Memo.h"
#include "Message.h"
#include "Placement.h"
#include "TextCommands.h"
#include "Unit2.h"
#include "Unit4.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstring>

int MaxChars = 0;
int StoredCount = 0;
int ImageWidth = 0;
int ImageHeight = 0;
std::int64_t PixelCount = 0;
std::shared_ptr<mirovant::Bitmap> WorkBitmap = std::make_shared<mirovant::Bitmap>();

TForm1* Form1 = nullptr;

// The built-in pictures live in this static library; Qt registers them only when asked.
static void loadBuiltInPictures() {
    Q_INIT_RESOURCE(mirovant);
}

namespace {

constexpr QSize kClientSize{666, 521};
const QString kStartPicture = QStringLiteral(":/mirovant/start.jpg");
const QString kBanner = QStringLiteral(":/mirovant/banner.jpg");
const QString kIcon = QStringLiteral(":/mirovant/icon.png");

// The window's fonts are Windows fonts; on a machine without them take the closest ones.
// DejaVu Sans comes from the same drawings as Verdana and keeps its widths.
void substituteFonts() {
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

// A font given as a Windows font height: a negative height is the character height in pixels.
QFont windowsFont(const QString& family, int height) {
    QFont font(family);
    font.setPixelSize(-height);
    return font;
}

// Labels size themselves to their text.
void setCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

QFrame* bevel(QWidget* parent, QRect geometry, QFrame::Shape shape) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(geometry);
    return frame;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QPoint position) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(position);
    setCaption(l, caption);
    return l;
}

TImage* image(QWidget* parent, const char* name, QRect geometry) {
    auto* i = new TImage(parent);
    i->setObjectName(QString::fromLatin1(name));
    i->setGeometry(geometry);
    return i;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(geometry);
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

// The platform's simple message dialog: caption the application title, OK, no icon, centred on
// the screen (a dialog without a parent is placed there).
void showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(std::make_unique<QtFileDialogs>()) {
    loadBuiltInPictures();
    substituteFonts();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Brenmoria - Vantorell #2"));
    setWindowIcon(QIcon(kIcon));
    setFixedSize(kClientSize);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    setFont(windowsFont(QStringLiteral("MS Sans Serif"), -11));

    createControls();
    setTabOrder();
    connect(Dane, &TMemo::changed, this, &TForm1::DaneChange);
    centreFrame(this, CentreOn::WorkArea);
    new FileDrops(
        this, Dane, [this](const QString& name) { openPictureFile(name); },
        [this](const QString& name) { loadTextFile(name); });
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

    const QImage start(kStartPicture);
    Podglad1 =
        groupBox(this, "Podglad1", QStringLiteral("Podgląd bazowej bitmapy"), {0, 80, 329, 257});
    Bitmapa1 = image(Podglad1, "Bitmapa1", {8, 16, 313, 233});
    Bitmapa1->showFitted(start);
    Podglad2 = groupBox(this, "Podglad2", QStringLiteral("Podgląd wynikowej bitmapy"),
                        {336, 80, 329, 257});
    Bitmapa2 = image(Podglad2, "Bitmapa2", {8, 16, 313, 233});
    Bitmapa2->setPicture(Bitmapa1->picture());

    Bevel2 = bevel(this, {8, 344, 113, 57}, QFrame::Panel);
    Bevel6 = bevel(this, {8, 408, 113, 57}, QFrame::Panel);
    Bevel4 = bevel(this, {8, 472, 113, 41}, QFrame::Panel);
    Bevel5 = bevel(this, {544, 344, 113, 57}, QFrame::Panel);
    Bevel3 = bevel(this, {544, 408, 113, 57}, QFrame::Panel);
    Bevel7 = bevel(this, {544, 472, 113, 41}, QFrame::Panel);

    Otworz = button(this, "Otworz", QStringLiteral("Otwórz"), {16, 352, 97, 17});
    Haslo = button(this, "Haslo", QStringLiteral("Ustaw hasło"), {16, 376, 97, 17});
    Koduj = button(this, "Koduj", QStringLiteral("Koduj"), {16, 416, 97, 17});
    Dekoduj = button(this, "Dekoduj", QStringLiteral("Dekoduj"), {16, 440, 97, 17});
    Button1 = button(this, "Button1", QStringLiteral("Informacje"), {16, 480, 97, 25});
    Zapisz = button(this, "Zapisz", QStringLiteral("Zapisz"), {552, 352, 97, 17});
    Zapiszjako = button(this, "Zapiszjako", QStringLiteral("Zapisz jako..."), {552, 376, 97, 17});
    Wczytajzp = button(this, "Wczytajzp", QStringLiteral("Tekst z pliku..."), {552, 416, 97, 17});
    Wyczyscpt = button(this, "Wyczyscpt", QStringLiteral("Wyczyść pole"), {552, 440, 97, 17});
    Powrot = button(this, "Powrot", QStringLiteral("Koniec"), {552, 480, 97, 25});

    rozdzielczosc = label(this, "rozdzielczosc", ResolutionPrefix, {128, 344});
    Maxznakow = label(this, "Maxznakow", MaxCharsPrefix, {128, 360});
    Wprowadzone = label(this, "Wprowadzone", CountPrefix, {128, 376});
    Label3 = label(this, "Label3", QStringLiteral("Mirovant - BMP 24-bit encoder"), {376, 376});

    const QFont small = windowsFont(QStringLiteral("Verdana"), -9);
    for (QWidget* w : std::initializer_list<QWidget*>{
             Podglad1, Podglad2, Otworz, Haslo, Koduj, Dekoduj, Button1, Zapisz, Zapiszjako,
             Wczytajzp, Wyczyscpt, Powrot, rozdzielczosc, Maxznakow, Wprowadzone, Label3})
        w->setFont(small);
    for (QLabel* l : {rozdzielczosc, Maxznakow, Wprowadzone, Label3}) l->adjustSize();

    Dane = new TMemo(this);
    Dane->setObjectName(QStringLiteral("Dane"));
    Dane->setGeometry(128, 392, 409, 97);
    Dane->setFont(windowsFont(QStringLiteral("Verdana"), -11));
    QPalette ink = Dane->palette();
    ink.setColor(QPalette::Base, Qt::black);
    ink.setColor(QPalette::Text, Qt::white);
    Dane->setPalette(ink);
    Dane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Dane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Dane->setLineWrapMode(QPlainTextEdit::NoWrap);
    Dane->setTabChangesFocus(true);

    Pasekstanu = new QProgressBar(this);
    Pasekstanu->setObjectName(QStringLiteral("Pasekstanu"));
    Pasekstanu->setGeometry(128, 496, 409, 17);
    Pasekstanu->setRange(0, 100);
    Pasekstanu->setValue(0);
    Pasekstanu->setTextVisible(false);
    Pasekstanu->setFocusPolicy(Qt::NoFocus);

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
}

void TForm1::setTabOrder() {
    const QWidget* order[] = {Otworz, Koduj,     Dekoduj,   Zapisz, Zapiszjako, Dane,
                              Powrot, Wyczyscpt, Wczytajzp, Haslo,  Button1};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

void TForm1::warn(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, messages::Warning, text, QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TForm1::FormCreate() {
    Dane->clearSilently();
    setCaption(Wprowadzone, CountPrefix + QString::number(StoredCount));
    setCaption(Maxznakow, MaxCharsPrefix + QString::number(MaxChars));
}

void TForm1::OtworzClick() {
    const std::optional<QString> name = dialogs_->openPicture(this);
    if (!name) return;
    openPictureFile(*name);
}

void TForm1::openPictureFile(const QString& name) {
    openedFile_ = name;
    if (!base_) {
        // Loading first turns the start picture into an empty bitmap, so a failed load leaves
        // the preview empty; a picture opened earlier stays until the new one is read.
        base_ = std::make_shared<mirovant::Bitmap>();
        Bitmapa1->setPicture({});
    }
    {
        const BusyCursor busy;
        auto loaded =
            std::make_shared<mirovant::Bitmap>(mirovant::readBitmapFile(bridge::fileName(name)));
        base_ = loaded;
        baseSource_ = name;
        Bitmapa1->showFitted(*base_);
        WorkBitmap = std::move(loaded);
    }

    const int w = WorkBitmap->width();
    const int h = WorkBitmap->height();
    Dane->clearSilently();
    setCaption(rozdzielczosc, ResolutionPrefix + QString::number(w) + u'x' + QString::number(h));
    MaxChars =
        static_cast<int>(std::clamp<std::int64_t>(mirovant::maxChars(w, h), INT_MIN, INT_MAX));
    if (MaxChars <= 0) {
        warn(messages::TooSmall);
        return;
    }
    setCaption(Maxznakow, MaxCharsPrefix + QString::number(MaxChars));
    setCaption(Wprowadzone, CountPrefix + u'0');
    ImageWidth = w;
    ImageHeight = h;
    PixelCount = std::int64_t{w} * h;
}

void TForm1::KodujClick() {
    const std::string text = Dane->bytes();
    const auto n = static_cast<std::int64_t>(text.size());
    StoredCount = static_cast<int>(std::min<std::int64_t>(n, INT_MAX));
    if (n == 0) {
        warn(messages::NoText);
        return;
    }
    // The walk runs over ImageWidth x ImageHeight of the base picture: refuse rather than lay
    // bits outside it when no picture was accepted, when the base picture is one Open refused,
    // or when the text is longer than the picture holds.
    if (!base_ || PixelCount == 0) {
        warn(messages::NoPicture);
        return;
    }
    if (base_->width() != ImageWidth || base_->height() != ImageHeight ||
        n > mirovant::maxChars(ImageWidth, ImageHeight)) {
        warn(messages::TooSmall);
        return;
    }
    const BusyCursor busy;
    // One copy of the base picture; an earlier result of the same size is reused in place.
    if (result_ && result_->width() == base_->width() && result_->height() == base_->height()) {
        std::memcpy(result_->data(), base_->data(), base_->dataSize());
        result_->resolution = base_->resolution;
    } else {
        // The old result goes first so that two pictures' worth of memory is the most held;
        // if the copy cannot be had, the result preview must not show a picture no longer kept.
        result_.reset();
        try {
            result_ = std::make_unique<mirovant::Bitmap>(*base_);
        } catch (...) {
            Bitmapa2->setPicture({});
            throw;
        }
    }
    bridge::BarProgress progress(Pasekstanu);
    mirovant::embedMessage(bridge::asBytes(text), result_->pixels(), progress);
    progress.setPosition(0);
    resultSource_ = baseSource_;
    resultText_ = text;
    Bitmapa2->showFitted(*result_);
}

void TForm1::DekodujClick() {
    ImageWidth = WorkBitmap->width();
    ImageHeight = WorkBitmap->height();
    bridge::BarProgress progress(Pasekstanu);
    progress.setPosition(0);
    std::optional<mirovant::Bytes> text;
    if (base_ && !base_->empty()) {
        const BusyCursor busy;
        text = mirovant::extractMessage(base_->pixels(), progress);
    }
    if (!text) {
        progress.setPosition(0);
        warn(messages::NoHiddenText);
        return;
    }
    const BusyCursor busy;
    Dane->setBytes(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    progress.setPosition(0);
}

void TForm1::ZapiszClick() {
    if (PixelCount == 0) {
        showMessage(messages::NoResult);
        return;
    }
    if (!result_) {
        warn(messages::NothingEncoded);
        return;
    }
    if (resultSource_ != openedFile_) {
        warn(messages::OtherPicture);
        return;
    }
    saveResult(openedFile_);
}

void TForm1::ZapiszjakoClick() {
    if (!result_) {
        warn(messages::NothingEncoded);
        return;
    }
    const std::optional<QString> name = dialogs_->savePicture(this);
    if (!name) return;
    saveResult(*name);
}

void TForm1::saveResult(const QString& name) {
    const BusyCursor busy;
    mirovant::writeBitmapFile(bridge::fileName(name), *result_);
    // Read the file back: a save that lost the text must not pass for a good one.
    if (!bridge::fileCarriesText(name, *result_, resultText_))
        throw AppError(messages::SavedFileWrong);
}

void TForm1::DaneChange() {
    TextCommands::DaneChange(*Dane, *Wprowadzone, MaxChars, StoredCount);
    Wprowadzone->adjustSize();
}

void TForm1::WczytajzpClick() {
    TextCommands::WczytajzpClick(*Dane, MaxChars,
                                 [this] { return dialogs_->openText(this).value_or(QString()); });
}

void TForm1::loadTextFile(const QString& name) {
    TextCommands::WczytajzpClick(*Dane, MaxChars, [&name] { return name; });
}

void TForm1::WyczyscptClick() {
    TextCommands::WyczyscptClick(*Dane, *Wprowadzone, StoredCount);
    Wprowadzone->adjustSize();
}

void TForm1::HasloClick() {
    showPasswordDialog();
}

void TForm1::PomocClick() {
    showInformationWindow();
}

void TForm1::PowrotClick() {
    close();
}
