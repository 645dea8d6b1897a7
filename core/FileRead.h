#pragma once
// Reading a known range of an open file.

#include <cstdint>
#include <string>

namespace mirovant {

// Reads exactly size bytes at offset; a short file (one that shrank since it was checked) or a
// read error throws FileError ReadPastEnd.
void readAt(int fd, std::uint8_t* into, std::uint64_t size, std::uint64_t offset);

// Opens a regular file for reading, without blocking (a named pipe chosen by mistake is refused
// instead of waiting forever). Throws FileError CannotOpen (path as given; reason errno, EISDIR
// for a folder, 0 for another file that is not a regular file).
int openRegularFile(const std::string& path);

} // namespace mirovant
