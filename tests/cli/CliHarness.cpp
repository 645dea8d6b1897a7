/*
 * Runs the CLI binary in a child process in three ways. It can run it on a pseudo-terminal that
 * types answers when prompts appear, spawn it with standard streams redirected to files in a
 * temporary folder, or fork it under CPU and memory limits, optionally as nobody. ToolCall builds
 * argv and envp with the caller's locale variables removed, and results are read back from the
 * files.
 */
#include "CliHarness.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

extern char** environ;

namespace clitest {
namespace {

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace

bool polishLocaleInstalled() {
    const locale_t polish = newlocale(LC_ALL_MASK, "pl_PL.UTF-8", nullptr);
    if (polish != nullptr) freelocale(polish);
    return polish != nullptr;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Dropping every locale variable means the child's language comes only from the extra
        // entries a test passes.
        if (entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") ||
            entry.starts_with("LC_"))
            continue;
        env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

ToolCall::ToolCall(const std::vector<std::string>& args, const std::vector<std::string>& locale)
    : args_(args), env_(environmentWith(locale)) {
    // argv_ and envp_ point into the strings of args_ and env_, so they are built only after the
    // binary name is inserted. The ToolCall must outlive any use of argv() or envp().
    args_.insert(args_.begin(), MIROVANT_CLI);
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
}

TerminalRun runOnTerminal(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& answers,
                          const std::vector<std::string>& locale) {
    // English prompts unless the test asks for a language, whatever the user's own.
    const ToolCall call(args, locale);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execve(MIROVANT_CLI, call.argv(), call.envp());
        // Exit code 127 means execve failed, which tells this case apart from the tool's own
        // codes.
        _exit(127);
    }
    TerminalRun run;
    if (pid < 0) return run;
    std::size_t answered = 0, searchFrom = 0;
    char buffer[4096];
    // Reading stops at end of file or at any error other than an interrupted read.
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0 || errno == EINTR;) {
        if (got <= 0) continue;
        run.seen.append(buffer, static_cast<std::size_t>(got));
        // The prompt is written once echo is off: only then is the answer typed.
        if (answered < answers.size()) {
            // Answers are matched in order, and each search starts after the previous match. So
            // two identical prompts, such as asking for a passphrase twice, get two answers only
            // if the prompt text really appears twice.
            const auto at = run.seen.find(answers[answered].first, searchFrom);
            if (at != std::string::npos) {
                searchFrom = at + answers[answered].first.size();
                const std::string& line = answers[answered++].second;
                if (write(master, line.data(), line.size()) < 0) break;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    struct termios settings {};
    // The terminal settings are read after the child exits, to show whether the tool turned echo
    // back on.
    run.echoAtEnd = tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    close(master);
    // A killed child is reported as 128 plus the signal number, as shells do.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

int spawnCli(const posix_spawn_file_actions_t& actions, const ToolCall& call) {
    pid_t pid;
    if (posix_spawn(&pid, MIROVANT_CLI, &actions, nullptr, call.argv(), call.envp()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult runCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
                 int errFd, const std::vector<std::string>& locale) {
    const std::string in = dir.path(".stdin"), out = dir.path(".stdout"), err = dir.path(".stderr");
    writeFile(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // When errFd is given, stderr goes straight to it and result.err stays empty.
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);

    const ToolCall call(args, locale);
    RunResult result;
    result.exitCode = spawnCli(actions, call);
    posix_spawn_file_actions_destroy(&actions);
    result.out = readText(out);
    if (errFd < 0) result.err = readText(err);
    return result;
}

BoundedRun runBounded(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& stdinPath, std::vector<int> closed, int outFd,
                      bool unprivileged) {
    const std::string out = dir.path(".out"), err = dir.path(".err");
    const ToolCall call(args, {});
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdinPath.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit codes 120, 122 and 121 mark harness failures (files, dropping privilege, exec)
        // rather than tool outcomes.
        if (in < 0 || o < 0 || e < 0) _exit(120);
        dup2(in, 0), dup2(outFd >= 0 ? outFd : o, 1), dup2(e, 2);
        close(in), close(o), close(e);
        // These descriptors are closed after the dup2 calls, so a test can run the tool with
        // descriptor 0, 1 or 2 missing.
        for (const int fd : closed) close(fd);
        // Groups and gid are dropped before uid, because once the uid is nobody the process may no
        // longer change them.
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(122);
        const rlimit cpu{kCpuSeconds, kCpuSeconds};
        setrlimit(RLIMIT_CPU, &cpu);
        // An address-space limit would break sanitizers, which reserve large regions. Under
        // sanitizers, allocations are capped through ASAN_OPTIONS and made to return null instead.
        if (!kSanitized) {
            const rlimit as{kAddressSpace, kAddressSpace};
            setrlimit(RLIMIT_AS, &as);
        } else {
            setenv("ASAN_OPTIONS", "max_allocation_size_mb=256:allocator_may_return_null=1", 1);
        }
        execv(MIROVANT_CLI, call.argv());
        _exit(121);
    }
    BoundedRun run;
    int status = 0;
    rusage usage{};
    // ru_maxrss gives the child's peak resident memory, in kilobytes on Linux.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.maxRssKb = usage.ru_maxrss;
    }
    const Bytes o = readFile(out), e = readFile(err);
    run.out.assign(o.begin(), o.end());
    run.err.assign(e.begin(), e.end());
    return run;
}

} // namespace clitest
