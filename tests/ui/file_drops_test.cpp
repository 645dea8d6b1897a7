// Files dropped from a file manager: which drops are taken, where, and that the command runs
// after the drop, from the event loop.

#include "FileDrops.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Holds the file name each callback last received; an empty name means that callback has not run
// since the last reset.
struct Dropped {
    QString picture, text;
};

class FileDropsTest : public ::testing::Test {
protected:
    // Lays out the text field above a second widget in the window, and gives FileDrops the window,
    // the field and two callbacks that store their file names in dropped.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        field = new QPlainTextEdit(&window);
        other = new QWidget(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(300, 300);
        new FileDrops(
            &window, field, [this](const QString& f) { dropped.picture = f; },
            [this](const QString& f) { dropped.text = f; });
    }

    // Writes one byte so the path names an existing regular file rather than a folder or nothing.
    QString file(const char* name) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString()) << "x";
        return path;
    }

    // The returned data belongs to the caller until it is passed to drop.
    static QMimeData* urls(const QStringList& names) {
        auto* data = new QMimeData;
        QList<QUrl> list;
        for (const QString& n : names) list << QUrl::fromLocalFile(n);
        data->setUrls(list);
        return data;
    }

    // A drag that enters the widget and is dropped there; whether the drop was taken.
    static bool drop(QWidget* target, QMimeData* data,
                     Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        // From here drop owns the data and deletes it on every return; both events only borrow it.
        std::unique_ptr<QMimeData> owned(data);
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The drop event follows only an accepted enter, as in a real drag, so a refused enter
        // counts as not taken.
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        EXPECT_EQ(dropped.dropAction(), Qt::CopyAction) << "a dropped file is never moved";
        return dropped.isAccepted();
    }

    QTemporaryDir dir;
    QWidget window;
    QPlainTextEdit* field;
    QWidget* other;
    Dropped dropped;
};

} // namespace

TEST_F(FileDropsTest, PictureAnywhereTextOnTheFieldRunAfterTheDrop) {
    const QString picture = file("zdjecie.BMP");
    ASSERT_TRUE(drop(&window, urls({picture})));
    EXPECT_TRUE(dropped.picture.isEmpty()) << "the command waits for the event loop";
    // Runs the queued command, which only now fills in the picture name.
    QApplication::processEvents();
    EXPECT_EQ(dropped.picture, picture);

    // Clears both names so each check sees only the latest drop.
    dropped = {};
    // Drags over a plain text edit arrive at its viewport, so a drop on the field is sent there.
    ASSERT_TRUE(drop(field->viewport(), urls({picture})));
    QApplication::processEvents();
    EXPECT_EQ(dropped.picture, picture);

    dropped = {};
    const QString text = file("list.txt");
    ASSERT_TRUE(drop(field->viewport(), urls({text})));
    QApplication::processEvents();
    EXPECT_EQ(dropped.text, text);
    EXPECT_TRUE(dropped.picture.isEmpty());
}

TEST_F(FileDropsTest, OtherDropsAreNotTaken) {
    const QString picture = file("a.bmp");
    struct Case {
        const char* name;
        QWidget* target;
        QMimeData* data;
        Qt::DropActions actions;
    };
    // Kept out of the cases because it is dropped on the field at the end, where it must still be
    // taken.
    auto* plainText = new QMimeData;
    plainText->setText(QStringLiteral("zwykły tekst"));
    const Case cases[] = {
        {"text file beside the field", &window, urls({file("b.txt")}), Qt::CopyAction},
        {"two pictures", &window, urls({picture, file("c.bmp")}), Qt::CopyAction},
        {"a folder named like a picture", &window, urls({dir.filePath("d.bmp")}), Qt::CopyAction},
        {"move only", &window, urls({picture}), Qt::MoveAction},
        {"remote picture", &window,
         [] {
             auto* d = new QMimeData;
             d->setUrls({QUrl(QStringLiteral("https://example.org/e.bmp"))});
             return d;
         }(),
         Qt::CopyAction},
    };
    // Created before any drop, so d.bmp is an existing folder whose name only looks like a
    // picture.
    QDir(dir.path()).mkdir(QStringLiteral("d.bmp"));
    for (const Case& c : cases) {
        EXPECT_FALSE(drop(c.target, c.data, c.actions)) << c.name;
        // Gives any wrongly queued command its chance to run before dropped is checked.
        QApplication::processEvents();
        EXPECT_TRUE(dropped.picture.isEmpty() && dropped.text.isEmpty()) << c.name;
    }
    // Dragged text still goes into the field as text.
    EXPECT_TRUE(drop(field->viewport(), plainText, Qt::CopyAction));
    QApplication::processEvents();
    EXPECT_TRUE(field->toPlainText().contains(QStringLiteral("zwykły tekst")));
    EXPECT_TRUE(dropped.picture.isEmpty() && dropped.text.isEmpty());
}
