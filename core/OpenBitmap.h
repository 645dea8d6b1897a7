#pragma once
// A bitmap file opened and its headers checked: where both readers start, the whole-picture
// reader (readBitmapFile) and the one that reads only the rows a message needs (PictureFile).

#include "Bitmap.h"
#include "BmpLayout.h"

#include <cstdint>
#include <span>
#include <string>

namespace mirovant {

class OpenBitmap {
public:
    // Opens without blocking (a named pipe chosen by mistake is refused instead of waiting
    // forever) and reads the headers of a non-empty file. Throws FileError: CannotOpen (path as
    // given, also for a folder or device), NotBitmap, ReadPastEnd.
    explicit OpenBitmap(const std::string& path);
    // The same for a regular file already open for reading, which this takes over (and closes,
    // also when it throws). Throws FileError NotBitmap, ReadPastEnd.
    explicit OpenBitmap(int fd);
    // The same for a whole file in memory (a stream's bytes), which must outlive this.
    explicit OpenBitmap(std::span<const std::uint8_t> bytes);
    ~OpenBitmap();
    OpenBitmap(OpenBitmap&& other) noexcept;
    OpenBitmap& operator=(OpenBitmap&&) = delete;
    OpenBitmap(const OpenBitmap&) = delete;
    OpenBitmap& operator=(const OpenBitmap&) = delete;

    // The open file; -1 for a file in memory.
    int fd() const { return fd_; }
    // Reads exactly size bytes at offset, from the file or memory.
    // Throws FileError ReadPastEnd (past the end, or a failed read).
    void read(std::uint8_t* into, std::uint64_t size, std::uint64_t offset) const;
    // The file's length when it was opened; 0 is the empty picture.
    std::uint64_t size() const { return size_; }
    // The checked headers (size() > 0 only).
    const BmpLayout& layout() const { return layout_; }

    // The whole picture, pixel values exactly as stored for 24-bit files, resolution kept; the
    // empty picture for an empty file. Throws FileError ReadPastEnd, std::bad_alloc.
    Bitmap readPicture() const;

private:
    int fd_ = -1;
    std::span<const std::uint8_t> memory_;
    std::uint64_t size_ = 0;
    BmpLayout layout_;
};

} // namespace mirovant
