#include "CliHarness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    args_.insert(args_.begin(), MIROVANT_CLI);
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
}

RunResult runCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
                 int errFd, const std::vector<std::string>& locale) {
    const std::string in = dir.path(".stdin"), out = dir.path(".stdout"), err = dir.path(".stderr");
    writeFile(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);

    const ToolCall call(args, locale);
    pid_t pid;
    RunResult result;
    if (posix_spawn(&pid, MIROVANT_CLI, &actions, nullptr, call.argv(), call.envp()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readText(out);
    if (errFd < 0) result.err = readText(err);
    return result;
}

} // namespace clitest
