// Saving a file so that it stays the file it was: atomic where a rename keeps it, in place (with a
// copy of the old contents until the new ones are whole) where it would not, the temporary file
// private, links followed as the kernel would, and each failure with the system's reason.
#include "FileError.h"
#include "SafeFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <iterator>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

using FileBytes = std::vector<std::uint8_t>;

constexpr uid_t kNobody = 65534;

FileBytes bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// New contents in two parts, so that a failure can come between them.
const FileBytes kHead = bytesOf(std::string(3000, 'h'));
const FileBytes kTail = bytesOf(std::string(2000, 't'));
const FileBytes kOld = bytesOf("the old contents, longer than nothing, " + std::string(6000, 'o'));

FileBytes newContents() {
    FileBytes all = kHead;
    all.insert(all.end(), kTail.begin(), kTail.end());
    return all;
}

bool creates(int flags) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

// Each call can be made to fail with an errno; creating the temporary file and reserving space
// for it are told from the same calls on the target. `create` refuses new files in the test's
// folder only (as a folder that is not writable would), not in the cache folder.
struct Faults : FileCalls {
    int create = 0, chown = 0, xattr = 0, reserveTemporary = 0, reserveInPlace = 0;
    int secondWrite = 0, truncate = 0, sync = 0, closing = 0, renaming = 0;
    bool unnamed = true; // false: the filesystem offers no O_TMPFILE
    std::string folder;  // where `create` applies
    std::function<void()> onFirstWrite, afterAttribute;
    mutable int temporary = -1;
    mutable int writes = 0;

    static int fail(int e) { return errno = e, -1; }
    int open(const char* path, int flags, mode_t mode) const override {
        if ((flags & O_TMPFILE) == O_TMPFILE && !unnamed) return fail(EOPNOTSUPP);
        if (creates(flags) && create && std::string(path).starts_with(folder)) return fail(create);
        const int fd = FileCalls::open(path, flags, mode);
        if (creates(flags)) temporary = fd;
        return fd;
    }
    ssize_t write(int fd, const void* data, std::size_t size) const override {
        if (++writes == 1 && onFirstWrite) onFirstWrite();
        if (writes == 2 && secondWrite) return fail(secondWrite);
        return FileCalls::write(fd, data, size);
    }
    int fchown(int fd, uid_t u, gid_t g) const override {
        return chown ? fail(chown) : FileCalls::fchown(fd, u, g);
    }
    int fsetxattr(int fd, const char* n, const void* v, std::size_t s, int f) const override {
        if (xattr) return fail(xattr);
        const int r = FileCalls::fsetxattr(fd, n, v, s, f);
        if (afterAttribute) afterAttribute();
        return r;
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        const int e = fd == temporary ? reserveTemporary : reserveInPlace;
        return e ? fail(e) : FileCalls::fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override {
        return truncate ? fail(truncate) : FileCalls::ftruncate(fd, length);
    }
    int fsync(int fd) const override { return sync ? fail(sync) : FileCalls::fsync(fd); }
    int close(int fd) const override {
        if (fd == temporary) temporary = -1;
        const int r = FileCalls::close(fd);
        return closing ? fail(closing) : r;
    }
    int rename(const char* a, const char* b) const override {
        return renaming ? fail(renaming) : FileCalls::rename(a, b);
    }
};

class SafeFile : public testing::Test {
protected:
    // Copies of old contents that go to the cache folder go to one of the test's own.
    void SetUp() override { ::setenv("XDG_CACHE_HOME", cache.root().c_str(), 1); }
    void TearDown() override {
        ::unsetenv("XDG_CACHE_HOME");
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            setFlags(entry.path().string(), 0); // an append-only file left by a failed check
    }
    Faults faultsHere() const {
        Faults faults;
        faults.folder = dir.string();
        return faults;
    }
    // The copies of old contents in the cache folder.
    std::vector<std::string> cachedCopies() const {
        std::vector<std::string> all;
        if (fs::exists(cache.root() / "mirovant"))
            for (const auto& entry : fs::directory_iterator(cache.root() / "mirovant"))
                all.push_back(entry.path().string());
        return all;
    }

    std::string path(const std::string& name) const { return scratch.path(name); }
    void writeFile(const std::string& name, const FileBytes& bytes) const {
        test::writeFile(path(name), bytes);
    }
    FileBytes readFile(const std::string& name) const { return test::readFile(path(name)); }
    struct stat statOf(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(::stat(path(name).c_str(), &st), 0) << name;
        return st;
    }
    // Names in the folder, hidden temporary files included.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir))
            all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string temporaryOf(const std::string& name) const {
        for (const std::string& n : names())
            if (n.starts_with("." + name + ".") && n.ends_with(".tmp")) return path(n);
        return {};
    }
    // The error a save gives, after checking it leaves no temporary file.
    FileError saveError(const std::string& name, const FileCalls& calls = systemFileCalls()) {
        const auto before = names();
        try {
            save(name, calls);
        } catch (const FileError& e) {
            EXPECT_EQ(names(), before) << "a file was left or taken away";
            return e;
        }
        ADD_FAILURE() << "no error saving " << name;
        return makeFileError(FileErrc::TextTooLarge);
    }
    void save(const std::string& name, const FileCalls& calls = systemFileCalls()) {
        const std::span<const std::uint8_t> parts[] = {kHead, kTail};
        replaceFile(path(name), parts, calls);
    }
    static int setFlags(const std::string& file, int flags) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return errno;
        int current = 0;
        int r = ::ioctl(fd, FS_IOC_GETFLAGS, &current);
        if (r == 0 && (current & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) != flags) {
            current = (current & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | flags;
            r = ::ioctl(fd, FS_IOC_SETFLAGS, &current);
        }
        const int e = r == 0 ? 0 : errno;
        ::close(fd);
        return e;
    }
    test::TempDir scratch, cache;
    const fs::path& dir = scratch.root();
};

void expectError(const FileError& e, FileErrc code, int reason, const std::string& name = {}) {
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(e.reason(), reason) << std::strerror(e.reason());
    // The window's words stay the platform's, the reason goes beside them.
    EXPECT_STREQ(e.what(), makeFileError(code, name).what());
}

TEST_F(SafeFile, AtomicFailuresLeaveTheOldFileAndNoTemporary) {
    struct Case {
        const char* name;
        int Faults::*step;
        int reason;
    };
    const Case cases[] = {
        {"full disk", &Faults::secondWrite, ENOSPC},
        {"quota", &Faults::secondWrite, EDQUOT},
        {"flush", &Faults::sync, EIO},
        {"close", &Faults::closing, EIO},
        {"rename", &Faults::renaming, EXDEV},
        {"reserve", &Faults::reserveTemporary, EIO},
        {"give the reserved space back", &Faults::truncate, EIO},
    };
    for (const bool unnamed : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? "" : ", named temporary file"));
            writeFile("target.bmp", kOld);
            const ino_t inode = statOf("target.bmp").st_ino;
            Faults faults;
            faults.unnamed = unnamed;
            faults.*c.step = c.reason;
            expectError(saveError("target.bmp", faults), FileErrc::WriteFailed, c.reason);
            EXPECT_EQ(readFile("target.bmp"), kOld);
            EXPECT_EQ(statOf("target.bmp").st_ino, inode);
        }
    // A writer's own exception passes as it stands.
    EXPECT_THROW(replaceFileWith(path("target.bmp"), 10, [](FileSink&) { throw 42; }), int);
    EXPECT_EQ(readFile("target.bmp"), kOld);
    EXPECT_EQ(names(), std::vector<std::string>{"target.bmp"});
}

TEST_F(SafeFile, WhereARenameWouldChangeTheFileItIsWrittenInPlace) {
    struct Case {
        const char* name;
        int Faults::*step; // made to fail, or none
        int reason;
        bool linked;
    };
    const Case cases[] = {
        {"plain file: renamed", nullptr, 0, false},
        {"second hard link", nullptr, 0, true},
        {"folder not writable", &Faults::create, EACCES, false},
        {"owner cannot be given", &Faults::chown, EPERM, false},
        {"no room for a second copy", &Faults::reserveTemporary, ENOSPC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("target.bmp", kOld);
        fs::remove(dir / "link.bmp");
        if (c.linked) fs::create_hard_link(dir / "target.bmp", dir / "link.bmp");
        const ino_t inode = statOf("target.bmp").st_ino;
        Faults faults = faultsHere();
        if (c.step) faults.*c.step = c.reason;
        save("target.bmp", faults);
        // The old contents were longer: the file is cut to the new ones.
        EXPECT_EQ(readFile("target.bmp"), newContents());
        EXPECT_EQ(statOf("target.bmp").st_ino == inode, c.step || c.linked);
        if (c.linked) {
            EXPECT_EQ(readFile("link.bmp"), newContents());
        }
        // The copy of the old contents is gone once the new ones are whole.
        EXPECT_EQ(names().size(), c.linked ? 2u : 1u);
        EXPECT_TRUE(cachedCopies().empty());
    }
}

TEST_F(SafeFile, InPlaceAFailureAtAnyStepPutsTheOldContentsBack) {
    struct Case {
        const char* name;
        int Faults::*step;
        int reason;
        bool copyKept; // the old contents could not be put back: their copy stays, announced
    };
    const Case cases[] = {
        {"no space to reserve", &Faults::reserveInPlace, ENOSPC, false},
        {"over quota", &Faults::reserveInPlace, EDQUOT, false},
        {"no copy can be flushed", &Faults::sync, EIO, false},
        {"write", &Faults::secondWrite, EIO, false},
        {"close", &Faults::closing, EIO, false},
        {"cut to size, also when putting back", &Faults::truncate, EIO, true},
    };
    writeFile("target.bmp", kOld);
    fs::create_hard_link(dir / "target.bmp", dir / "link.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("target.bmp", kOld);
        Faults faults;
        faults.*c.step = c.reason;
        if (!c.copyKept) {
            expectError(saveError("target.bmp", faults), FileErrc::WriteFailed, c.reason);
        } else {
            EXPECT_THROW(save("target.bmp", faults), FileError);
            const auto copy = leftoverCopyOf(path("target.bmp"));
            ASSERT_TRUE(copy.has_value());
            EXPECT_EQ(*copy, path(".target.bmp.mirovant-old"));
            EXPECT_EQ(test::readFile(*copy), kOld);
            fs::remove(*copy);
        }
        EXPECT_EQ(readFile("target.bmp"), kOld);
        EXPECT_EQ(statOf("target.bmp").st_nlink, 2u);
    }

    // A filesystem that reserves nothing: the free space decides.
    Faults unsupported;
    unsupported.reserveInPlace = EOPNOTSUPP;
    writeFile("target.bmp", kOld);
    save("target.bmp", unsupported);
    EXPECT_EQ(readFile("link.bmp"), newContents());
    writeFile("target.bmp", kOld);
    const auto huge = [](FileSink& sink) { sink.write(kHead); };
    try {
        replaceFileWith(path("target.bmp"), std::uint64_t(1) << 60, huge, unsupported);
        FAIL() << "a size past the free space was taken";
    } catch (const FileError& e) {
        expectError(e, FileErrc::WriteFailed, ENOSPC);
    }
    EXPECT_EQ(readFile("target.bmp"), kOld);
}

TEST_F(SafeFile, InPlaceASourceThatFailsLatePutsTheOldContentsBack) {
    // Half the new contents are in when the picture being read turns out broken.
    const auto late = [](FileSink& sink) {
        sink.write(kHead);
        throw makeFileError(FileErrc::ReadPastEnd, {}, EIO);
    };
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "copy beside the file" : "copy in the cache folder");
        writeFile("target.bmp", kOld);
        fs::remove(dir / "link.bmp");
        fs::create_hard_link(dir / "target.bmp", dir / "link.bmp");
        Faults faults = faultsHere();
        if (!writable) faults.create = EACCES;
        try {
            replaceFileWith(path("target.bmp"), 10000, late, faults);
            ADD_FAILURE() << "the failure was not passed on";
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), FileErrc::ReadPastEnd);
        }
        EXPECT_EQ(readFile("link.bmp"), kOld);
        EXPECT_EQ(names(), (std::vector<std::string>{"link.bmp", "target.bmp"}));
        EXPECT_TRUE(cachedCopies().empty());
    }
}

// Takes part of the space asked for, then says the disk is full, as a filesystem may.
struct PartlyReserving : Faults {
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        if (mode != FALLOC_FL_KEEP_SIZE) return FileCalls::fallocate(fd, mode, offset, length);
        FileCalls::fallocate(fd, mode, offset, length / 2);
        return fail(ENOSPC);
    }
};

TEST_F(SafeFile, TheSpaceReservedIsGivenBackOnceWritten) {
    // 64 MiB reserved for the most the contents might take, 3000 bytes written.
    constexpr std::uint64_t kReserved = std::uint64_t(64) << 20;
    constexpr std::int64_t kNeeded = 64 << 10; // the 3000 bytes, and room for any block size
    const auto small = [](FileSink& sink) { sink.write(kHead); };
    const auto occupied = [&] { return std::int64_t(statOf("target.bmp").st_blocks) * 512; };
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "atomic");
        writeFile("target.bmp", kOld);
        fs::remove(dir / "link.bmp");
        if (linked) fs::create_hard_link(dir / "target.bmp", dir / "link.bmp");
        replaceFileWith(path("target.bmp"), kReserved, small);
        EXPECT_EQ(readFile("target.bmp"), kHead);
        EXPECT_LE(occupied(), kNeeded);
    }
    // A reservation refused part way gives back what it took, and the file stays as it was.
    writeFile("target.bmp", kOld);
    try {
        replaceFileWith(path("target.bmp"), kReserved, small, PartlyReserving{});
        ADD_FAILURE() << "a reservation the disk refused was taken";
    } catch (const FileError& e) {
        expectError(e, FileErrc::WriteFailed, ENOSPC);
    }
    EXPECT_EQ(readFile("target.bmp"), kOld);
    EXPECT_LE(occupied(), kNeeded);
}

// Whether the user nobody may open file for reading, asked of a child process that takes that
// user's identity (the caller must be root).
bool nobodyCanRead(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::_exit(fd >= 0 ? 0 : errno == EACCES ? 1 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "child status " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An access ACL as the system stores it: user::rw- user:nobody:r-- group::r-- mask::r--
// other::r--, which is also mode 0644.
std::vector<char> aclForNobody() {
    const std::uint16_t entries[][2] = {{0x01, 6}, {0x02, 4}, {0x04, 4}, {0x10, 4}, {0x20, 4}};
    std::vector<char> acl(4 + 8 * std::size(entries));
    const std::uint32_t version = 2;
    std::memcpy(acl.data(), &version, 4);
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const std::uint32_t id = entries[i][0] == 0x02 ? kNobody : 0xFFFFFFFF;
        std::memcpy(&acl[4 + 8 * i], entries[i], 4);
        std::memcpy(&acl[4 + 8 * i + 4], &id, 4);
    }
    return acl;
}

TEST_F(SafeFile, TheTemporaryFileIsPrivateUntilWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user is needed: run as root";
    // Others may pass through the folder; only the file's own bits and ACL protect it.
    fs::permissions(dir, fs::perms(0755));
    const std::vector<char> acl = aclForNobody();
    writeFile("target.bmp", kOld);
    const bool withAcl = ::setxattr(path("target.bmp").c_str(), "system.posix_acl_access",
                                    acl.data(), acl.size(), 0) == 0;
    if (!withAcl) ::chmod(path("target.bmp").c_str(), 0644);
    if (!nobodyCanRead(path("target.bmp")))
        GTEST_SKIP() << "the user nobody cannot reach " << dir << " (TMPDIR not open to others)";

    for (const bool unnamed : {true, false})
        for (const char* name : {"target.bmp", "new.bmp"}) {
            SCOPED_TRACE(std::string(name) + (unnamed ? "" : ", named temporary file"));
            fs::remove(dir / "new.bmp");
            Faults watching;
            watching.unnamed = unnamed;
            // Unnamed, nobody can open it at all; named, its bits and ACL keep others out.
            const auto closed = [&] {
                struct stat st {};
                if (unnamed)
                    return ::fstat(watching.temporary, &st) == 0 && st.st_nlink == 0 &&
                           (st.st_mode & 0777) == 0600;
                const std::string temp = temporaryOf(name);
                return !temp.empty() && ::stat(temp.c_str(), &st) == 0 &&
                       (st.st_mode & 0777) == 0600 && !nobodyCanRead(temp);
            };
            bool seen = false;
            watching.onFirstWrite = [&] {
                EXPECT_TRUE(closed());
                seen = true;
            };
            // Not even while the old file's ACL is being copied.
            watching.afterAttribute = [&] { EXPECT_TRUE(closed()); };
            save(name, watching);
            EXPECT_TRUE(seen);
        }
    // Once renamed, the file is as open to others as the old one was.
    EXPECT_TRUE(nobodyCanRead(path("target.bmp")));
    EXPECT_EQ(statOf("target.bmp").st_mode & 07777, 0644u);
    if (!withAcl) GTEST_SKIP() << "the filesystem takes no ACL; checked with the mode alone";
}

std::vector<std::pair<std::string, std::string>> attributesOf(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> all;
    char names[4096];
    const ssize_t size = ::listxattr(file.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t n = ::getxattr(file.c_str(), names + at, value, sizeof value);
        all.emplace_back(names + at, std::string(value, n > 0 ? std::size_t(n) : 0));
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(SafeFile, KeepsOwnerGroupExtendedAttributesAndAcl) {
    writeFile("target.bmp", kOld);
    const std::string target = path("target.bmp");
    const char label[] = "holiday";
    if (::setxattr(target.c_str(), "user.mirovant.label", label, sizeof label, 0) != 0)
        GTEST_SKIP() << "the filesystem takes no extended attributes: " << std::strerror(errno);
    const std::vector<char> acl = aclForNobody();
    const bool withAcl =
        ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    ::chmod(target.c_str(), withAcl ? 0640 : 0604); // the ACL's mask follows the group bits
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    }
    const auto before = attributesOf(target);
    const struct stat old = statOf("target.bmp");

    save("target.bmp");
    const struct stat now = statOf("target.bmp");
    EXPECT_NE(now.st_ino, old.st_ino); // renamed: the way that keeps the old file until the end
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    EXPECT_EQ(now.st_mode, old.st_mode);
    EXPECT_EQ(attributesOf(target), before);
    EXPECT_EQ(readFile("target.bmp"), newContents());
    if (!withAcl) GTEST_SKIP() << "the filesystem takes no ACL; the user attribute was kept";

    // A folder's default ACL goes to a new file as the system gives it, and not onto a file that
    // had no ACL of its own.
    const std::string folder = path("shared");
    fs::create_directory(folder);
    if (::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no default ACL: " << std::strerror(errno);
    { std::ofstream(folder + "/made.bmp"); } // made as any program makes a file: mode 0666
    save("shared/new.bmp");
    EXPECT_EQ(statOf("shared/new.bmp").st_mode, statOf("shared/made.bmp").st_mode);
    EXPECT_EQ(attributesOf(folder + "/new.bmp"), attributesOf(folder + "/made.bmp"));
    ASSERT_EQ(::removexattr((folder + "/made.bmp").c_str(), "system.posix_acl_access"), 0);
    save("shared/made.bmp");
    EXPECT_TRUE(attributesOf(folder + "/made.bmp").empty());
    EXPECT_EQ(statOf("shared/made.bmp").st_mode & 07777, 0644u);
}

TEST_F(SafeFile, AttributesThatCannotBeCopiedMakeTheSaveInPlace) {
    writeFile("target.bmp", kOld);
    const char label[] = "x";
    if (::setxattr(path("target.bmp").c_str(), "user.mirovant", label, 1, 0) != 0)
        GTEST_SKIP() << "the filesystem takes no extended attributes";
    const ino_t inode = statOf("target.bmp").st_ino;
    Faults refusing;
    refusing.xattr = ENOTSUP;
    save("target.bmp", refusing);
    EXPECT_EQ(statOf("target.bmp").st_ino, inode);
    EXPECT_EQ(readFile("target.bmp"), newContents());
    EXPECT_EQ(attributesOf(path("target.bmp")).size(), 1u);
}

TEST_F(SafeFile, LinksAreFollowedAsTheKernelsProtectedSymlinksRuleAllows) {
    // A loop, and a chain longer than the system follows: nothing is written anywhere.
    fs::create_symlink("b.bmp", dir / "a.bmp");
    fs::create_symlink("a.bmp", dir / "b.bmp");
    expectError(saveError("a.bmp"), FileErrc::CannotCreate, ELOOP, path("a.bmp"));
    writeFile("end.bmp", kOld);
    std::string next = "end.bmp";
    for (int i = 0; i < 41; ++i) {
        const std::string link = "chain" + std::to_string(i) + ".bmp";
        fs::create_symlink(next, dir / link);
        next = link;
    }
    expectError(saveError(next), FileErrc::CannotCreate, ELOOP, path(next));
    save("chain39.bmp"); // 40 links: followed
    EXPECT_EQ(readFile("end.bmp"), newContents());
    EXPECT_TRUE(fs::is_symlink(dir / "chain1.bmp"));

    if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root";
    // In a sticky folder open to all, another user's link pointing at our file is refused...
    fs::create_directory(dir / "public");
    fs::permissions(dir / "public", fs::perms(01777));
    writeFile("mine.bmp", kOld);
    fs::create_symlink(path("mine.bmp"), dir / "public/planted.bmp");
    ASSERT_EQ(::lchown(path("public/planted.bmp").c_str(), kNobody, kNobody), 0);
    expectError(saveError("public/planted.bmp"), FileErrc::CannotCreate, EACCES,
                path("public/planted.bmp"));
    EXPECT_EQ(readFile("mine.bmp"), kOld);
    // ...but followed where the folder is theirs, or the link ours.
    ASSERT_EQ(::chown(path("public").c_str(), kNobody, kNobody), 0);
    save("public/planted.bmp");
    EXPECT_EQ(readFile("mine.bmp"), newContents());
    ASSERT_EQ(::chown(path("public").c_str(), 0, 0), 0);
    ASSERT_EQ(::lchown(path("public/planted.bmp").c_str(), 0, 0), 0);
    writeFile("mine.bmp", kOld);
    save("public/planted.bmp");
    EXPECT_EQ(readFile("mine.bmp"), newContents());
}

TEST_F(SafeFile, RefusalsSayWhy) {
    const std::string longName(300, 'n');
    expectError(saveError(longName), FileErrc::CannotCreate, ENAMETOOLONG, path(longName));
    expectError(saveError("no/such/folder.bmp"), FileErrc::CannotCreate, ENOENT,
                path("no/such/folder.bmp"));
    fs::create_directory(dir / "sub");
    expectError(saveError("sub"), FileErrc::CannotCreate, EISDIR, path("sub"));
    ::mkfifo(path("pipe").c_str(), 0600);
    expectError(saveError("pipe"), FileErrc::CannotCreate, EINVAL, path("pipe"));

    for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        SCOPED_TRACE(flag == FS_APPEND_FL ? "append-only" : "immutable");
        writeFile("kept.bmp", kOld);
        if (const int e = setFlags(path("kept.bmp"), flag)) {
            std::cout << "skipped: the flag cannot be set (" << std::strerror(e) << ")\n";
            continue;
        }
        expectError(saveError("kept.bmp"), FileErrc::CannotCreate, EPERM, path("kept.bmp"));
        EXPECT_EQ(readFile("kept.bmp"), kOld);
        EXPECT_EQ(setFlags(path("kept.bmp"), 0), 0);
    }
}

TEST_F(SafeFile, AFullDiskIsNamedAsSuch) {
    // A real full disk, where this process may mount a small one.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    fs::create_directory(dir / "small");
    if (::mount("mirovant", path("small").c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "no small filesystem: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{path("small")};
    expectError(saveError("small/new.bmp"), FileErrc::WriteFailed, ENOSPC);
    writeFile("small/old.bmp", bytesOf("tiny"));
    expectError(saveError("small/old.bmp"), FileErrc::WriteFailed, ENOSPC);
    EXPECT_EQ(readFile("small/old.bmp"), bytesOf("tiny"));
}

} // namespace
