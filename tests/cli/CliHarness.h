#pragma once
// Runs the built mirovant-cli in a temporary folder and writes 24-bit bitmap files byte by byte,
// independently of the project's own reader and writer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A folder that lives as long as the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

// Runs the tool with args, standard input from input. When errFd >= 0 it becomes the tool's
// standard error (and err stays empty).
RunResult runCli(const TempDir& dir, const std::vector<std::string>& args,
                 const std::string& input = {}, int errFd = -1);

// A bottom-up 24-bit bitmap file of width x height pseudo-random pixels, rows padded to 4 bytes.
Bytes makeBmp24(int width, int height, unsigned seed);

// The bytes of the text hidden in a file made by makeBmp24's layout, read bit by bit from the
// lowest bits (blue plane, then green, then red, rows from the top): nothing when the marker
// is missing.
bool hiddenText(const Bytes& file, Bytes& text);

// Lays message (marker and length included, as the caller builds them) into the lowest bits of
// a file in makeBmp24's layout, along the same walk hiddenText reads.
void hideBits(Bytes& file, const Bytes& message);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
void writeFile(const std::string& path, const Bytes& data);

} // namespace clitest
