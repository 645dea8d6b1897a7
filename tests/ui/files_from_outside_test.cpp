// Pictures and texts that come from outside the dialogs (the command line, a file manager's
// drop) go through the same steps as Open and "Tekst z pliku...": the window ends up the same,
// with the same messages. And the busy cursor shows while a command works, never over a message.

#include "Image.h"
#include "Program.h"
#include "WindowFixture.h"
#include "support/PngPictures.h"

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QUrl>

#include <sys/stat.h>

namespace {

// What a person can see of the window after a command, and the messages shown meanwhile.
struct Seen {
    QString resolution, capacity, count;
    std::string text;
    int maxChars, imageWidth, imageHeight;
    std::int64_t pixelCount;
    QImage preview;
    std::vector<std::tuple<QString, QString, int>> boxes; // caption, text, icon

    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.resolution.toStdString() << " | " << s.capacity.toStdString() << " | "
        << s.count.toStdString() << " | " << s.boxes.size() << " boxes";
    for (const auto& [caption, text, icon] : s.boxes)
        *os << " [" << caption.toStdString() << ": " << text.toStdString() << "]";
}

void dropOn(QWidget* target, const QString& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_EQ(drop.dropAction(), Qt::CopyAction);
}

class FromOutside : public WindowTest {
protected:
    // A fresh window and working state, then one way of giving it a file.
    Seen after(const std::function<void()>& how) {
        form.reset();
        state = WorkingState();
        SetUp();
        ModalWatcher watcher;
        how();
        QCoreApplication::processEvents();
        Seen s{form->rozdzielczosc->text(),
               form->Maxznakow->text(),
               form->Wprowadzone->text(),
               form->Dane->bytes(),
               state.maxChars(),
               state.imageWidth(),
               state.imageHeight(),
               state.pixelCount(),
               form->Bitmapa1->picture(),
               {}};
        for (const SeenBox& b : watcher.seen()) s.boxes.emplace_back(b.title, b.text, b.icon);
        return s;
    }
};

} // namespace

TEST(CommandLine, FirstArgumentThatIsNoOptionNamesThePicture) {
    const QString here = QDir::currentPath();
    struct Case {
        const char* name;
        QStringList arguments;
        QString picture;
    };
    const Case cases[] = {
        {"none", {"mirovant"}, {}},
        {"relative", {"mirovant", "zdjęcie.bmp"}, here + "/zdjęcie.bmp"},
        {"absolute", {"mirovant", "/tmp/a b.bmp"}, "/tmp/a b.bmp"},
        {"first of two", {"mirovant", "/tmp/a.bmp", "/tmp/b.bmp"}, "/tmp/a.bmp"},
        {"options passed over", {"mirovant", "-x", "--y", "/tmp/a.bmp"}, "/tmp/a.bmp"},
        {"after --", {"mirovant", "--", "-a.bmp"}, here + "/-a.bmp"},
        {"file address", {"mirovant", "file:///tmp/z%C5%82y%20plik.bmp"}, "/tmp/zły plik.bmp"},
        {"empty", {"mirovant", ""}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureFromArguments(c.arguments), c.picture) << c.name;
}

TEST_F(FromOutside, PictureIsOpenedAsOpenOpensAChosenFile) {
    const QString good = picture("dobry.bmp", 40, 30);
    const QString small = picture("maly.bmp", 3, 6);
    const QString broken = dir.filePath("zepsuty.bmp");
    writeFile(broken, {'B', 'M', 1, 2, 3});
    const QString missing = dir.filePath("brak.bmp");
    const QString png = dir.filePath("zrzut.PNG");
    writeFile(png, mirovant::test::makePng({"RGBA", 6, 8}, 40, 30, 2));
    const QString brokenPng = dir.filePath("zepsuty.png");
    writeFile(brokenPng, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    const QString pipe = dir.filePath("potok.bmp"); // no writer ever comes
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    for (const QString& file : {good, small, broken, missing, png, brokenPng, pipe}) {
        const Seen byOpen = after([&] {
            dialogs->pictures.push_back(file);
            QMetaObject::invokeMethod(form->Otworz, &QAbstractButton::click, Qt::QueuedConnection);
        });
        const Seen byCommandLine = after([&] {
            openFromCommandLine(*form, {QStringLiteral("mirovant"), file});
        });
        const Seen byDropOnWindow = after([&] { dropOn(form.get(), file); });
        const Seen byDropOnText = after([&] { dropOn(form->Dane->viewport(), file); });
        EXPECT_EQ(byCommandLine, byOpen) << file.toStdString();
        EXPECT_EQ(byDropOnWindow, byOpen) << file.toStdString();
        EXPECT_EQ(byDropOnText, byOpen) << file.toStdString();
    }
    // The cases differ among themselves: each of them was really opened.
    EXPECT_EQ(after([&] { dropOn(form.get(), good); }).resolution,
              shown(mirovant::texts::kResolutionPrefix) + QStringLiteral("40x30"));
    EXPECT_EQ(after([&] { dropOn(form.get(), missing); }).boxes.size(), 1u);
    const Seen pngOpened = after([&] { dropOn(form.get(), png); });
    EXPECT_EQ(pngOpened.capacity, shown(mirovant::texts::kMaxCharsPrefix) + QStringLiteral("444"));
    EXPECT_TRUE(pngOpened.boxes.empty());
    ASSERT_EQ(after([&] { dropOn(form.get(), brokenPng); }).boxes.size(), 1u);
}

// A file with zero bytes (a picture of another format, a program) dropped on the text field is
// refused with a warning; chosen with the button it is read as the field reads any file.
TEST_F(FromOutside, FileThatIsNoTextDroppedOnTheFieldIsRefused) {
    const QString jpeg = dir.filePath("zdjecie.jpg");
    writeFile(jpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00});
    const QString pictureFile = picture("obraz.bmp", 40, 30);
    const Seen dropped = after([&] {
        open(pictureFile);
        dropOn(form->Dane->viewport(), jpeg);
    });
    ASSERT_EQ(dropped.boxes.size(), 1u);
    EXPECT_EQ(std::get<0>(dropped.boxes[0]), shown(mirovant::texts::kWarning));
    EXPECT_EQ(std::get<1>(dropped.boxes[0]), shown(mirovant::texts::kNotText));
    EXPECT_EQ(dropped.text, "");
    const Seen chosen = after([&] {
        open(pictureFile);
        dialogs->texts.push_back(jpeg);
        QMetaObject::invokeMethod(form->Wczytajzp, &QAbstractButton::click, Qt::QueuedConnection);
    });
    EXPECT_TRUE(chosen.boxes.empty());
    EXPECT_EQ(chosen.text, "\xFF\xD8\xFF\xE0");
}

// A pipe or a device dropped on the text field or chosen in Tekst z pliku's dialog is refused
// at once, before it is read: a pipe would hold the window until some program wrote to it,
// /dev/zero until memory ran out.
TEST_F(FromOutside, AnythingButARegularFileForTheFieldIsRefusedAtOnce) {
    const QString pipe = dir.filePath("potok.txt");
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString pictureFile = picture("obraz.bmp", 40, 30);
    for (const QString& file : {pipe, QStringLiteral("/dev/zero")}) {
        const Seen dropped = after([&] {
            open(pictureFile);
            dropOn(form->Dane->viewport(), file);
        });
        const Seen chosen = after([&] {
            open(pictureFile);
            dialogs->texts.push_back(file);
            QMetaObject::invokeMethod(form->Wczytajzp, &QAbstractButton::click,
                                      Qt::QueuedConnection);
        });
        for (const Seen& seen : {dropped, chosen}) {
            ASSERT_EQ(seen.boxes.size(), 1u) << file.toStdString();
            EXPECT_EQ(std::get<0>(seen.boxes[0]), shown(mirovant::texts::kWarning));
            EXPECT_EQ(std::get<1>(seen.boxes[0]), shown(mirovant::texts::kNotText));
            EXPECT_EQ(seen.text, "");
        }
    }
}

TEST_F(FromOutside, TextDroppedOnTheFieldIsLoadedAsTekstZPliku) {
    const QString good = dir.filePath("list.txt");
    writeFile(good, {'D', 0xD3, 0xA3, '\n'});
    const QString tooLong = dir.filePath("dlugi.txt");
    writeFile(tooLong, std::vector<std::uint8_t>(2000, 'x'));
    const QString missing = dir.filePath("brak.txt");
    const QString pictureFile = picture("obraz.bmp", 40, 30); // capacity 444
    for (const QString& file : {good, tooLong, missing}) {
        const auto prepare = [&] {
            open(pictureFile);
            form->Dane->setBytes("stary tekst");
        };
        const Seen byButton = after([&] {
            prepare();
            dialogs->texts.push_back(file);
            QMetaObject::invokeMethod(form->Wczytajzp, &QAbstractButton::click,
                                      Qt::QueuedConnection);
        });
        const Seen byDrop = after([&] {
            prepare();
            dropOn(form->Dane->viewport(), file);
        });
        EXPECT_EQ(byDrop, byButton) << file.toStdString();
    }
    EXPECT_EQ(after([&] {
                  open(pictureFile);
                  dropOn(form->Dane->viewport(), good);
              }).text,
              "D\xD3\xA3\r\n");
}

TEST_F(FromOutside, BusyCursorWhileWorkingNeverOverAMessage) {
    std::vector<bool> busyAtSteps;
    QObject::connect(form->Pasekstanu, &QProgressBar::valueChanged, [&](int value) {
        if (value > 0) busyAtSteps.push_back(QGuiApplication::overrideCursor() != nullptr);
    });
    open(picture("a.bmp", 64, 48));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    form->Dane->setBytes(std::string(1000, 'x')); // enough bits for the bar to step
    EXPECT_TRUE(click(form->Koduj).empty());
    ASSERT_FALSE(busyAtSteps.empty());
    EXPECT_EQ(std::count(busyAtSteps.begin(), busyAtSteps.end(), false), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Messages after work: no text found by Decode, a file that cannot be written or read, a
    // warning before any work. The normal cursor over each, and after.
    const QString broken = dir.filePath("zepsuty.bmp");
    writeFile(broken, {'B', 'M'});
    dialogs->pictures.push_back(broken);
    dialogs->saves.push_back(dir.path()); // a folder: cannot be written
    std::vector<bool> busyAtMessage;
    ModalWatcher watcher;
    for (int i = 0; i < 4; ++i)
        watcher.onNext([&](QWidget*) {
            busyAtMessage.push_back(QGuiApplication::overrideCursor() != nullptr);
            return false;
        });
    for (QPushButton* b : {form->Dekoduj, form->Zapiszjako, form->Otworz, form->Koduj}) {
        if (b == form->Koduj) form->Dane->clearSilently();
        QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(watcher.seen().size(), 4u);
    EXPECT_EQ(watcher.seen()[0].text, shown(mirovant::texts::kNoHiddenText));
    EXPECT_EQ(busyAtMessage, std::vector<bool>(4, false));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
