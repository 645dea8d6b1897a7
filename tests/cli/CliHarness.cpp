#include "CliHarness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

extern char** environ;

namespace clitest {
namespace {

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
    return v;
}
std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirovant-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

RunResult runCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
                 int errFd) {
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

    std::vector<char*> argv{const_cast<char*>(MIROVANT_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    RunResult result;
    if (posix_spawn(&pid, MIROVANT_CLI, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readText(out);
    if (errFd < 0) result.err = readText(err);
    return result;
}

Bytes makeBmp24(int width, int height, unsigned seed) {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t imageSize = stride * static_cast<std::size_t>(height);
    Bytes b(54 + imageSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;  // planes
    b[28] = 24; // bits per pixel
    put32(b, 34, static_cast<std::uint32_t>(imageSize));
    put32(b, 38, 2835); // 72 dpi
    put32(b, 42, 2835);
    std::mt19937 rng(seed);
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row)
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 3; ++i)
            b[54 + row * stride + i] = static_cast<std::uint8_t>(rng());
    return b;
}

namespace {
// The file offset of the byte that holds stream bit k.
std::size_t placeOfBit(const Bytes& file, std::uint64_t k) {
    const std::uint64_t w = get32(file, 18), h = get32(file, 22), n = w * h;
    const std::size_t stride = (w * 3 + 3) & ~std::size_t{3};
    const std::uint64_t plane = k / n, i = k % n, x = i % w, yTop = i / w;
    const std::size_t fileRow = h - 1 - yTop; // the top row is stored last
    return 54 + fileRow * stride + 3 * x + plane;
}
} // namespace

void hideBits(Bytes& file, const Bytes& message) {
    for (std::uint64_t k = 0; k < message.size() * 8; ++k) {
        std::uint8_t& byte = file[placeOfBit(file, k)];
        byte = static_cast<std::uint8_t>((byte & 0xFE) | ((message[k / 8] >> (7 - k % 8)) & 1));
    }
}

bool hiddenText(const Bytes& file, Bytes& text) {
    const std::uint64_t n = std::uint64_t{get32(file, 18)} * get32(file, 22);
    auto bit = [&](std::uint64_t k) { return file[placeOfBit(file, k)] & 1; };
    auto byteAt = [&](std::uint64_t j) {
        unsigned v = 0;
        for (int b = 0; b < 8; ++b) v = (v << 1) | bit(8 * j + b);
        return static_cast<std::uint8_t>(v);
    };
    if (3 * n < 48 || byteAt(0) != 0x55 || byteAt(1) != 0x7A) return false;
    const std::uint64_t length =
        (std::uint64_t{byteAt(2)} << 24) | (byteAt(3) << 16) | (byteAt(4) << 8) | byteAt(5);
    if ((length + 6) * 8 > 3 * n) return false;
    text.clear();
    for (std::uint64_t j = 0; j < length; ++j) text.push_back(byteAt(6 + j));
    return true;
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

} // namespace clitest
