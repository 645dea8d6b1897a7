#pragma once
// Reading a known range of an open file.

#include "LargeBuffer.h"

#include <cstddef>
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

// The most bytes taken from a stream as one picture: the largest BMP file of kMaxPixels
// pixels at 32 bits a pixel, with its headers. A picture in a file is bounded by its headers.
inline constexpr std::uint64_t kMaxStreamPictureBytes = 4 * 0x7FFFFFFFull + 4096;

// Reads up to size bytes from a stream; fewer only at its end. Throws FileError ReadPastEnd (a
// read failed; the system's reason kept).
std::size_t readStream(int fd, std::uint8_t* into, std::size_t size);

// Reads a stream (a pipe, standard input) to its end after the bytes of start, read from it
// already: at most limit bytes in all (with enough, the first limit bytes and no more).
// Throws FileError ReadPastEnd (a read failed; the system's reason kept), PictureRefusal
// TooLarge (more than limit bytes: the message says the stream is too long), std::bad_alloc.
Bytes readWholeStream(int fd, std::uint64_t limit = kMaxStreamPictureBytes, Bytes start = {},
                      bool enough = false);

// A stream (a pipe, standard input) made a file, so that it is read as the same bytes by name
// are: the bytes of start (read from it already), then the stream's to its end, at most limit
// bytes in all, in a new temporary file without a name ($TMPDIR, else /tmp), open for reading.
// Only the first keep bytes are kept; the rest are counted and give the file its length, read
// back as zeros and taking no room. Memory: a buffer of 1 MB.
// Throws FileError ReadPastEnd (a read failed, or the temporary file could not be made or
// written; the system's reason kept).
int streamAsFile(int fd, std::uint64_t limit, const Bytes& start, std::uint64_t keep);

} // namespace mirovant
