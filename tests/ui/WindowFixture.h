#pragma once
// A fresh main window per test on a working state of its own, with file dialogs answered by the
// test and small bitmap files written in code.

#include "Bridge.h"
#include "Memo.h"
#include "Texts.h"
#include "Unit1.h"
#include "support/Bmp24.h"
#include "support/TempDir.h"
#include "support/qt/ModalWatcher.h"
#include "support/qt/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using mirovant::test::ModalWatcher;
using mirovant::test::ScriptedDialogs;
using mirovant::test::SeenBox;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// One of the program's texts as the window shows it.
inline QString shown(std::string_view text) {
    return bridge::toQString(text);
}

inline std::vector<std::uint8_t> readFile(const QString& name) {
    return mirovant::test::readFile(name.toStdString());
}

inline void writeFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
    mirovant::test::writeFile(name.toStdString(), bytes);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(state);
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        form->setFileDialogs(std::move(scripted));
        ASSERT_TRUE(dir.isValid());
    }

    // A 24-bit bitmap file of noise in the test's folder.
    QString picture(const char* name, int w, int h, unsigned seed = 1) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeFile(path, mirovant::test::makeBmp24({.width = w, .height = h, .seed = seed}));
        return path;
    }

    // Clicks through the application's event loop, as a user's click arrives. Returns the boxes
    // shown meanwhile.
    std::vector<SeenBox> click(QPushButton* button) {
        ModalWatcher watcher;
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        return watcher.seen();
    }

    void open(const QString& path) {
        dialogs->pictures.push_back(path);
        const auto boxes = click(form->Otworz);
        ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    }

    WorkingState state;
    std::unique_ptr<TForm1> form;
    ScriptedDialogs* dialogs = nullptr;
    QTemporaryDir dir;
};

// One warning box with the program's warning caption, one OK button and no icon.
inline void expectWarning(const std::vector<SeenBox>& boxes, std::string_view text) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, shown(mirovant::texts::kWarning));
    EXPECT_EQ(boxes[0].text, shown(text));
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes[0].buttons, 1);
    EXPECT_EQ(boxes[0].modality, Qt::ApplicationModal);
}
