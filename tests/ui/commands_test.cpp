// The picture commands, Encode and Decode, driven through the main window's handlers.

#include "BmpFile.h"
#include "Bridge.h"
#include "Image.h"
#include "Message.h"
#include "PictureFile.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <functional>

using namespace mirovant::texts;

namespace {
// A text with Polish letters and a line break, as Windows-1250 bytes.
const std::string kText = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\r\ndruga linia";
} // namespace

using PictureCommands = WindowTest;

TEST_F(PictureCommands, OpenShowsSizeCapacityAndZeroCount) {
    form->Dane->setBytes("old text");
    open(picture("a.bmp", 1024, 768));
    EXPECT_EQ(form->rozdzielczosc->text(), "Rozdzielczość załadowanej bitmapy: 1024x768");
    EXPECT_EQ(form->Maxznakow->text(), "Maksymalna liczba znaków możliwych do zakodowania: 294906");
    EXPECT_EQ(form->Wprowadzone->text(), "Liczba wprowadzonych znaków: 0");
    EXPECT_EQ(form->Dane->length(), 0);
    EXPECT_EQ(state.maxChars(), 294906);
    EXPECT_EQ(state.imageWidth(), 1024);
    EXPECT_EQ(state.imageHeight(), 768);
    EXPECT_EQ(state.pixelCount(), 1024 * 768);
    EXPECT_EQ(state.workBitmap().width(), 1024);
    EXPECT_EQ(form->Bitmapa1->picture().size(), QSize(310, 233));
    EXPECT_EQ(form->Bitmapa2->picture().size(), QSize(310, 233)); // still the start picture
    EXPECT_EQ(form->rozdzielczosc->width(), form->rozdzielczosc->sizeHint().width());
}

TEST_F(PictureCommands, TooSmallPictureWarnsAndKeepsTheEarlierCapacity) {
    open(picture("ok.bmp", 5, 4));
    dialogs->pictures.push_back(picture("small.bmp", 3, 6));
    expectWarning(click(form->Otworz), kTooSmall);
    EXPECT_EQ(form->rozdzielczosc->text(), "Rozdzielczość załadowanej bitmapy: 3x6");
    EXPECT_EQ(form->Maxznakow->text(), "Maksymalna liczba znaków możliwych do zakodowania: 1");
    EXPECT_EQ(state.maxChars(), 0);
    EXPECT_EQ(state.imageWidth(), 5);
    EXPECT_EQ(state.pixelCount(), 20);
    EXPECT_EQ(state.workBitmap().width(), 3);
}

TEST_F(PictureCommands, EmptyFileOpensAsAnEmptyPictureThatIsTooSmall) {
    open(picture("ok.bmp", 40, 30));
    const QString empty = dir.filePath("empty.bmp");
    writeFile(empty, {});
    dialogs->pictures.push_back(empty);
    expectWarning(click(form->Otworz), kTooSmall);
    EXPECT_EQ(form->rozdzielczosc->text(), "Rozdzielczość załadowanej bitmapy: 0x0");
    EXPECT_EQ(state.maxChars(), -6);
    EXPECT_TRUE(form->Bitmapa1->picture().isNull());
    EXPECT_EQ(state.workBitmap().width(), 0);
}

TEST_F(PictureCommands, CancelledDialogsChangeNothing) {
    const QString a = picture("a.bmp", 40, 30);
    open(a);
    form->Dane->setBytes("x");
    click(form->Koduj);
    const auto before = readFile(a);
    for (QPushButton* b : {form->Otworz, form->Zapiszjako}) EXPECT_TRUE(click(b).empty());
    EXPECT_EQ(form->rozdzielczosc->text(), "Rozdzielczość załadowanej bitmapy: 40x30");
    EXPECT_EQ(readFile(a), before);
}

TEST_F(PictureCommands, EncodeSaveAsThenOpenAndDecodeGivesTheTextBack) {
    const QString a = picture("a.bmp", 64, 48, 7);
    const auto original = readFile(a);
    open(a);
    form->Dane->setBytes(kText);
    std::vector<int> positions;
    QObject::connect(form->Pasekstanu, &QProgressBar::valueChanged,
                     [&](int v) { positions.push_back(v); });
    EXPECT_TRUE(click(form->Koduj).empty());
    EXPECT_EQ(state.storedCount(), static_cast<int>(kText.size()));
    EXPECT_EQ(form->Pasekstanu->value(), 0);
    // B = (n + 6) * 8 bits, one step every B / 100 of them, capped at 100, then back to 0.
    const int bits = (static_cast<int>(kText.size()) + 6) * 8;
    const int steps = bits / (bits / 100);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), std::min(steps, 100));
    EXPECT_EQ(positions.back(), 0);

    const QString b = dir.filePath("b.bmp");
    dialogs->saves.push_back(b);
    EXPECT_TRUE(click(form->Zapiszjako).empty());
    EXPECT_EQ(readFile(a), original);
    const auto written = readFile(b);
    ASSERT_EQ(written.size(), original.size());
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 54, original.begin()));
    EXPECT_NE(written, original);

    open(b);
    EXPECT_TRUE(click(form->Dekoduj).empty());
    EXPECT_EQ(form->Dane->bytes(), kText);
    EXPECT_EQ(form->Wprowadzone->text(),
              "Liczba wprowadzonych znaków: " + QString::number(kText.size()));
    EXPECT_EQ(form->Pasekstanu->value(), 0);
}

TEST_F(PictureCommands, SaveWritesOverTheOpenedFile) {
    const QString a = picture("a.bmp", 33, 17, 3);
    open(a);
    form->Dane->setBytes("A");
    click(form->Koduj);
    EXPECT_TRUE(click(form->Zapisz).empty());
    open(a);
    click(form->Dekoduj);
    EXPECT_EQ(form->Dane->bytes(), "A");
}

TEST_F(PictureCommands, EncodeTwiceGivesTheSameResultAndKeepsTheBasePicture) {
    const QString a = picture("a.bmp", 20, 10, 5);
    const auto original = readFile(a);
    open(a);
    form->Dane->setBytes("hello");
    click(form->Koduj);
    const QImage first = form->Bitmapa2->picture();
    click(form->Koduj);
    EXPECT_EQ(form->Bitmapa2->picture(), first);
    // The base picture was never written: Decode still finds nothing in it.
    expectWarning(click(form->Dekoduj), kNoHiddenText);
    EXPECT_EQ(form->Dane->bytes(), "hello");
    dialogs->saves.push_back(dir.filePath("r.bmp"));
    click(form->Zapiszjako);
    EXPECT_EQ(readFile(a), original);
}

// With no picture opened: Encode refuses rather than write outside a picture, Decode finds
// nothing, and neither touches the result preview.
TEST_F(PictureCommands, WithNoPictureEncodeAndDecodeRefuse) {
    const QImage result = form->Bitmapa2->picture();
    expectWarning(click(form->Koduj), kNoText);
    EXPECT_EQ(state.storedCount(), 0);
    form->Dane->setBytes("text");
    expectWarning(click(form->Koduj), kNoPicture);
    expectWarning(click(form->Dekoduj), kNoHiddenText);
    EXPECT_EQ(form->Dane->bytes(), "text");
    EXPECT_EQ(form->Bitmapa2->picture(), result);
}

TEST_F(PictureCommands, EncodeRefusesATextLongerThanThePictureHolds) {
    open(picture("tiny.bmp", 5, 4)); // holds one character
    form->Dane->setBytes("ab");
    expectWarning(click(form->Koduj), kTooSmall);
    form->Dane->setBytes("a");
    EXPECT_TRUE(click(form->Koduj).empty());
}

TEST_F(PictureCommands, EncodeRefusesAPictureThatOpenRefused) {
    open(picture("a.bmp", 64, 48));
    dialogs->pictures.push_back(picture("small.bmp", 3, 6));
    click(form->Otworz);
    form->Dane->setBytes("a");
    expectWarning(click(form->Koduj), kTooSmall);
    // Decode then takes the size of the refused picture, which has no room for a header.
    expectWarning(click(form->Dekoduj), kNoHiddenText);
    EXPECT_EQ(state.imageWidth(), 3);
}

TEST_F(PictureCommands, SaveWithNothingToSaveWritesNothingAndSaysSo) {
    // No picture accepted: the simple message, centred on the screen with the program's title.
    auto boxes = click(form->Zapisz);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Brenmoria - Vantorell #2");
    EXPECT_EQ(boxes[0].text, shown(kNoResult));
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes[0].buttons, 1);
    EXPECT_FALSE(boxes[0].hasParent);

    const QString a = picture("a.bmp", 16, 16);
    const auto original = readFile(a);
    open(a);
    expectWarning(click(form->Zapisz), kNothingEncoded);
    EXPECT_EQ(readFile(a), original);
    const QString b = dir.filePath("b.bmp");
    dialogs->saves.push_back(b);
    expectWarning(click(form->Zapiszjako), kNothingEncoded);
    EXPECT_FALSE(QFile::exists(b));
}

TEST_F(PictureCommands, SaveNeverWritesAResultOfAnotherPictureOverTheOpenedFile) {
    open(picture("a.bmp", 16, 16, 1));
    form->Dane->setBytes("x");
    click(form->Koduj);
    const QString b = picture("b.bmp", 16, 16, 2);
    const auto original = readFile(b);
    open(b);
    expectWarning(click(form->Zapisz), kOtherPicture);
    EXPECT_EQ(readFile(b), original);
    // An Open that fails after the dialog leaves the old name behind no more than a new one.
    // Nor does an Encode after it, which works on the picture still shown.
    const QString missing = dir.filePath("missing.bmp");
    dialogs->pictures.push_back(missing);
    click(form->Otworz);
    expectWarning(click(form->Zapisz), kOtherPicture);
    form->Dane->setBytes("y");
    click(form->Koduj);
    expectWarning(click(form->Zapisz), kOtherPicture);
    EXPECT_FALSE(QFile::exists(missing));
    // Save as still writes it where the user says.
    dialogs->saves.push_back(dir.filePath("c.bmp"));
    EXPECT_TRUE(click(form->Zapiszjako).empty());
}

TEST_F(PictureCommands, ErrorsEscapingACommandShowTheErrorBoxAndTheWindowGoesOn) {
    const QString junk = dir.filePath("junk.bmp");
    std::vector<std::uint8_t> zip(200, 0);
    zip[0] = 'P';
    zip[1] = 'K';
    writeFile(junk, zip);
    dialogs->pictures.push_back(junk);
    auto boxes = click(form->Otworz);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Brenmoria - Vantorell #2");
    EXPECT_EQ(boxes[0].text, "Bitmap image is not valid.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].buttons, 1);
    // Loading replaced the start picture by an empty one before it failed.
    EXPECT_TRUE(form->Bitmapa1->picture().isNull());

    open(picture("a.bmp", 10, 10));
    form->Dane->setBytes("t");
    click(form->Koduj);
    const QString nowhere = dir.filePath("no/such/folder/x.bmp");
    dialogs->saves.push_back(nowhere);
    boxes = click(form->Zapiszjako);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot create file " + nowhere + ".");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
}

TEST(SavedFileCheck, FindsTheTextOnlyInAnIntactFile) {
    QTemporaryDir dir;
    mirovant::Bitmap bitmap(9, 7);
    std::fill(bitmap.data(), bitmap.data() + bitmap.dataSize(), 0x5A);
    mirovant::NullProgress quiet;
    ASSERT_TRUE(mirovant::embedMessage(bridge::asBytes("hi"), bitmap.pixels(), quiet));
    const QString name = dir.filePath("s.bmp");
    mirovant::writeBitmapFile(bridge::fileName(name), bitmap);
    EXPECT_TRUE(mirovant::fileCarriesText(bridge::fileName(name), bitmap, bridge::asBytes("hi")));
    EXPECT_FALSE(mirovant::fileCarriesText(bridge::fileName(name), bitmap, bridge::asBytes("ho")));
    auto bytes = readFile(name);
    bytes[54 + 6 * bitmap.stride() + 3 * 3] ^= 1; // the blue bit of the top row's fourth pixel
    writeFile(name, bytes);
    EXPECT_FALSE(mirovant::fileCarriesText(bridge::fileName(name), bitmap, bridge::asBytes("hi")));
    bytes.pop_back();
    writeFile(name, bytes);
    EXPECT_FALSE(mirovant::fileCarriesText(bridge::fileName(name), bitmap, bridge::asBytes("hi")));
}

namespace {
// Counts the paints of one widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
} // namespace

// The commands hold the event loop, so the bar must paint itself at each step to be seen moving.
TEST_F(PictureCommands, ProgressBarPaintsAtEachStepWhileEncodingAndDecoding) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QString a = picture("a.bmp", 64, 48);
    open(a);
    form->Dane->setBytes(std::string(100, 'x')); // 848 bits: a step every 8, 106 steps
    PaintCounter counter;
    form->Pasekstanu->installEventFilter(&counter);
    form->KodujClick();
    EXPECT_GE(counter.paints, 100);
    EXPECT_EQ(form->Pasekstanu->value(), 0);

    dialogs->saves.push_back(dir.filePath("b.bmp"));
    click(form->Zapiszjako);
    open(dir.filePath("b.bmp"));
    counter.paints = 0;
    form->DekodujClick();
    EXPECT_GE(counter.paints, 200); // the pixels, then the message's bits
    EXPECT_EQ(form->Dane->length(), 100);
    EXPECT_EQ(form->Pasekstanu->value(), 0);
}

// The window hands its text buttons to the text commands with its own state and dialogs.
TEST_F(PictureCommands, TextButtonsWorkOnTheWindowsState) {
    const QString textFile = dir.filePath("t.txt");
    writeFile(textFile, {'a', 'b', '\n', 'c'});
    dialogs->texts.push_back(textFile);
    expectWarning(click(form->Wczytajzp), kTooSmall); // no picture: state.maxChars() is 0

    open(picture("a.bmp", 40, 30));
    dialogs->texts.push_back(textFile);
    EXPECT_TRUE(click(form->Wczytajzp).empty());
    EXPECT_EQ(form->Dane->bytes(), "ab\r\nc");
    EXPECT_EQ(form->Wprowadzone->text(), "Liczba wprowadzonych znaków: 5");
    EXPECT_EQ(form->Dane->maxLength(), state.maxChars());

    click(form->Koduj);
    EXPECT_EQ(state.storedCount(), 5);
    click(form->Wyczyscpt);
    EXPECT_EQ(state.storedCount(), 0);
    EXPECT_EQ(form->Dane->length(), 0);
    EXPECT_EQ(form->Wprowadzone->text(), "Liczba wprowadzonych znaków: 0");
}

// No error leaves a handler: each file command that fails shows the error box from inside its
// handler (called directly here, so an escaping exception would end the test), and the window
// handles the next event.
TEST_F(PictureCommands, FileCommandsThatFailShowTheErrorBoxInsideTheHandler) {
    const QString folder = dir.filePath("gone");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString opened = folder + "/a.bmp";
    writeFile(opened, mirovant::test::makeBmp24({.width = 8, .height = 8}));
    open(opened);
    form->Dane->setBytes("t");
    ASSERT_TRUE(click(form->Koduj).empty());
    ASSERT_TRUE(QDir(folder).removeRecursively()); // Save now has nowhere to write

    const QString missing = dir.filePath("brak");
    const QString nowhere = dir.filePath("no/such/folder/x.bmp");
    const struct {
        const char* command;
        std::function<void()> run;
        QString message;
    } cases[] = {
        {"Zapisz", [&] { form->ZapiszClick(); }, "Cannot create file " + opened + "."},
        {"Zapiszjako",
         [&] {
             dialogs->saves.push_back(nowhere);
             form->ZapiszjakoClick();
         },
         "Cannot create file " + nowhere + "."},
        {"Otworz",
         [&] {
             dialogs->pictures.push_back(missing + ".bmp");
             form->OtworzClick();
         },
         "Cannot open file " + missing + ".bmp."},
        {"Wczytajzp",
         [&] {
             dialogs->texts.push_back(missing + ".txt");
             form->WczytajzpClick();
         },
         "Cannot open file " + missing + ".txt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<SeenBox> boxes;
        {
            ModalWatcher watcher;
            ASSERT_NO_THROW(c.run());
            boxes = watcher.seen();
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, shown(kProgramTitle));
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        // The next event: a click that empties the field and shows the count.
        form->Dane->setBytes("abc");
        EXPECT_TRUE(click(form->Wyczyscpt).empty());
        EXPECT_EQ(form->Wprowadzone->text(), shown(kCountPrefix) + u'0');
        EXPECT_EQ(form->Dane->length(), 0);
    }
}
