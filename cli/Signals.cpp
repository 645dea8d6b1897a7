#include "Signals.h"

#include "SafeFile.h"

#include <cerrno>
#include <csignal>

namespace mirovant::cli {
namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: an unlink of a path kept in a fixed buffer, then the signal again with its
// default action (reset on entry by SA_RESETHAND), which ends the process once this returns.
extern "C" void onEndingSignal(int signal) {
    const int saved = errno;
    removeTemporaryFileNow();
    std::raise(signal);
    errno = saved;
}

} // namespace

void removeTemporaryOnSignals() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEnding) sigaddset(&action.sa_mask, signal);
    for (const int signal : kEnding) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

} // namespace mirovant::cli
