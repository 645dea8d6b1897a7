#include "Messages.h"

#include <cstring>

namespace mirovant::cli {

namespace {

// Why, when the system gave no errno.
std::string reasonOf(const FileError& error) {
    if (error.reason() != 0) return std::strerror(error.reason());
    switch (error.code()) {
    case FileErrc::CannotOpen:
        return "not a regular file";
    case FileErrc::ReadPastEnd:
        return "the file ends before the data its headers announce";
    default:
        return {};
    }
}

} // namespace

std::string fileFailure(const FileError& error, const std::string& file, bool named) {
    std::string message = error.what();
    if (!named && message.find(file) == std::string::npos) message = file + ": " + message;
    const std::string reason = reasonOf(error);
    if (!reason.empty()) message += ": " + reason;
    return message;
}

std::string textTooLong(std::uint64_t bytes, bool atLeast, int width, int height,
                        std::int64_t capacity) {
    return std::string(kTooSmall) + "\nThe text takes " + (atLeast ? "more than " : "") +
           std::to_string(bytes) + " bytes; this " + std::to_string(width) + "x" +
           std::to_string(height) + " picture holds at most " + std::to_string(capacity) + ".";
}

std::string outputTooLarge(const std::string& output, int width, int height,
                           std::uint64_t fileBytes) {
    return makeFileError(FileErrc::CannotCreate, output).what() + std::string(": a ") +
           std::to_string(width) + "x" + std::to_string(height) + " picture makes a " +
           std::to_string(fileBytes) +
           "-byte bitmap file, past the 4294967295 bytes (4 GiB) the format can describe";
}

std::string standardStreamFailure(bool output, int reason) {
    return std::string(output ? "Cannot write to standard output"
                              : "Cannot read the text from standard input") +
           ": " + std::strerror(reason);
}

std::string unexpectedFailure(const char* what) {
    return std::string("Unexpected failure: ") + what;
}

} // namespace mirovant::cli
