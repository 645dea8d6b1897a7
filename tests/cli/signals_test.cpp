// The tool ended by a signal in the middle of a save: the temporary file goes, the old file stays
// byte for byte, and the status is the signal's.
#include "CliHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/fanotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace clitest;

pid_t startCli(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    const ToolCall call(args, {});
    // A test run started in the background inherits SIGINT ignored, which the tool rightly
    // leaves alone; the tool under test starts with the signals a terminal's user would reach.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, MIROVANT_CLI, &actions, &attributes, call.argv(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string pathOf(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, std::size_t(n)) : std::string();
}

// Runs the tool with its opens in the marked folder held for our permission (fanotify): at the
// open for which `at` (given the file's name) says so, the signal is sent before the open may
// finish, so the save is always caught at that point. The tool's wait status, and whether the
// signal was sent.
struct Caught {
    int status = -1;
    bool sent = false;
};

Caught runCaught(int fan, const std::vector<std::string>& args, int signal,
                 const std::function<bool(const std::string&)>& at) {
    Caught caught;
    const pid_t pid = startCli(args);
    if (pid < 0) return caught;
    const int exited = int(::syscall(SYS_pidfd_open, pid, 0));
    for (bool running = true; running;) {
        pollfd fds[] = {{fan, POLLIN, 0}, {exited, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        if (fds[1].revents & POLLIN) running = false;
        if (!(fds[0].revents & POLLIN)) continue;
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t got = ::read(fan, buffer, sizeof buffer);
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            const std::string name = std::filesystem::path(pathOf(event->fd)).filename();
            if (!caught.sent && at(name)) {
                caught.sent = true;
                ::kill(pid, signal);
            }
            const fanotify_response allow{event->fd, FAN_ALLOW};
            (void)::write(fan, &allow, sizeof allow);
            ::close(event->fd);
        }
    }
    ::waitpid(pid, &caught.status, 0);
    ::close(exited);
    return caught;
}

// A fanotify group watching the opens in folder, or -1 (with the reason) where this system has
// none for us.
int watchOpens(const std::string& folder, std::string& why) {
    const int fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fan < 0) return why = std::strerror(errno), -1;
    if (::fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        folder.c_str()) == 0)
        return fan;
    why = std::strerror(errno);
    ::close(fan);
    return -1;
}

std::vector<std::string> namesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root()))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const struct {
    int signal;
    int shellStatus;
} kSignals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

TEST(CliSignals, ASaveEndedBySignalLeavesTheOldFileAndNoTemporary) {
    if (::geteuid() != 0) GTEST_SKIP() << "holding the tool's opens (fanotify) needs root";
    for (const auto& c : kSignals) {
        SCOPED_TRACE(strsignal(c.signal));
        TempDir dir;
        const Bytes old = makeBmp24({.width = 40, .height = 30, .seed = 2});
        writeFile(dir.path("in.bmp"), makeBmp24({.width = 64, .height = 64, .seed = 1}));
        writeFile(dir.path("out.bmp"), old);
        std::string why;
        const int fan = watchOpens(dir.root(), why);
        if (fan < 0) GTEST_SKIP() << "no fanotify permission events: " << why;
        // Unnamed (O_TMPFILE, shown as "#inode (deleted)"), or named where it must be.
        const auto temporary = [](const std::string& name) {
            return (name.starts_with("#") && name.ends_with(" (deleted)")) ||
                   (name.starts_with(".out.bmp.") && name.ends_with(".tmp"));
        };
        const Caught caught = runCaught(
            fan, {"encode", "-f", dir.path("in.bmp"), dir.path("out.bmp"), "--text", "abc"},
            c.signal, temporary);
        ::close(fan); // before this process opens anything there itself

        EXPECT_TRUE(caught.sent);
        ASSERT_TRUE(WIFSIGNALED(caught.status)) << "status " << caught.status;
        EXPECT_EQ(128 + WTERMSIG(caught.status), c.shellStatus);
        EXPECT_EQ(readFile(dir.path("out.bmp")), old);
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.bmp", "out.bmp"}));
    }
}

TEST(CliSignals, AWriteInPlaceIsFinishedWholeBeforeTheSignalEndsTheTool) {
    if (::geteuid() != 0) GTEST_SKIP() << "holding the tool's opens (fanotify) needs root";
    for (const auto& c : kSignals) {
        SCOPED_TRACE(strsignal(c.signal));
        TempDir dir;
        writeFile(dir.path("in.bmp"), makeBmp24({.width = 64, .height = 64, .seed = 1}));
        const std::vector<std::string> encode = {"encode", dir.path("in.bmp"), dir.path("want.bmp"),
                                                 "--text", "abc"};
        ASSERT_EQ(runCli(dir, encode).exitCode, 0);
        writeFile(dir.path("out.bmp"), makeBmp24({.width = 40, .height = 30, .seed = 2}));
        // A second hard link: the file is written in place.
        std::filesystem::create_hard_link(dir.path("out.bmp"), dir.path("link.bmp"));
        std::string why;
        const int fan = watchOpens(dir.root(), why);
        if (fan < 0) GTEST_SKIP() << "no fanotify permission events: " << why;
        // The target is opened to read its attributes, then to be written.
        int opens = 0;
        const Caught caught = runCaught(
            fan, {"encode", "-f", dir.path("in.bmp"), dir.path("out.bmp"), "--text", "abc"},
            c.signal, [&](const std::string& name) { return name == "out.bmp" && ++opens == 2; });
        ::close(fan);

        EXPECT_TRUE(caught.sent);
        ASSERT_TRUE(WIFSIGNALED(caught.status)) << "status " << caught.status;
        EXPECT_EQ(128 + WTERMSIG(caught.status), c.shellStatus);
        EXPECT_EQ(readFile(dir.path("link.bmp")), readFile(dir.path("want.bmp")));
    }
}

} // namespace
