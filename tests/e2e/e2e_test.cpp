// The desktop program used as a person uses it. The test starts its own X server (Xvfb) and
// window manager (openbox), runs the real `mirovant`, and drives it with xdotool: clicks on the
// buttons, keys and typed text, file names typed into the real file dialogs. It reads back the
// text field through the clipboard (Ctrl+A, Ctrl+C, read by the test's own Qt clipboard) and the
// files written through `mirovant-cli decode --raw`; windows are found by their titles.
// Screenshots of the main steps go to a folder printed at the start and the end of the run.
// Exits with 77 (skipped) when Xvfb, openbox, xdotool or ImageMagick's import is missing.

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "support/Bmp24.h"
#include "support/PngPictures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iconv.h>
#include <iterator>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// polish_keyboard.cpp: puts the Polish letters on keys of the display's keyboard.
bool addPolishLetters(const std::string& display);
// window_frame.cpp: a window's frame on the screen {x, y, width, height, screen width, height};
// the work area {x, y, width, height}; a panel reserving the top of the screen, kept while the
// handle lives; the window manager's close of a window.
std::optional<std::array<int, 6>> frameOnScreen(const std::string& display,
                                                const std::string& window);
std::optional<std::array<int, 4>> workArea(const std::string& display);
std::shared_ptr<void> reservePanel(const std::string& display, int height);
bool askWindowManagerToClose(const std::string& display, const std::string& window);

namespace fs = std::filesystem;
using mirovant::test::writeBmp24;
using mirovant::test::writeFile;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kShots = E2E_SCREENSHOT_DIR;

// ---------------------------------------------------------------------------------------------
// Processes

// Starts a program in the background. It dies with the test process, also when the test
// crashes or is killed on a timeout, so no X server or window is ever left behind.
pid_t spawn(const std::vector<std::string>& args, const fs::path& log = "/dev/null",
            const fs::path& cwd = {}) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Waits for a child to end; -1 when it has not ended within the time.
int waitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 || Clock::now() > end) return -1;
        std::this_thread::sleep_for(20ms);
    }
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (waitExit(pid, 3s) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

struct Result {
    int status = -1;
    std::string out;
};

// Runs a program to its end and collects its standard output; killed after the timeout. Its
// error output goes to the test's, unless asked to be quiet.
Result run(const std::vector<std::string>& args, std::chrono::milliseconds timeout = 10s,
           bool quiet = false) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        dup2(fds[1], 1);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) dup2(null, 0);
        if (null >= 0 && quiet) dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    Result result;
    const auto end = Clock::now() + timeout;
    pollfd p{fds[0], POLLIN, 0};
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool onPath(const char* tool) {
    return run({"sh", "-c", std::string("command -v ") + tool}).status == 0;
}

// How long the program, the X server or the window manager may take to show what a step waits
// for. Waiting ends as soon as it shows, so only a machine far too busy to run the test at all
// reaches this.
constexpr auto kPatience = 120s;

// Polls until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = kPatience) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// ---------------------------------------------------------------------------------------------
// The X server and the window manager

class Desktop {
public:
    bool start() {
        // A display number that neither a running server nor a stale lock holds; should another
        // server take it meanwhile, Xvfb fails and the next number is tried.
        for (int n = 73; n < 200; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            if (startServer(n)) break;
        }
        if (display_.empty()) return false;
        setenv("DISPLAY", display_.c_str(), 1);
        const fs::path ready = kShots / ".openbox-ready";
        fs::remove(ready);
        unsetenv("SESSION_MANAGER");
        wm_ = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready.string()});
        const bool started = waitFor([&] { return fs::exists(ready); });
        fs::remove(ready);
        if (!started || !addPolishLetters(display_)) return false;
        // A panel along the top, as most desktops have: windows are centred below it.
        panel_ = reservePanel(display_, kPanelHeight);
        return panel_ && waitFor([&] {
                   const auto area = workArea(display_);
                   return area && (*area)[1] == kPanelHeight;
               });
    }
    ~Desktop() {
        panel_.reset();
        stop(wm_);
        stop(server_);
    }
    static constexpr int kPanelHeight = 60;
    const std::string& display() const { return display_; }

private:
    // Xvfb tells on the pipe when it accepts connections.
    bool startServer(int n) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string name = ":" + std::to_string(n);
        const pid_t parent = getpid();
        server_ = fork();
        if (server_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string told;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') told += c;
        close(fds[0]);
        if (told == std::to_string(n)) {
            display_ = name;
            return true;
        }
        stop(server_);
        return false;
    }

    pid_t server_ = -1;
    pid_t wm_ = -1;
    std::shared_ptr<void> panel_;
    std::string display_;
};

// ---------------------------------------------------------------------------------------------
// Windows, keys and clicks

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The visible windows whose title matches the pattern (an extended regular expression).
std::vector<std::string> visibleWindows(const std::string& title) {
    return lines(run({"xdotool", "search", "--onlyvisible", "--name", title}).out);
}

struct Window {
    std::string id;
    std::string title; // the pattern it was found by
    bool visible() const {
        for (const auto& w : visibleWindows(title))
            if (w == id) return true;
        return false;
    }
};

// Waits for a visible window with a matching title, other than the one given.
std::optional<Window> waitWindow(const std::string& title, const std::string& other = {}) {
    std::optional<Window> found;
    waitFor([&] {
        for (const auto& w : visibleWindows(title))
            if (w != other) {
                found = Window{w, title};
                return true;
            }
        return false;
    });
    return found;
}

bool waitGone(const Window& w) {
    return waitFor([&] { return !w.visible(); });
}

std::string windowName(const Window& w) {
    return trim(run({"xdotool", "getwindowname", w.id}).out);
}

// Brings the window to the front with the keyboard focus, as a click on it would.
bool activate(const Window& w) {
    run({"xdotool", "windowactivate", w.id});
    return waitFor([&] { return trim(run({"xdotool", "getactivewindow"}).out) == w.id; });
}

// Clicks at a point given in the window's own coordinates (its layout's pixels).
void click(const Window& w, int x, int y) {
    run({"xdotool", "mousemove", "--window", w.id, std::to_string(x), std::to_string(y), "click",
         "1"});
}

void key(const std::string& keys) {
    run({"xdotool", "key", "--clearmodifiers", keys});
}

void typeLine(const std::string& utf8) {
    run({"xdotool", "type", "--delay", "25", utf8}, 60s);
}

// Types into the focused widget, a line break as the Enter key.
void type(const std::string& utf8) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = utf8.find('\n', from);
        const std::string line =
            utf8.substr(from, to == std::string::npos ? std::string::npos : to - from);
        typeLine(line);
        if (to == std::string::npos) break;
        key("Return");
        from = to + 1;
    }
}

// Accepts a file dialog with a typed name and Enter, and waits until the dialog has gone. Enter
// is pressed once: the name field takes it even while its completion list shows, and a second
// Enter could reach the main window once the dialog has closed.
bool answerFileDialog(const Window& dialog, const fs::path& name) {
    if (!activate(dialog)) return false;
    key("ctrl+a");
    type(name.string());
    key("Return");
    return waitGone(dialog);
}

void screenshot(const std::string& name) {
    const fs::path file = kShots / (name + ".png");
    const Result r = run({"import", "-window", "root", file.string()}, 20s);
    EXPECT_EQ(r.status, 0) << "screenshot " << file;
}

bool polishOcr() {
    return onPath("tesseract") &&
           run({"tesseract", "--list-langs"}, 10s, true).out.find("\npol") != std::string::npos;
}

// The words on a window as OCR reads them (tesseract, Polish) from its picture, enlarged three
// times in black and white; the picture is kept among the screenshots.
std::string wordsOn(const Window& w, const std::string& shot) {
    const fs::path picture = kShots / (shot + ".png");
    const fs::path prepared = kShots / (shot + "-ocr.png");
    if (run({"import", "-window", w.id, picture.string()}, 20s).status != 0) return {};
    run({"convert", picture.string(), "-colorspace", "Gray", "-resize", "300%", "-threshold", "60%",
         prepared.string()},
        20s);
    const std::string words =
        run({"tesseract", prepared.string(), "-", "-l", "pol"}, 30s, true).out;
    fs::remove(prepared);
    return words;
}

// Waits until the window's frame, title bar and borders included, sits in the middle of the
// desktop's work area (the screen below the panel) to a pixel. A box the window manager framed
// where it was first asked to go is placed anew once its frame has stood still for a few of the
// program's looks, which a busy machine can put off for seconds: the wait is the usual one.
void expectFrameCentred(const Window& w, const std::string& name) {
    const std::string display = std::getenv("DISPLAY");
    const auto area = workArea(display);
    ASSERT_TRUE(area) << "no work area";
    std::optional<std::array<int, 6>> f;
    const bool centred = waitFor([&] {
        f = frameOnScreen(display, w.id);
        return f && std::abs(2 * (*f)[0] + (*f)[2] - (2 * (*area)[0] + (*area)[2])) <= 1 &&
               std::abs(2 * (*f)[1] + (*f)[3] - (2 * (*area)[1] + (*area)[3])) <= 1;
    });
    EXPECT_TRUE(centred) << name << ": frame "
                         << (f ? std::to_string((*f)[0]) + "," + std::to_string((*f)[1]) + " " +
                                     std::to_string((*f)[2]) + "x" + std::to_string((*f)[3])
                               : std::string("unknown"))
                         << " in the work area " << (*area)[0] << "," << (*area)[1] << " "
                         << (*area)[2] << "x" << (*area)[3];
}

// ---------------------------------------------------------------------------------------------
// Texts and files

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

// What the program copies with Ctrl+C: the clipboard is first set to a mark of the test's own, so
// that a copy that never happens cannot pass for one that did.
QString copied(const std::string& keys) {
    const QString mark = QStringLiteral("<nothing copied>");
    QGuiApplication::clipboard()->setText(mark);
    QCoreApplication::processEvents();
    key(keys);
    QString text = mark;
    waitFor([&] {
        QCoreApplication::processEvents();
        text = clipboardText();
        return text != mark;
    });
    return text;
}

// The bytes a text is hidden as: Windows-1250 with every line break CR LF. Converted with
// glibc's iconv, apart from the program's own conversion.
std::string cp1250(const std::string& utf8) {
    std::string crlf;
    for (const char c : utf8) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    iconv_t cd = iconv_open("CP1250", "UTF-8");
    std::string out(crlf.size(), '\0');
    char* in = crlf.data();
    char* to = out.data();
    std::size_t inLeft = crlf.size(), outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return "<not convertible>";
    out.resize(out.size() - outLeft);
    return out;
}

// The text hidden in a file, as the command-line tool reads it (exact bytes); nothing when it
// finds none.
std::optional<std::string> hiddenIn(const fs::path& file) {
    const Result r = run({MIROVANT_CLI, "decode", file.string(), "--raw"}, 10s, true);
    if (r.status != 0) return std::nullopt;
    return r.out;
}

// ---------------------------------------------------------------------------------------------
// The program under test

// Button centres in the main window, from its layout.
struct Point {
    int x, y;
};
constexpr Point kOtworz{64, 360}, kZapisz{600, 360}, kHaslo{64, 384}, kKoduj{64, 424},
    kDekoduj{64, 448}, kInformacje{64, 492}, kZapiszjako{600, 384}, kWczytajzp{600, 424},
    kWyczyscpt{600, 448}, kKoniec{600, 492}, kDane{332, 440};

const std::string kMainTitle = "^Brenmoria - Vantorell #2$";

class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("mirovant-e2e-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        pid = spawn({MIROVANT_PROGRAM}, kShots / "mirovant.log", folder);
        if (auto w = waitWindow(kMainTitle)) form1 = *w;
    }
    static void TearDownTestSuite() {
        stop(pid);
        fs::remove_all(folder);
    }
    void SetUp() override {
        ASSERT_FALSE(form1.id.empty()) << "the main window did not show";
        ASSERT_TRUE(activate(form1));
    }

    void clickMain(Point p) { click(form1, p.x, p.y); }

    // The text field's whole text, copied as a user copies it.
    QString fieldText() {
        // The keys go to the active window: after a dialog closes, the main window must be
        // active again before the field is clicked and the keys are sent.
        EXPECT_TRUE(activate(form1));
        clickMain(kDane);
        key("ctrl+a");
        return copied("ctrl+c");
    }

    // Open with a name typed into the picture dialog.
    void openPicture(const fs::path& file) {
        clickMain(kOtworz);
        const auto dialog = waitWindow("^Otw.*rz bitmap");
        ASSERT_TRUE(dialog) << "no open dialog";
        EXPECT_EQ(windowName(*dialog), "Otwórz bitmapę");
        ASSERT_TRUE(answerFileDialog(*dialog, file));
    }

    // A message box: shot on the screen and on its own (Qt's boxes on X11 have no Ctrl+C copy,
    // so its text is for the eye; the window tests check the texts), then closed with Enter.
    // Tells whether the box shows the red error icon.
    bool shootAndCloseBox(const Window& box, const std::string& shot) {
        EXPECT_TRUE(activate(box));
        screenshot(shot);
        const fs::path alone = kShots / (shot + "-box.png");
        EXPECT_EQ(run({"import", "-window", box.id, alone.string()}, 20s).status, 0);
        key("Return");
        EXPECT_TRUE(waitGone(box)) << "the box did not close";
        return redPixels(QImage(QString::fromStdString(alone.string()))) > 100;
    }

    static int redPixels(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    }

    static inline fs::path folder;
    static inline pid_t pid = -1;
    static inline Window form1;
};

const std::string kTyped = "Zażółć gęślą jaźń\nDRUGI wiersz: ĄĆĘŁŃÓŚŹŻ 123\n\nkoniec.";

TEST_F(Program, MainWindowStartsCentredByItsFrame) {
    expectFrameCentred(form1, "main window");
}

// Before any picture has been opened (so before the tests that open one).
TEST_F(Program, SaveWithNothingToSaveShowsTheMessageCentred) {
    clickMain(kZapisz);
    const auto box = waitWindow(kMainTitle, form1.id);
    ASSERT_TRUE(box) << "no message";
    expectFrameCentred(*box, "message");
    EXPECT_FALSE(shootAndCloseBox(*box, "00-nothing-to-save")) << "the message has no icon";
}

TEST_F(Program, TypedTextGoesThroughEncodeSaveAsOpenAndDecode) {
    const fs::path picture = folder / "obraz.bmp";
    const fs::path result = folder / "wynik.bmp";
    writeBmp24(picture, {.width = 64, .height = 48});
    screenshot("01-start");

    ASSERT_NO_FATAL_FAILURE(openPicture(picture));
    clickMain(kDane);
    type(kTyped);
    EXPECT_EQ(fieldText().toStdString(), kTyped) << "what the field holds after typing";
    screenshot("02-opened-and-typed");

    clickMain(kKoduj);
    clickMain(kZapiszjako);
    const auto save = waitWindow("^Zapisz bitmap");
    ASSERT_TRUE(save) << "no save dialog";
    screenshot("03-encoded-save-dialog");
    ASSERT_TRUE(answerFileDialog(*save, result));

    // The file as written: the typed text as Windows-1250 bytes, line breaks CR LF.
    std::optional<std::string> hidden;
    EXPECT_TRUE(waitFor([&] { return (hidden = hiddenIn(result)).has_value(); }))
        << "no text hidden in " << result;
    EXPECT_EQ(hidden.value_or(""), cp1250(kTyped));
    EXPECT_FALSE(hiddenIn(picture)) << "Save as changed the opened file";

    // Empty the field, open the saved file and decode: the field shows the typed text again.
    // Clear the field and type a mark, which Decode must replace.
    clickMain(kWyczyscpt);
    clickMain(kDane);
    type("x");
    EXPECT_EQ(fieldText(), QStringLiteral("x")) << "the field after Wyczyść pole and one key";
    ASSERT_NO_FATAL_FAILURE(openPicture(result));
    clickMain(kDekoduj);
    EXPECT_EQ(fieldText().toStdString(), kTyped) << "what Decode put into the field";
    screenshot("04-decoded");
}

// The alpha of every pixel of a PNG, as Qt's own reader gives it.
std::vector<int> alphaOf(const fs::path& file) {
    const QImage image =
        QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
    std::vector<int> alpha;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) alpha.push_back(qAlpha(image.pixel(x, y)));
    return alpha;
}

bool isPng(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    return std::string(head, sizeof head) == "\x89PNG\r\n\x1A\n";
}

TEST_F(Program, PngWithAlphaIsSavedAsPngByZapiszAndZapiszJako) {
    const fs::path picture = folder / "zrzut.png";
    const fs::path copy = folder / "kopia.PNG";
    mirovant::test::writePhotoPng(picture, 96, 64, true);
    const std::vector<int> alpha = alphaOf(picture);
    ASSERT_EQ(alpha.size(), 96u * 64u);
    ASSERT_LT(*std::min_element(alpha.begin(), alpha.end()), 255) << "the picture has no alpha";

    ASSERT_NO_FATAL_FAILURE(openPicture(picture));
    clickMain(kDane);
    type("Spotkanie o 17:00");
    clickMain(kKoduj);
    screenshot("10-png-encoded");
    clickMain(kZapisz);
    std::optional<std::string> hidden;
    EXPECT_TRUE(waitFor([&] { return (hidden = hiddenIn(picture)).has_value(); }))
        << "Zapisz left no text in " << picture;
    EXPECT_EQ(hidden.value_or(""), "Spotkanie o 17:00");

    ASSERT_TRUE(activate(form1));
    clickMain(kZapiszjako);
    const auto save = waitWindow("^Zapisz bitmap");
    ASSERT_TRUE(save) << "no save dialog";
    ASSERT_TRUE(answerFileDialog(*save, copy));
    EXPECT_TRUE(waitFor([&] { return (hidden = hiddenIn(copy)).has_value(); }))
        << "no text hidden in " << copy;
    EXPECT_EQ(hidden.value_or(""), "Spotkanie o 17:00");

    for (const fs::path& file : {picture, copy}) {
        EXPECT_TRUE(isPng(file)) << file << " is not a PNG";
        EXPECT_EQ(alphaOf(file), alpha) << "the alpha of " << file << " changed";
    }
}

TEST_F(Program, TextFromFileFillsTheField) {
    // An 8-bit Windows-1250 file with lone LF line ends; the field shows it with its lines.
    const fs::path file = folder / "tekst.txt";
    const std::string text = "Pchnąć w tę łódź\njeża lub ośm skrzyń fig.\nŹdźbło";
    std::string bytes = cp1250(text);
    std::erase(bytes, '\r');
    writeFile(file, bytes);

    clickMain(kWczytajzp);
    const auto dialog = waitWindow("plik tekstowy");
    ASSERT_TRUE(dialog) << "no text file dialog";
    EXPECT_EQ(windowName(*dialog), "Otwórz plik tekstowy");
    ASSERT_TRUE(answerFileDialog(*dialog, file));
    EXPECT_EQ(fieldText().toStdString(), text);
    screenshot("05-text-from-file");
}

TEST_F(Program, WindowsTextThatIsUtf8ByChanceIsReadAsWritten) {
    // "DÓŁ" in Windows-1250 is 44 D3 A3, also valid UTF-8 for "D" and a Cyrillic letter.
    const fs::path file = folder / "dol.txt";
    writeFile(file, cp1250("DÓŁ"));
    ASSERT_EQ(cp1250("DÓŁ"), "D\xD3\xA3");
    clickMain(kWczytajzp);
    const auto dialog = waitWindow("plik tekstowy");
    ASSERT_TRUE(dialog) << "no text file dialog";
    ASSERT_TRUE(answerFileDialog(*dialog, file));
    EXPECT_EQ(fieldText().toStdString(), "DÓŁ");
}

TEST_F(Program, FileDialogSpeaksPolish) {
    if (!polishOcr()) GTEST_SKIP() << "tesseract with its Polish data is not installed";
    clickMain(kOtworz);
    const auto dialog = waitWindow("^Otw.*rz bitmap");
    ASSERT_TRUE(dialog) << "no open dialog";
    ASSERT_TRUE(activate(*dialog));
    type("zdjecie.bmp"); // a name, so that the Open button is enabled and reads clearly
    std::string words;
    EXPECT_TRUE(waitFor([&] {
        words = wordsOn(*dialog, "10-polish-file-dialog");
        return words.find("Otwórz") != std::string::npos &&
               words.find("Anuluj") != std::string::npos;
    })) << words;
    EXPECT_NE(words.find("Nazwa pliku"), std::string::npos) << words;
    EXPECT_EQ(words.find("Cancel"), std::string::npos) << words;
    key("Escape");
    EXPECT_TRUE(waitGone(*dialog));
}

TEST_F(Program, TooSmallPictureIsRefusedWithAWarning) {
    const fs::path tiny = folder / "maly.bmp";
    writeBmp24(tiny, {.width = 3, .height = 6});
    ASSERT_NO_FATAL_FAILURE(openPicture(tiny));
    const auto box = waitWindow("^Ostrze");
    ASSERT_TRUE(box) << "no warning";
    EXPECT_EQ(windowName(*box), "Ostrzeżenie");
    EXPECT_FALSE(shootAndCloseBox(*box, "06-too-small-warning")) << "a warning has no icon";
}

TEST_F(Program, BrokenFileShowsTheErrorBoxAndTheProgramGoesOn) {
    const fs::path broken = folder / "zepsuty.bmp";
    writeFile(broken, "To nie jest bitmapa, tylko tekst.\n");
    ASSERT_NO_FATAL_FAILURE(openPicture(broken));
    const auto box = waitWindow(kMainTitle, form1.id);
    ASSERT_TRUE(box) << "no error box";
    EXPECT_EQ(windowName(*box), "Brenmoria - Vantorell #2");
    EXPECT_TRUE(shootAndCloseBox(*box, "07-error-box")) << "the error box shows the error icon";
    // The program goes on: the next command works.
    ASSERT_TRUE(activate(form1));
    clickMain(kWyczyscpt);
    clickMain(kDane);
    type("dalej");
    EXPECT_EQ(fieldText(), QStringLiteral("dalej"));
}

TEST_F(Program, SecondaryWindowsOpenAndClose) {
    clickMain(kInformacje);
    const auto info = waitWindow("^Szczeg");
    ASSERT_TRUE(info) << "no information window";
    EXPECT_EQ(windowName(*info), "Szczegółowe informacje");
    expectFrameCentred(*info, "information window");
    screenshot("08-information");
    click(*info, 236, 206); // "&Powrót"
    EXPECT_TRUE(waitGone(*info));

    ASSERT_TRUE(activate(form1));
    clickMain(kHaslo);
    const auto password = waitWindow("^Has.*kodowanej informacji");
    ASSERT_TRUE(password) << "no password dialog";
    EXPECT_EQ(windowName(*password), "Hasło dla kodowanej informacji");
    expectFrameCentred(*password, "password dialog");

    // The window manager's close (what its close box asks for) and Alt+F4 are refused.
    ASSERT_TRUE(activate(*password));
    EXPECT_TRUE(askWindowManagerToClose(std::getenv("DISPLAY"), password->id));
    key("alt+F4");
    // The window manager has passed both on once it has handled a later request; the program
    // then handles them before the clicks and keys that follow.
    ASSERT_TRUE(activate(form1));
    ASSERT_TRUE(activate(*password));
    screenshot("09-password-kept-after-closing");
    click(*password, 68, 34);
    type("tajne hasło");
    click(*password, 68, 82);
    type("tajne hasło");
    click(*password, 68, 112); // "&Zatwierdź hasło"
    // The notice, unless the dialog was closed and the click went past it.
    std::optional<Window> notice;
    waitFor([&] {
        const auto shown = visibleWindows("^Ostrze");
        if (!shown.empty()) notice = Window{shown.front(), "^Ostrze"};
        return notice || !password->visible();
    });
    ASSERT_TRUE(notice) << "the password dialog was closed by the window manager";
    EXPECT_EQ(windowName(*notice), "Ostrzeżenie");
    EXPECT_TRUE(password->visible()) << "the password dialog stays open beside the notice";
    screenshot("09-password-and-notice");
    click(*notice, 240, 201); // "&Powrót"
    EXPECT_TRUE(waitGone(*notice));
    ASSERT_TRUE(activate(*password));
    click(*password, 68, 136); // "&Anuluj"
    EXPECT_TRUE(waitGone(*password));
    EXPECT_TRUE(form1.visible());
}

TEST_F(Program, PictureNamedOnTheCommandLineIsOpenedAsOpenOpensIt) {
    // As a file manager starts the program, with a name relative to the folder it runs in.
    const std::string name = "zdjęcie z wakacji.bmp";
    writeBmp24(folder / name, {.width = 64, .height = 48});
    pid_t second = spawn({MIROVANT_PROGRAM, name}, kShots / "mirovant-command-line.log", folder);
    const auto window = waitWindow(kMainTitle, form1.id);
    ASSERT_TRUE(window) << "no window for the picture";
    ASSERT_TRUE(activate(*window));
    screenshot("11-opened-from-command-line");
    if (polishOcr()) {
        const std::string words = wordsOn(*window, "11-opened-from-command-line-window");
        EXPECT_NE(words.find("64x48"), std::string::npos) << words;
        EXPECT_NE(words.find("1146"), std::string::npos) << words; // 3 x 64 x 48 / 8 - 6
    }
    // The picture is the opened file: Zapisz writes the encoded text over it.
    const std::string text = "z wiersza poleceń";
    click(*window, kDane.x, kDane.y);
    type(text);
    click(*window, kKoduj.x, kKoduj.y);
    click(*window, kZapisz.x, kZapisz.y);
    std::optional<std::string> hidden;
    EXPECT_TRUE(waitFor([&] { return (hidden = hiddenIn(folder / name)).has_value(); }))
        << "Zapisz wrote no text into the picture named on the command line";
    EXPECT_EQ(hidden.value_or(""), cp1250(text));
    click(*window, kKoniec.x, kKoniec.y);
    const int status = waitExit(second, 10s);
    EXPECT_EQ(status, 0);
    if (status == -1) stop(second);
}

// Last: "Koniec" ends the program with exit code 0.
TEST_F(Program, KoniecEndsTheProgram) {
    clickMain(kKoniec);
    EXPECT_EQ(waitExit(pid, kPatience), 0);
    pid = -1;
}

} // namespace

int main(int argc, char** argv) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "import"})
        if (!onPath(tool)) {
            std::printf("%s is not installed: the desktop test is skipped\n", tool);
            return 77;
        }
    fs::create_directories(kShots);
    for (const auto& entry : fs::directory_iterator(kShots))
        if (entry.path().extension() == ".png" || entry.path().extension() == ".log")
            fs::remove(entry.path());
    std::printf("Screenshots: %s\n", kShots.c_str());
    std::fflush(stdout);

    int result = 1;
    {
        Desktop desktop;
        if (!desktop.start()) {
            std::puts("The X server or the window manager did not start");
            return 1;
        }
        // The program and the test's own clipboard reader use the new display, in UTF-8, with
        // their settings kept out of the user's home.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        const fs::path runtime =
            fs::temp_directory_path() / ("mirovant-e2e-run-" + std::to_string(getpid()));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", runtime.c_str(), 1);
        {
            QGuiApplication app(argc, argv);
            ::testing::InitGoogleTest(&argc, argv);
            result = RUN_ALL_TESTS();
        }
        fs::remove_all(runtime);
    }
    std::printf("Screenshots: %s\n", kShots.c_str());
    return result;
}
