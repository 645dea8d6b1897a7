/*
 * Creates a uniquely named scratch folder under the system temporary directory for the object's
 * lifetime and deletes it with its contents on destruction. Free functions read and write whole
 * files in binary mode.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mirovant::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirovant-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it gets the string's writable buffer.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    root_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are discarded so the destructor never throws.
    std::filesystem::remove_all(root_, ignored);
}

std::size_t TempDir::entries() const {
    // Counts direct children only, not the contents of subfolders.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(root_), {}));
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace mirovant::test
