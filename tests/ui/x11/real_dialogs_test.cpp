// The whole road of a text through the real file dialogs, on an X server of the test's own:
// open a picture, type a text, Encode, Save as, open the result, Decode, read the text.
// Exits with 77 (skipped) when Xvfb is not installed.

#include "Application.h"
#include "Bridge.h"
#include "Memo.h"
#include "Texts.h"
#include "Unit1.h"
#include "support/Bmp24.h"
#include "support/PngPictures.h"
#include "support/TempDir.h"
#include "support/qt/FileDialogAnswers.h"
#include "support/qt/ModalWatcher.h"
#include "support/qt/Typing.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirovant::test;

namespace {

// A private Xvfb that picks a free display number itself and reports it on a pipe.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Types a file name into a file dialog and accepts it with Enter. With previews given, first
// types the bare name (the preview follows the selection that typing makes), then clicks the
// picture in the list, and records the picture's size shown after each. Every step waits for
// the dialog to list an existing file first: typing selects only what the list already holds.
// With filters given, records the dialog's filters and the one chosen at the start, then
// chooses the filter `choose` (when not empty).
struct Filters {
    QStringList all;
    QString atStart;
    QString choose;
};

ModalWatcher::Handler answer(const char* dialogName, QString path, QString* title = nullptr,
                             QString* typedPreview = nullptr, QString* previewText = nullptr,
                             Filters* filters = nullptr) {
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog || dialog->objectName() != QLatin1String(dialogName)) return false;
        if (title) *title = dialog->windowTitle();
        if (filters) {
            filters->all = dialog->nameFilters();
            filters->atStart = dialog->selectedNameFilter();
            if (!filters->choose.isEmpty()) dialog->selectNameFilter(filters->choose);
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (!edit || !list) return false;
        dialog->setDirectory(QFileInfo(path).absolutePath());
        // A new name (Save as) is never listed; a full name typed is taken as it stands.
        const bool listed = !QFileInfo::exists(path) || waitUntilListed(dialog, path);
        EXPECT_TRUE(listed) << "the dialog never listed " << path.toStdString();
        auto* size = dialog->findChild<QLabel*>(QStringLiteral("PictureSize"));
        if (typedPreview && size && listed) {
            QTest::keyClicks(edit, QFileInfo(path).fileName());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !size->text().isEmpty(); }, kListingLimitMs));
            *typedPreview = size->text();
            edit->clear();
            size->clear();
        }
        if (previewText && size && listed) {
            // Click the picture in the list as a user would.
            auto* model = qobject_cast<QFileSystemModel*>(list->model());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(model->index(path)).center());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !size->text().isEmpty(); }, kListingLimitMs));
            *previewText = size->text();
        }
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    };
}

} // namespace

TEST(RealDialogs, OpenTypeEncodeSaveAsOpenDecode) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("obraz.bmp");
    const QString result = dir.filePath("wynik.bmp");
    writeBmp24(picture.toStdString(), {.width = 64, .height = 48, .seed = 11});

    WorkingState state;
    TForm1 form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    ModalWatcher watcher;
    QString title, typed, preview;
    watcher.onNext(answer("OpenPictureDialog1", picture, &title, &typed, &preview));
    QTest::mouseClick(form.Otworz, Qt::LeftButton);
    EXPECT_EQ(title, "Otwórz bitmapę");
    EXPECT_EQ(typed, "(64x48)");
    EXPECT_EQ(preview, "(64x48)");
    EXPECT_EQ(form.rozdzielczosc->text(), "Rozdzielczość załadowanej bitmapy: 64x48");

    const QString text = QStringLiteral("Zażółć gęślą jaźń\nZAŻÓŁĆ");
    form.Dane->setFocus();
    typeText(form.Dane, text);
    EXPECT_EQ(form.Dane->toPlainText(), text);
    QTest::mouseClick(form.Koduj, Qt::LeftButton);

    watcher.onNext(answer("SaveDialog1", result, &title));
    QTest::mouseClick(form.Zapiszjako, Qt::LeftButton);
    EXPECT_EQ(title, "Zapisz bitmapę");
    ASSERT_TRUE(QFileInfo::exists(result));

    form.Dane->clearSilently();
    watcher.onNext(answer("OpenPictureDialog1", result));
    QTest::mouseClick(form.Otworz, Qt::LeftButton);
    QTest::mouseClick(form.Dekoduj, Qt::LeftButton);
    EXPECT_EQ(form.Dane->toPlainText(), text);
    EXPECT_TRUE(watcher.seen().empty()) << watcher.seen().front().text.toStdString();
}

TEST(RealDialogs, OpenTakesPngUnderItsOwnFilterBitmapsFirst) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("zrzut.png");
    mirovant::test::writeFile(picture.toStdString(),
                              mirovant::test::makePng({"RGBA", 6, 8}, 40, 30, 3));
    WorkingState state;
    TForm1 form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    ModalWatcher watcher;
    Filters filters;
    filters.choose = QStringLiteral("Obraz PNG (*.png)");
    QString preview;
    watcher.onNext(answer("OpenPictureDialog1", picture, nullptr, nullptr, &preview, &filters));
    QTest::mouseClick(form.Otworz, Qt::LeftButton);
    EXPECT_EQ(filters.all, QStringList({"Bitmapa 24-bit (*.bmp)", "Obraz PNG (*.png)",
                                        "Wszystkie obrazy (*.bmp *.png)"}));
    EXPECT_EQ(filters.atStart, "Bitmapa 24-bit (*.bmp)");
    EXPECT_EQ(preview, "(40x30)");
    EXPECT_EQ(form.rozdzielczosc->text(), "Rozdzielczość załadowanej bitmapy: 40x30");
    EXPECT_EQ(form.Maxznakow->text(), "Maksymalna liczba znaków możliwych do zakodowania: 444");
    EXPECT_TRUE(watcher.seen().empty()) << watcher.seen().front().text.toStdString();
}

int main(int argc, char** argv) {
    VirtualDisplay display;
    if (display.name().empty()) {
        std::puts("Xvfb is not available: the test with real file dialogs is skipped");
        return 77;
    }
    qputenv("DISPLAY", display.name().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 1;
    {
        TApplication app(argc, argv);
        setApplicationTitle(bridge::toQString(mirovant::texts::kProgramTitle));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
