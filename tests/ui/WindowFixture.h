#pragma once
// A fresh main window per test, with file dialogs answered by the test, the working state back
// at its start values, and small bitmap files written in code.

#include "FileDialogs.h"
#include "Memo.h"
#include "ModalWatcher.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Answers the window's file dialogs from queues; an empty queue answers "cancel".
class ScriptedDialogs final : public FileDialogs {
public:
    std::deque<QString> pictures, texts, saves;
    int asked = 0;

    std::optional<QString> openPicture(QWidget*) override { return next(pictures); }
    std::optional<QString> openText(QWidget*) override { return next(texts); }
    std::optional<QString> savePicture(QWidget*) override { return next(saves); }

private:
    std::optional<QString> next(std::deque<QString>& q) {
        ++asked;
        if (q.empty()) return std::nullopt;
        const QString answer = q.front();
        q.pop_front();
        return answer;
    }
};

// A 24-bit bitmap file, bottom-up rows padded to 4 bytes; pixel colours come from the seed.
inline std::vector<std::uint8_t> makeBmp24(int w, int h, std::uint32_t seed) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t image = stride * static_cast<std::uint32_t>(h);
    std::vector<std::uint8_t> f;
    auto u16 = [&](std::uint32_t v) {
        f.push_back(v & 0xFF);
        f.push_back((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    f.push_back('B');
    f.push_back('M');
    u32(54 + image);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(w));
    u32(static_cast<std::uint32_t>(h));
    u16(1);
    u16(24);
    u32(0);
    u32(image);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    std::uint32_t x = seed * 2654435761u + 1;
    for (int row = 0; row < h; ++row) {
        for (int i = 0; i < w * 3; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            f.push_back(static_cast<std::uint8_t>(x));
        }
        for (std::uint32_t i = static_cast<std::uint32_t>(w) * 3; i < stride; ++i) f.push_back(0);
    }
    return f;
}

inline std::vector<std::uint8_t> readFile(const QString& name) {
    std::ifstream in(name.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MaxChars = StoredCount = ImageWidth = ImageHeight = 0;
        PixelCount = 0;
        WorkBitmap = std::make_shared<mirovant::Bitmap>();
        form = std::make_unique<TForm1>();
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        form->setFileDialogs(std::move(scripted));
        ASSERT_TRUE(dir.isValid());
    }

    // A bitmap file in the test's folder.
    QString picture(const char* name, int w, int h, std::uint32_t seed = 1) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeFile(path, makeBmp24(w, h, seed));
        return path;
    }

    // Clicks through the application's event loop, as a user's click arrives, so that an
    // error escaping the handler reaches the error box. Returns the boxes shown meanwhile.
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

    std::unique_ptr<TForm1> form;
    ScriptedDialogs* dialogs = nullptr;
    QTemporaryDir dir;
};

// One warning box with the program's warning caption, one OK button and no icon.
inline void expectWarning(const std::vector<SeenBox>& boxes, const QString& text) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, messages::Warning);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes[0].buttons, 1);
    EXPECT_EQ(boxes[0].modality, Qt::ApplicationModal);
}
