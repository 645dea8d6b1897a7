// A save the system refuses is reported by the tool with the system's own reason, each one its
// own, and nothing is written.
#include "CliHarness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace clitest;
namespace fs = std::filesystem;

// Sets or clears a file's append-only flag; 0 or the errno of a filesystem without it.
int setAppendOnly(const std::string& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return errno;
    int flags = 0;
    int r = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    if (r == 0) {
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        r = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    const int e = r == 0 ? 0 : errno;
    ::close(fd);
    return e;
}

class CliSaveRefusal : public testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.path("in.bmp"), makeBmp24({.width = 64, .height = 64, .seed = 3}));
    }
    // Encodes into out and expects the refusal (exit 1) with the wording and reason given.
    void expectRefused(const std::string& out, const std::string& wording, int reason) {
        const RunResult run =
            runCli(dir, {"encode", "-f", dir.path("in.bmp"), out, "--text", "abc"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(wording + ": " + std::strerror(reason)), std::string::npos)
            << run.err;
    }
    TempDir dir;
};

TEST_F(CliSaveRefusal, ANameTooLongAndALinkLoop) {
    const std::string longName = dir.path(std::string(300, 'n') + ".bmp");
    expectRefused(longName, "Cannot create file " + longName, ENAMETOOLONG);
    fs::create_symlink("b.bmp", dir.path("a.bmp"));
    fs::create_symlink("a.bmp", dir.path("b.bmp"));
    expectRefused(dir.path("a.bmp"), "Cannot create file " + dir.path("a.bmp"), ELOOP);
    EXPECT_TRUE(fs::is_symlink(dir.path("a.bmp")));
}

TEST_F(CliSaveRefusal, AnAppendOnlyTarget) {
    const std::string out = dir.path("log.bmp");
    writeFile(out, std::string("old"));
    if (const int e = setAppendOnly(out, true))
        GTEST_SKIP() << "no append-only flag here: " << std::strerror(e);
    expectRefused(out, "Cannot create file " + out, EPERM);
    EXPECT_EQ(setAppendOnly(out, false), 0);
    EXPECT_EQ(readFile(out), (Bytes{'o', 'l', 'd'}));
}

TEST_F(CliSaveRefusal, AFullDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    const std::string small = dir.path("small");
    fs::create_directory(small);
    if (::mount("mirovant", small.c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "no small filesystem: " << std::strerror(errno);
    expectRefused(small + "/out.bmp", "Stream write error", ENOSPC);
    EXPECT_TRUE(fs::is_empty(small));
    ::umount2(small.c_str(), MNT_DETACH);
}

} // namespace
