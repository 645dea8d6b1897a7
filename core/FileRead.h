#pragma once
// Reading a known range of an open file.

#include <cstdint>

namespace mirovant {

// Reads exactly size bytes at offset; a short file (one that shrank since it was checked) or a
// read error throws FileError ReadPastEnd.
void readAt(int fd, std::uint8_t* into, std::uint64_t size, std::uint64_t offset);

} // namespace mirovant
