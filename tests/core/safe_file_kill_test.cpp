// A save killed (SIGKILL, which nothing can catch) at every step it takes: the file is then the
// old one or the new one, whole, or its old contents are in a complete copy that leftoverCopyOf
// finds and that refuses the next save; where the filesystem creates files without a name, no
// temporary file is left behind.
#include "FileError.h"
#include "SafeFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

using FileBytes = std::vector<std::uint8_t>;

const FileBytes kOld(9000, 'o');
// Written in four parts, so that a kill can come between them.
const FileBytes kNew = [] {
    FileBytes all;
    for (const char c : {'a', 'b', 'c', 'd'}) all.insert(all.end(), 3000, std::uint8_t(c));
    return all;
}();

// Stops the process at the hold-th step of a save: before each system call, and again halfway
// through each write of a part and each copy of the old contents (the half done). It tells the
// parent through a pipe which call it stopped at, then waits for the signal that ends it.
struct Holding : FileCalls {
    int hold = 0;
    int ready = -1;
    bool unnamed = true;   // false: as on a filesystem without O_TMPFILE
    std::string notInside; // new files here are refused (a folder that is not writable)
    mutable int steps = 0;

    void step(const char* call) const {
        if (++steps != hold) return;
        (void)::write(ready, call, std::strlen(call));
        ::close(ready);
        for (;;) ::pause();
    }
    // A whole part or copy is cut in two; its second half goes whole.
    static std::size_t halved(std::size_t size) { return size > 2000 ? size / 2 : size; }
    static bool creates(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }
    int open(const char* path, int flags, mode_t mode) const override {
        step("open");
        if ((flags & O_TMPFILE) == O_TMPFILE && !unnamed) return errno = EOPNOTSUPP, -1;
        if (creates(flags) && !notInside.empty() && std::string(path).starts_with(notInside))
            return errno = EACCES, -1;
        return FileCalls::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) const override {
        step("write");
        const ssize_t n = FileCalls::write(fd, data, halved(size));
        step("write, half done");
        return n;
    }
    ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size,
                            unsigned flags) const override {
        step("copy");
        const ssize_t n =
            FileCalls::copy_file_range(in, inOffset, out, outOffset, halved(size), flags);
        step("copy, half done");
        return n;
    }
    int fsync(int fd) const override { return step("fsync"), FileCalls::fsync(fd); }
    int close(int fd) const override { return step("close"), FileCalls::close(fd); }
    int rename(const char* a, const char* b) const override {
        return step("rename"), FileCalls::rename(a, b);
    }
    int linkat(int a, const char* b, int c, const char* d, int e) const override {
        return step("link"), FileCalls::linkat(a, b, c, d, e);
    }
    int unlink(const char* path) const override { return step("unlink"), FileCalls::unlink(path); }
    int fchown(int fd, uid_t u, gid_t g) const override {
        return step("fchown"), FileCalls::fchown(fd, u, g);
    }
    int fsetxattr(int fd, const char* n, const void* v, std::size_t s, int f) const override {
        return step("fsetxattr"), FileCalls::fsetxattr(fd, n, v, s, f);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        return step("fallocate"), FileCalls::fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override {
        return step("ftruncate"), FileCalls::ftruncate(fd, length);
    }
};

struct Scenario {
    const char* name;
    bool exists;   // the target has old contents
    bool linked;   // a second hard link: written in place
    bool writable; // the folder takes new files
    bool unnamed;  // the filesystem creates files without a name
};

// What the kills of one scenario left, over all its steps.
struct Tally {
    int steps = 0, old = 0, fresh = 0, copyAnnounced = 0, temporaries = 0, broken = 0;
};

class SafeFileKilled : public testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CACHE_HOME", cache.root().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    std::string target() const { return scratch.path("target.bmp"); }

    void reset(const Scenario& s) const {
        fs::remove_all(cache.root() / "mirovant");
        for (const auto& entry : fs::directory_iterator(scratch.root())) fs::remove(entry.path());
        if (s.exists) test::writeFile(target(), kOld);
        if (s.linked) fs::create_hard_link(target(), scratch.path("link.bmp"));
    }

    // Runs the save in a child held at step hold and killed there. The call it was held at, or
    // "" when the save ended before reaching that step.
    std::string killAt(const Scenario& s, int hold) const {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return "pipe failed";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            Holding holding;
            holding.hold = hold;
            holding.ready = pipeFds[1];
            holding.unnamed = s.unnamed;
            if (!s.writable) holding.notInside = scratch.root().string();
            try {
                replaceFileWith(
                    target(), 100000,
                    [](FileSink& sink) {
                        for (std::size_t at = 0; at < kNew.size(); at += 3000)
                            sink.write({kNew.data() + at, 3000});
                    },
                    holding);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string call;
        char buffer[64];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;)
            if (n > 0)
                call.append(buffer, std::size_t(n));
            else if (errno != EINTR)
                break;
        ::close(pipeFds[0]);
        if (!call.empty()) ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (call.empty()) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        return call;
    }

    // Names in the folder other than the file, its link and the announced copy.
    std::vector<std::string> othersBeside(const std::optional<std::string>& copy) const {
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(scratch.root())) {
            const std::string name = entry.path().filename();
            if (name != "target.bmp" && name != "link.bmp" && entry.path() != copy)
                others.push_back(name);
        }
        for (const auto& entry : fs::directory_iterator(cache.root()))
            if (entry.is_directory())
                for (const auto& inside : fs::directory_iterator(entry.path()))
                    if (inside.path() != copy) others.push_back(inside.path());
        return others;
    }

    // Kills the save at each of its steps in turn and checks what each kill left.
    Tally killAtEveryStep(const Scenario& s) const {
        Tally tally;
        for (int hold = 1;; ++hold) {
            reset(s);
            const std::string call = killAt(s, hold);
            SCOPED_TRACE(std::string(s.name) + ", killed at step " + std::to_string(hold) + " (" +
                         (call.empty() ? "after the save" : call) + ")");
            const bool there = fs::exists(target());
            const FileBytes now = there ? test::readFile(target()) : FileBytes{};
            const auto copy = leftoverCopyOf(target());
            const bool isOld = s.exists ? there && now == kOld : !there;
            const bool isNew = there && now == kNew;
            if (copy) {
                // A copy is announced only once complete.
                EXPECT_TRUE(s.linked || !s.writable) << "a copy from an atomic save";
                EXPECT_EQ(test::readFile(*copy), kOld);
                try {
                    const std::span<const std::uint8_t> part(kNew);
                    replaceFile(target(), std::span(&part, 1));
                    ADD_FAILURE() << "a save went over a file with a copy left";
                } catch (const UnfinishedSave& refused) {
                    EXPECT_EQ(refused.copy(), *copy);
                }
            }
            const auto others = othersBeside(copy);
            // Named only between the link and the rename, with every signal held.
            const bool namedWindow =
                s.exists && !s.linked && s.writable && (call == "close" || call == "rename");
            if (!others.empty() && s.unnamed && !namedWindow)
                ADD_FAILURE() << "left behind: " << others.front();
            tally.temporaries += !others.empty();
            EXPECT_TRUE(isOld || isNew || copy) << "neither old nor new, and no copy";
            tally.old += isOld;
            tally.fresh += isNew;
            tally.copyAnnounced += !isOld && !isNew && copy;
            tally.broken += !isOld && !isNew && !copy;
            if (call.empty()) {
                EXPECT_TRUE(isNew);
                EXPECT_FALSE(copy) << "the copy outlived the save";
                break;
            }
            ++tally.steps;
        }
        return tally;
    }

    test::TempDir scratch, cache;
};

TEST_F(SafeFileKilled, AtEveryStepTheFileIsOldOrNewOrItsCopyIsAnnounced) {
    const Scenario scenarios[] = {
        {"atomic over a file", true, false, true, true},
        {"atomic, a new file", false, false, true, true},
        {"atomic, named temporary file", true, false, true, false},
        {"in place, second hard link", true, true, true, true},
        {"in place, folder not writable: copy in the cache", true, false, false, true},
        {"in place, named copy", true, true, true, false},
    };
    for (const Scenario& s : scenarios) {
        const Tally t = killAtEveryStep(s);
        std::cout << s.name << ": " << t.steps << " kills; old " << t.old << ", new " << t.fresh
                  << ", neither but the copy announced " << t.copyAnnounced << ", neither "
                  << t.broken << "; something left beside " << t.temporaries << "\n";
        EXPECT_EQ(t.broken, 0) << s.name;
        EXPECT_GT(t.steps, 5) << s.name;
    }
}

} // namespace
