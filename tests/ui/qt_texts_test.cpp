// Qt's own texts in the window's language: the file dialogs and the context menus of the text
// fields read Polish once the catalogue is loaded, and English when it cannot be found.

#include "FileDialogs.h"
#include "Memo.h"
#include "QtTexts.h"
#include "support/qt/ModalWatcher.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using mirovant::test::ModalWatcher;

namespace {

// Removing '&' strips mnemonic markers, so "&Open" compares as "Open".
QString plain(QString text) {
    return text.remove(u'&');
}

struct DialogTexts {
    QString title, accept, cancel, lookIn;
};

// Runs one of the window's real file dialogs, reads its texts and cancels it.
DialogTexts dialogTexts(const std::function<std::optional<QString>(QtFileDialogs&)>& run) {
    DialogTexts texts;
    ModalWatcher watcher;
    // The handler picks out the first modal window; anything other than a QFileDialog is left
    // alone.
    watcher.onNext([&texts](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return false;
        texts.title = dialog->windowTitle();
        if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* b : box->buttons()) {
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    texts.accept = plain(b->text());
                if (box->buttonRole(b) == QDialogButtonBox::RejectRole)
                    texts.cancel = plain(b->text());
            }
        }
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
            texts.lookIn = label->text();
        // Rejecting makes the dialog call give back no file, which is checked below.
        dialog->reject();
        return true;
    });
    QtFileDialogs dialogs;
    EXPECT_FALSE(run(dialogs).has_value());
    // The handled dialog returned true, so nothing is expected among the watcher's seen windows.
    EXPECT_TRUE(watcher.seen().empty());
    return texts;
}

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << plain(a->text().section(u'\t', 0, 0)); // no shortcut
    // The caller owns the menu that createStandardContextMenu returns, so it is deleted once its
    // texts are read.
    delete menu;
    return texts;
}

// The Polish catalogue is looked for in Qt's own translations directory.
bool catalogueInstalled() {
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                             QStringLiteral("/qtbase_pl.qm"));
}

} // namespace

TEST(QtTexts, FileDialogsAndContextMenusReadPolish) {
    if (!catalogueInstalled()) GTEST_SKIP() << "qtbase_pl.qm not installed (qt6-translations-l10n)";
    const PolishQtTexts polish;
    ASSERT_TRUE(polish.loaded());

    struct Case {
        const char* name;
        // A pointer to one of QtFileDialogs' member functions lets the same loop run each of the
        // three dialogs.
        std::optional<QString> (QtFileDialogs::*run)(QWidget*);
        const char* title;
        const char* accept;
    };
    const Case cases[] = {
        {"picture", &QtFileDialogs::openPicture, "Otwórz bitmapę", "Otwórz"},
        {"text", &QtFileDialogs::openText, "Otwórz plik tekstowy", "Otwórz"},
        {"save", &QtFileDialogs::savePicture, "Zapisz bitmapę", "Zachowaj"},
    };
    for (const Case& c : cases) {
        const DialogTexts texts =
            dialogTexts([&c](QtFileDialogs& d) { return (d.*c.run)(nullptr); });
        EXPECT_EQ(texts.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(texts.accept, QString::fromUtf8(c.accept)) << c.name;
        EXPECT_EQ(texts.cancel, QStringLiteral("Anuluj")) << c.name;
        EXPECT_EQ(texts.lookIn, QStringLiteral("Szukaj w:")) << c.name;
    }

    TMemo memo;
    memo.setPlainText(QStringLiteral("abc"));
    memo.selectAll();
    const QStringList memoMenu = menuTexts(memo.createStandardContextMenu());
    for (const char* entry : {"Cofnij", "Wytnij", "Skopiuj", "Wklej", "Zaznacz wszystko"})
        EXPECT_TRUE(memoMenu.contains(QString::fromUtf8(entry))) << entry;
    QLineEdit password;
    EXPECT_TRUE(menuTexts(password.createStandardContextMenu()).contains("Wklej"));
}

TEST(QtTexts, WithoutTheCatalogueQtSpeaksEnglish) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The empty directory has no catalogue, so loading fails and Qt keeps its built-in texts.
    const PolishQtTexts polish(empty.path());
    EXPECT_FALSE(polish.loaded());
    const DialogTexts texts = dialogTexts([](QtFileDialogs& d) { return d.openPicture(nullptr); });
    EXPECT_EQ(texts.title, QStringLiteral("Otwórz bitmapę")); // the program's own text
    // The buttons fall back to Qt's English texts, while the title, which the program sets itself,
    // stays Polish.
    EXPECT_EQ(texts.accept, QStringLiteral("Open"));
    EXPECT_EQ(texts.cancel, QStringLiteral("Cancel"));
}
