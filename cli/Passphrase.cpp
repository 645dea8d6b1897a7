#include "Passphrase.h"

#include "FileError.h"
#include "Language.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

namespace mirovant::cli {
namespace {

// Reads the first line of fd straight into guarded memory: no stdio buffer ever holds it.
// Returns false on a read error (errno tells which).
bool readLine(int fd, SecretBytes& line) {
    line = SecretBytes(kMaxPassphrase + 2); // room for the CR LF that ends it
    std::size_t got = 0;
    while (got < line.size()) {
        const ssize_t n = ::read(fd, line.data() + got, line.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        const void* lf = std::memchr(line.data() + got, '\n', static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
        if (lf != nullptr) {
            std::size_t end =
                static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - line.data());
            if (end > 0 && line.data()[end - 1] == '\r') --end;
            line.shrink(end);
            return true;
        }
    }
    line.shrink(got);
    return true;
}

void checkLength(const SecretBytes& passphrase) {
    if (passphrase.empty()) throw PassphraseError(tr("the passphrase is empty"));
    if (passphrase.size() > kMaxPassphrase)
        throw PassphraseError(trn("the passphrase is longer than %s byte",
                                  "the passphrase is longer than %s bytes", kMaxPassphrase,
                                  {std::to_string(kMaxPassphrase)}));
}

// The terminal's settings while echo is off, for the signal handler that puts them back.
struct termios savedTerminal;
volatile std::sig_atomic_t terminalFd = -1;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Async-signal-safe: the terminal's settings back, then the signal again with its default
// action (reset on entry by SA_RESETHAND), which ends the process once this returns.
extern "C" void restoreTerminalAndRaise(int signal) {
    const int saved = errno;
    if (terminalFd >= 0) tcsetattr(terminalFd, TCSAFLUSH, &savedTerminal);
    std::raise(signal);
    errno = saved;
}

// Echo off on the terminal for the object's life; typed line breaks still show.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd, &savedTerminal) != 0) return;
        terminalFd = fd;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndRaise;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
        // A signal ignored from the start (a background job's, nohup's) stays ignored.
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (sigaction(kSignals[i], nullptr, &previous_[i]) == 0 &&
                previous_[i].sa_handler != SIG_IGN)
                sigaction(kSignals[i], &action, nullptr);
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        on_ = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (terminalFd < 0) return;
        tcsetattr(fd_, TCSAFLUSH, &savedTerminal);
        terminalFd = -1;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool on() const { return on_; }

private:
    int fd_;
    bool on_ = false;
    struct sigaction previous_[std::size(kSignals)]{};
};

// Asks on the terminal open as in, with echo off, after writing prompt to out.
SecretBytes askWithoutEcho(int in, int out, std::string_view prompt) {
    SecretBytes answer;
    {
        const EchoOff echoOff(in);
        // Never ask with echo on: the passphrase would show on the screen.
        if (!echoOff.on())
            throw PassphraseError(tr("cannot turn off the terminal's echo; use --passphrase-file"));
        if (::write(out, prompt.data(), prompt.size()) < 0 || !readLine(in, answer))
            throw PassphraseError(tr("cannot ask the passphrase on the terminal"));
    }
    checkLength(answer);
    return answer;
}

// The passphrase asked on a terminal; with confirm, asked twice and two different answers
// refused.
SecretBytes ask(int in, int out, bool confirm) {
    SecretBytes passphrase = askWithoutEcho(in, out, tr("Passphrase: "));
    if (confirm && !askWithoutEcho(in, out, tr("Passphrase again: ")).sameAs(passphrase))
        throw PassphraseError(tr("the two passphrases differ"));
    return passphrase;
}

class Terminal {
public:
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw PassphraseError(
                tr("no terminal to ask the passphrase on; use --passphrase-file"));
    }
    ~Terminal() { ::close(fd_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

SecretBytes passphraseFromFile(const std::string& path, bool confirm) {
    const bool standardInput = path == "-";
    // Typed at a terminal, it is asked as --ask-passphrase asks, its prompt on standard error
    // with the tool's other prompts.
    if (standardInput && ::isatty(STDIN_FILENO) == 1)
        return ask(STDIN_FILENO, STDERR_FILENO, confirm);
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw makeFileError(FileErrc::CannotOpen, path, errno, FileRole::Passphrase);
    SecretBytes passphrase;
    const bool read = readLine(fd, passphrase);
    const int reason = errno;
    if (!standardInput) ::close(fd);
    if (!read) throw makeFileError(FileErrc::ReadPastEnd, path, reason, FileRole::Passphrase);
    checkLength(passphrase);
    return passphrase;
}

SecretBytes passphraseFromTerminal(bool confirm) {
    const Terminal terminal;
    return ask(terminal.fd(), terminal.fd(), confirm);
}

} // namespace mirovant::cli
