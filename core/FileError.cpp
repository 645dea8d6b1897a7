#include "FileError.h"

namespace mirovant {

FileError makeFileError(FileErrc code, const std::string& fileName) {
    switch (code) {
    case FileErrc::NotBitmap:
        return {code, "Bitmap image is not valid"};
    case FileErrc::ReadPastEnd:
        return {code, "Stream read error"};
    case FileErrc::CannotOpen:
        return {code, "Cannot open file " + fileName};
    case FileErrc::CannotCreate:
        return {code, "Cannot create file " + fileName};
    case FileErrc::WriteFailed:
        return {code, "Stream write error"};
    case FileErrc::OutOfMemory:
        return {code, "System Error.  Code: 8.\r\nNot enough memory resources are available to "
                      "process this command."};
    case FileErrc::TextTooLarge:
        return {code, "Text exceeds memo capacity"};
    }
    return {code, "Stream read error"};
}

} // namespace mirovant
