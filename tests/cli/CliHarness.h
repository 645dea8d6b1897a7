#pragma once
// Runs the built mirovant-cli in a temporary folder; files are made with the shared test support.

#include "support/Bmp24.h"
#include "support/HiddenText.h"
#include "support/TempDir.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace clitest {

using mirovant::test::Bytes;
using mirovant::test::hiddenText;
using mirovant::test::hideBits;
using mirovant::test::makeBmp24;
using mirovant::test::readFile;
using mirovant::test::TempDir;
using mirovant::test::writeFile;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool with args, standard input from input. When errFd >= 0 it becomes the tool's
// standard error (and err stays empty). The tool speaks English (no locale variables), unless
// locale gives some ("LANG=pl_PL.UTF-8").
RunResult runCli(const TempDir& dir, const std::vector<std::string>& args,
                 const std::string& input = {}, int errFd = -1,
                 const std::vector<std::string>& locale = {});

// This process's environment without the variables that choose a language, plus extra.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra);

// The tool's command line and environment (environmentWith(locale)) as exec and posix_spawn take
// them.
class ToolCall {
public:
    ToolCall(const std::vector<std::string>& args, const std::vector<std::string>& locale);
    ToolCall(const ToolCall&) = delete;
    ToolCall& operator=(const ToolCall&) = delete;
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    std::vector<std::string> args_, env_;
    std::vector<char*> argv_, envp_;
};

// Starts the tool with these file actions and waits for it: its exit code, 128 + the signal that
// ended it, or -1 when it could not be started.
int spawnCli(const posix_spawn_file_actions_t& actions, const ToolCall& call);

// The tool on a terminal of its own (a new session whose controlling terminal is a
// pseudo-terminal): answers each expected prompt once it shows, and gives all the terminal saw.
struct TerminalRun {
    int exitCode = -1;
    std::string seen;
    bool echoAtEnd = false; // the terminal's echo once the tool has ended
};

TerminalRun runOnTerminal(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& answers,
                          const std::vector<std::string>& locale = {});

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The goal for every hostile input: under 50 MB of memory and under a second.
inline constexpr long kMaxRssKb = 50 * 1024;
// The kernel's bounds: address space (a sanitizer reserves terabytes of it, so there the
// sanitizer's own allocation limit stands in) and processor time, which a busy machine does not
// stretch as it stretches the clock (an instrumented build gets more).
inline constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
inline constexpr rlim_t kCpuSeconds = kSanitized ? 30 : 1;

struct BoundedRun {
    int exitCode = -1;
    std::string out, err;
    long maxRssKb = 0;
};

// The user an unprivileged run takes when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// Runs the tool with args in a child bounded by setrlimit. stdinPath is its standard input;
// closed lists standard descriptors left closed; outFd, when >= 0, is its standard output;
// unprivileged drops root's rights first, so that file permissions hold.
BoundedRun runBounded(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& stdinPath = "/dev/null", std::vector<int> closed = {},
                      int outFd = -1, bool unprivileged = false);

// Whether the machine has the Polish locale the tool's Polish tests run in.
bool polishLocaleInstalled();

} // namespace clitest
