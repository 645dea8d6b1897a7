// The text field under a long text: a keystroke with the main window's change handling (count
// label and limit), and reading the text's bytes for Encode.
#include "Memo.h"
#include "Unit1.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string longText(std::size_t n) {
    std::string text;
    text.reserve(n);
    while (text.size() < n) text += "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \r\n";
    text.resize(n);
    return text;
}

void BM_KeystrokeIn300kText(benchmark::State& state) {
    WorkingState work;
    TForm1 form(work);
    TMemo& memo = *form.Dane;
    memo.setBytes(longText(300000));
    memo.moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ż"));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    for (auto _ : state) {
        QApplication::sendEvent(&memo, &press);
        QApplication::sendEvent(&memo, &back);
    }
    benchmark::DoNotOptimize(memo.length());
}
BENCHMARK(BM_KeystrokeIn300kText)->Unit(benchmark::kMicrosecond);

void BM_BytesOf300kText(benchmark::State& state) {
    TMemo memo;
    memo.setBytes(longText(300000));
    memo.moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&memo, &press); // from the document, not the program's copy
    for (auto _ : state) benchmark::DoNotOptimize(memo.bytes());
}
BENCHMARK(BM_BytesOf300kText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
