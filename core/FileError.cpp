/*
 * Turns each error code into the exact text the user sees and builds the FileError that carries
 * it. The file name appears only in the open and create messages.
 */
#include "FileError.h"

namespace mirovant {

namespace {

std::string wording(FileErrc code, const std::string& fileName) {
    switch (code) {
    case FileErrc::NotBitmap:
        return "Bitmap image is not valid";
    case FileErrc::ReadPastEnd:
        return "Stream read error";
    case FileErrc::CannotOpen:
        return "Cannot open file " + fileName;
    case FileErrc::CannotCreate:
        return "Cannot create file " + fileName;
    case FileErrc::WriteFailed:
        return "Stream write error";
    case FileErrc::OutOfMemory:
        return "System Error.  Code: 8.\r\nNot enough memory resources are available to "
               "process this command.";
    case FileErrc::TextTooLarge:
        return "Text exceeds memo capacity";
    }
    // Reached only for a value outside the named codes, since every case returns.
    return "Stream read error";
}

} // namespace

// The header check is always None here, so no error made by this function names a failed bitmap
// check.
FileError makeFileError(FileErrc code, const std::string& fileName, int reason, FileRole role) {
    return {code, wording(code, fileName), reason, BmpCheck::None, role};
}

} // namespace mirovant
