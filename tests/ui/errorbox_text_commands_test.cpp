// Errors that "Tekst z pliku..." raises reach the application's error box through the real
// handler, and the program goes on with an empty field.

#include "TextFile.h"
#include "WindowFixture.h"

#include <QLabel>

#include <filesystem>

using namespace mirovant::texts;

using ErrorBoxFromTextCommands = WindowTest;

TEST_F(ErrorBoxFromTextCommands, CannotOpenAndTooLargeTextShowInTheErrorBox) {
    open(picture("a.bmp", 16, 16));
    const QString missing = dir.filePath(QStringLiteral("brak.txt"));
    // Longer than the field takes: refused from its size, never read (sparse here).
    const QString huge = dir.filePath(QStringLiteral("duzy.txt"));
    writeFile(huge, {});
    std::filesystem::resize_file(huge.toStdString(), mirovant::kMemoCapacity + 1);

    const struct {
        QString file;
        QString message;
    } cases[] = {
        {missing, QStringLiteral("Cannot open file ") + missing + u'.'},
        {huge, QStringLiteral("Text exceeds memo capacity.")},
    };
    int changes = 0;
    QObject::connect(form->Dane, &TMemo::changed, [&] { ++changes; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        form->Dane->setBytes("stary tekst");
        changes = 0;
        dialogs->texts.push_back(c.file);
        const auto boxes = click(form->Wczytajzp);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, shown(kProgramTitle));
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].buttons, 1);
        EXPECT_EQ(form->Dane->length(), 0);
        EXPECT_EQ(changes, 0); // emptied without a change notification
    }
    // The window goes on: a text typed now is counted.
    form->Dane->setBytes("ok");
    EXPECT_EQ(form->Wprowadzone->text(), shown(kCountPrefix) + u'2');
}
