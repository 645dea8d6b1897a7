#pragma once
// Failures of reading and writing files, each with a code and the exact text the user sees.

#include <stdexcept>
#include <string>

namespace mirovant {

enum class FileErrc {
    NotBitmap,    // "Bitmap image is not valid"
    ReadPastEnd,  // "Stream read error"
    CannotOpen,   // "Cannot open file %s"
    CannotCreate, // "Cannot create file %s"
    WriteFailed,  // "Stream write error"
    OutOfMemory,  // "System Error.  Code: 8.\n..." (the system refused the picture's memory)
    TextTooLarge, // "Text exceeds memo capacity"
};

class FileError : public std::runtime_error {
public:
    FileError(FileErrc code, const std::string& message, int reason = 0)
        : std::runtime_error(message), code_(code), reason_(reason) {}
    FileErrc code() const { return code_; }
    // The system's errno behind the failure (ENOENT, EACCES, ENOSPC...), 0 when there is none.
    // The window shows message() alone, as it always has; the tool adds the reason's wording.
    int reason() const { return reason_; }

private:
    FileErrc code_;
    int reason_;
};

// The error for a code; fileName is put into the messages that name a file.
FileError makeFileError(FileErrc code, const std::string& fileName = {}, int reason = 0);

} // namespace mirovant
