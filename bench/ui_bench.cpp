// The main window's commands on large generated pictures, driven through its handlers under
// the offscreen platform with scripted file dialogs, beside the command-line tool doing the same
// work, and the peak memory of a window holding such a picture opened and encoded.
//
//   window/open, encode, save_as, decode: one command each
//   window/first_encode: Koduj in a window that has just opened the picture
//   window/open+encode+save_as and cli/encode: hide a text and write the result
//   window/open+decode and cli/decode: read the text back from the written file
//   memory: peak resident memory of open + encode + save as, beside the picture's pixel bytes

#include "Application.h"
#include "Bridge.h"
#include "Memo.h"
#include "Texts.h"
#include "Unit1.h"
#include "support/Bmp24.h"
#include "support/qt/ModalWatcher.h"
#include "support/qt/ScriptedDialogs.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

using mirovant::test::ModalWatcher;
using mirovant::test::ScriptedDialogs;

constexpr int kTextBytes = 100000;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A 24-bit bitmap file of noise, written row by row so that making it costs no picture-sized
// memory in this process.
QString pictureFile(int w, int h) {
    static std::map<std::pair<int, int>, QString> made;
    auto& name = made[{w, h}];
    if (!name.isEmpty()) return name;
    name = folder().filePath(QStringLiteral("in-%1x%2.bmp").arg(w).arg(h));
    mirovant::test::writeBmp24(name.toStdString(), {.width = w, .height = h});
    return name;
}

// Printable Windows-1250 text with line breaks as CR LF.
const std::string& text() {
    static const std::string t = [] {
        std::string s;
        const char* words[] = {"kr\xF3lik ", "\xBF\xF3\xB3w ", "bitmapa ", "ukryty tekst ", "\r\n"};
        for (int i = 0; s.size() < kTextBytes; ++i) s += words[(i * 7) % 5];
        s.resize(kTextBytes);
        if (s.back() == '\r') s.back() = '.';
        return s;
    }();
    return t;
}

QString textFile() {
    const QString name = folder().filePath(QStringLiteral("text.txt"));
    std::ofstream(name.toStdString(), std::ios::binary) << text();
    return name;
}

// One main window at a time, on a working state of its own.
struct Window {
    WorkingState state;
    std::unique_ptr<TForm1> form;
    ScriptedDialogs* dialogs = nullptr;
    ModalWatcher watcher; // no box is expected; one that shows is answered and reported

    Window() {
        form = std::make_unique<TForm1>(state);
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        form->setFileDialogs(std::move(d));
    }
    void open(const QString& name) {
        dialogs->pictures.push_back(name);
        form->OtworzClick();
    }
    void saveAs(const QString& name) {
        dialogs->saves.push_back(name);
        form->ZapiszjakoClick();
    }
    bool quiet() const { return watcher.seen().empty(); }
};

std::unique_ptr<Window>& window() {
    static std::unique_ptr<Window> w;
    return w;
}

QString outputFile(int w, int h) {
    return folder().filePath(QStringLiteral("out-%1x%2.bmp").arg(w).arg(h));
}

void label(benchmark::State& state, int w, int h) {
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
    state.counters["Mpx"] = double(w) * h / 1e6;
}

void report(benchmark::State& state, const Window& w) {
    if (!w.quiet()) state.SkipWithError(w.watcher.seen().front().text.toStdString().c_str());
}

void WindowOpen(benchmark::State& state, int w, int h) {
    const QString in = pictureFile(w, h);
    window().reset();
    window() = std::make_unique<Window>();
    for (auto _ : state) window()->open(in);
    label(state, w, h);
    report(state, *window());
}

void WindowEncode(benchmark::State& state, int w, int h) {
    window()->form->Dane->setBytes(text());
    for (auto _ : state) window()->form->KodujClick();
    label(state, w, h);
    report(state, *window());
}

// The first Koduj of a window that has just opened the picture: its result buffer is new
// memory, which the later runs of window/encode find in place.
void WindowFirstEncode(benchmark::State& state, int w, int h) {
    const QString in = pictureFile(w, h);
    for (auto _ : state) {
        state.PauseTiming();
        window().reset();
        window() = std::make_unique<Window>();
        window()->open(in);
        window()->form->Dane->setBytes(text());
        state.ResumeTiming();
        window()->form->KodujClick();
    }
    label(state, w, h);
    report(state, *window());
}

void WindowSaveAs(benchmark::State& state, int w, int h) {
    for (auto _ : state) window()->saveAs(outputFile(w, h));
    label(state, w, h);
    report(state, *window());
}

void WindowDecode(benchmark::State& state, int w, int h) {
    window().reset();
    window() = std::make_unique<Window>();
    window()->open(outputFile(w, h));
    for (auto _ : state) {
        window()->form->DekodujClick();
        state.PauseTiming();
        if (window()->form->Dane->bytes() != text()) state.SkipWithError("decoded text differs");
        window()->form->Dane->clearSilently();
        state.ResumeTiming();
    }
    label(state, w, h);
    report(state, *window());
    window().reset();
}

void WindowEncodeTotal(benchmark::State& state, int w, int h) {
    const QString in = pictureFile(w, h);
    using Clock = std::chrono::steady_clock;
    double parts[5] = {};
    auto lap = [](Clock::time_point& t) {
        const auto now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - t).count();
        t = now;
        return ms;
    };
    for (auto _ : state) {
        auto t = Clock::now();
        {
            Window win;
            parts[0] += lap(t);
            win.open(in);
            parts[1] += lap(t);
            win.form->Dane->setBytes(text());
            win.form->KodujClick();
            parts[2] += lap(t);
            win.saveAs(outputFile(w, h));
            parts[3] += lap(t);
            report(state, win);
        }
        parts[4] += lap(t);
    }
    label(state, w, h);
    const char* names[] = {"new_window_ms", "open_ms", "encode_ms", "save_as_ms", "close_ms"};
    for (int i = 0; i < 5; ++i) state.counters[names[i]] = parts[i] / double(state.iterations());
}

void WindowDecodeTotal(benchmark::State& state, int w, int h) {
    for (auto _ : state) {
        Window win;
        win.open(outputFile(w, h));
        win.form->DekodujClick();
        report(state, win);
    }
    label(state, w, h);
}

#ifdef MIROVANT_CLI
void run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void CliEncode(benchmark::State& state, int w, int h) {
    const std::string in = pictureFile(w, h).toStdString();
    const std::string out =
        folder().filePath(QStringLiteral("cli-%1x%2.bmp").arg(w).arg(h)).toStdString();
    const std::string command = std::string(MIROVANT_CLI) + " encode -f '" + in + "' '" + out +
                                "' --raw --text-file '" + textFile().toStdString() +
                                "' >/dev/null 2>&1";
    QFile::remove(QString::fromStdString(out));
    for (auto _ : state) run(state, command);
    label(state, w, h);
    if (!QFile::exists(QString::fromStdString(out)))
        state.SkipWithError("the command-line tool of this build wrote no picture");
}

void CliDecode(benchmark::State& state, int w, int h) {
    const std::string out =
        folder().filePath(QStringLiteral("cli-%1x%2.bmp").arg(w).arg(h)).toStdString();
    const std::string command =
        std::string(MIROVANT_CLI) + " decode '" + out + "' --raw >/dev/null 2>&1";
    if (!QFile::exists(QString::fromStdString(out))) {
        state.SkipWithError("no picture from the command-line tool to decode");
        return;
    }
    for (auto _ : state) run(state, command);
    label(state, w, h);
}
#endif

double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    double kib = 0;
    while (status >> key) {
        if (key == field) {
            status >> kib;
            break;
        }
    }
    return kib / 1024;
}

// The peak resident memory since the last reset, from the kernel's high-water mark.
double peakMiB() {
    return statusMiB("VmHWM:");
}
double residentMiB() {
    return statusMiB("VmRSS:");
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Memory(benchmark::State& state, int w, int h) {
    const QString in = pictureFile(w, h);
    window().reset();
    double peak = 0, baseline = 0;
    for (auto _ : state) {
        resetPeak();
        Window win;
        baseline = residentMiB();
        win.open(in);
        win.form->Dane->setBytes(text());
        win.form->KodujClick();
        win.saveAs(outputFile(w, h));
        peak = peakMiB();
        report(state, win);
    }
    const double pixels = double(w) * h * 3 / (1024 * 1024);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    label(state, w, h);
    state.counters["peak_MiB"] = peak;
    state.counters["pixel_MiB"] = pixels;
    state.counters["peak/pixels"] = peak / pixels;
    state.counters["maxrss_MiB"] = double(usage.ru_maxrss) / 1024;
    // The program's own memory (Qt, fonts, the start pictures) before any picture is opened.
    state.counters["window_MiB"] = baseline;
    state.counters["(peak-window)/pixels"] = (peak - baseline) / pixels;
}

void registerAll() {
    const std::pair<int, int> sizes[] = {{4000, 3000}, {12000, 8000}};
    for (auto [w, h] : sizes) {
        const std::string s = std::to_string(w) + "x" + std::to_string(h);
        auto add = [&](const char* name, void (*f)(benchmark::State&, int, int), int iterations) {
            benchmark::RegisterBenchmark((std::string(name) + "/" + s).c_str(), f, w, h)
                ->Iterations(iterations)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("memory", Memory, 1);
        add("window/open", WindowOpen, 3);
        add("window/encode", WindowEncode, 3);
        add("window/first_encode", WindowFirstEncode, 3);
        add("window/save_as", WindowSaveAs, 3);
        add("window/decode", WindowDecode, 3);
        add("window/open+encode+save_as", WindowEncodeTotal, 3);
        add("window/open+decode", WindowDecodeTotal, 3);
#ifdef MIROVANT_CLI
        add("cli/encode", CliEncode, 3);
        add("cli/decode", CliDecode, 3);
#endif
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    setApplicationTitle(bridge::toQString(mirovant::texts::kProgramTitle));
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window().reset();
    return 0;
}
