#pragma once
// Failures of reading and writing files, each with a code and the exact text the user sees.

#include <stdexcept>
#include <string>
#include <utility>

namespace mirovant {

enum class FileErrc {
    NotBitmap,    // "Bitmap image is not valid"
    ReadPastEnd,  // "Stream read error"
    CannotOpen,   // "Cannot open file %s"
    CannotCreate, // "Cannot create file %s"
    WriteFailed,  // "Stream write error"
    OutOfMemory,  // "System Error.  Code: 8.\n..." (the system refused the picture's memory):
                  // the core throws std::bad_alloc, each face turns it into this at its boundary
    TextTooLarge, // "Text exceeds memo capacity"
};

// Which check of a bitmap file's headers refused it: the message stays the platform's one
// ("Bitmap image is not valid", "Stream read error"), the check says what was wrong.
enum class BmpCheck {
    None,          // not a header check
    HeadersCut,    // the file ends inside the headers it starts with (ReadPastEnd)
    Signature,     // the first two bytes are not B M
    HeaderSize,    // an information header size that is not known
    Compression,   // a compression this reader does not take, or one wrong for the depth
    Planes,        // planes is not 1
    Width,         // width below 1
    Height,        // height 0 or the lowest 32-bit value
    TooManyPixels, // more than kMaxPixels pixels
    Masks,         // bit-field masks empty, too wide, overlapping or broken
    MasksCut,      // the file ends inside the masks after a 40-byte header (ReadPastEnd)
    PixelOffset,   // pixel data before the end of the headers
    Palette,       // a palette picture with no room for a single entry
    PixelsCut,     // the pixel data runs past the end of the file (ReadPastEnd)
};

// Which of a command's files failed: the face names that one in its message.
enum class FileRole {
    Unknown,    // raised where the file's part is not known: the face names the one it works on
    Picture,    // the picture read (its headers, its rows, a stream holding it)
    Output,     // the file written (or the stream written to)
    Text,       // a text read from a file
    Passphrase, // a passphrase read from a file
};

class FileError : public std::runtime_error {
public:
    FileError(FileErrc code, const std::string& message, int reason = 0,
              BmpCheck check = BmpCheck::None, FileRole role = FileRole::Unknown)
        : std::runtime_error(message), code_(code), reason_(reason), check_(check), role_(role) {}
    FileErrc code() const { return code_; }
    // The system's errno behind the failure (ENOENT, EACCES, ENOSPC...), 0 when there is none.
    // The window shows message() alone, as it always has; the tool adds the reason's wording.
    int reason() const { return reason_; }
    // The header check of a bitmap file that failed; None for every other failure.
    BmpCheck check() const { return check_; }
    // The file that failed, as the code that raised the error knew it.
    FileRole role() const { return role_; }
    // Gives an error raised without a role the one its caller knows; a known role stays.
    void fillRole(FileRole role) {
        if (role_ == FileRole::Unknown) role_ = role;
    }

private:
    FileErrc code_;
    int reason_;
    BmpCheck check_;
    FileRole role_;
};

// The error for a code; fileName is put into the messages that name a file.
FileError makeFileError(FileErrc code, const std::string& fileName = {}, int reason = 0,
                        FileRole role = FileRole::Unknown);

// Runs work; a FileError it throws without a role leaves with role. The error itself is thrown
// on, so a PictureRefusal or an UnfinishedSave stays what it is.
template <class Work> decltype(auto) inRole(FileRole role, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (FileError& error) {
        error.fillRole(role);
        throw;
    }
}

} // namespace mirovant
