// A text the tool encrypted with a passphrase is, to the window, an ordinary hidden text: Decode
// finds it and shows it as it is stored.

#include "WindowFixture.h"

#include <QLabel>
#include <QProcess>

namespace {

// Runs mirovant-cli and gives its standard output; the test fails when it does not succeed.
QByteArray runTool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(MIROVANT_CLI), args);
    EXPECT_TRUE(tool.waitForFinished(-1));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return tool.readAllStandardOutput();
}

} // namespace

using SealedByTheTool = WindowTest;

TEST_F(SealedByTheTool, DecodeShowsTheSealedTextAsStored) {
    const QString a = picture("a.bmp", 64, 48, 4), b = dir.filePath("b.bmp");
    const QString pass = dir.filePath("pass.txt");
    writeFile(pass, {'k', 'o', 'r', 'e', 'k', '\n'});
    runTool({"encode", a, b, "--text", QStringLiteral("Zażółć gęślą\njaźń"), "--passphrase-file",
             pass});
    const QByteArray stored = runTool({"decode", b, "--raw"});
    ASSERT_TRUE(stored.startsWith("MVX1:"));

    open(b);
    EXPECT_TRUE(click(form->Dekoduj).empty());
    EXPECT_EQ(form->Dane->bytes(), stored.toStdString());
    EXPECT_EQ(form->Dane->toPlainText(), QString::fromLatin1(stored));
    EXPECT_EQ(form->Wprowadzone->text(),
              "Liczba wprowadzonych znaków: " + QString::number(stored.size()));
    EXPECT_EQ(runTool({"decode", b, "--passphrase-file", pass}), "Zażółć gęślą\njaźń");
}
