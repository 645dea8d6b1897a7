#pragma once
// The main window's working state and the rules of its commands, without a widget: the window
// asks its dialogs, calls a command here and shows the outcome. One object per process, owned
// by Unit1 (see Work there); it lives as long as the program and is never reset.

#include "Bitmap.h"
#include "LargeBuffer.h"
#include "Progress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class Opening {
    Opened,   // the picture was accepted: capacity and size recorded
    TooSmall, // MaxChars <= 0: the picture is loaded, nothing else recorded
};

enum class Encoding {
    Encoded,   // the result picture holds the text
    NoText,    // the text is empty
    NoPicture, // no picture was accepted yet
    TooLong,   // the text is longer than the picture holds, or the picture is one Open refused
};

enum class Saving {
    MaySave,        // the result may be written
    NoResult,       // Save before any picture was accepted (PixelCount 0)
    NothingEncoded, // nothing encoded yet, or the last result could not be kept
    OtherPicture,   // Save: the result came from another file than the one opened
};

// The text in the field, read from a file: the field's new bytes, a Polish warning that
// refuses the file, or an empty file that leaves the field as it is.
struct TextFromFile {
    enum { Loaded, Refused, Empty } outcome = Empty;
    std::string text;    // Loaded: Windows-1250 bytes, line breaks CR LF
    std::string warning; // Refused: UTF-8
};

// Reads a text file for the field (path in the file system's encoding). Throws
// mirovant::FileError: CannotOpen, ReadPastEnd ("Stream read error"), TextTooLarge.
TextFromFile readTextFile(const std::string& path);

class WorkingState {
public:
    WorkingState();

    int maxChars() const { return maxChars_; }
    int storedCount() const { return storedCount_; }
    int imageWidth() const { return imageWidth_; }
    int imageHeight() const { return imageHeight_; }
    std::int64_t pixelCount() const { return pixelCount_; }
    // The picture Open loaded last (empty at start); Open and Decode take the size from it.
    const mirovant::Bitmap& workBitmap() const { return *workBitmap_; }
    // The base and result pictures; nothing while the built-in start picture shows.
    const mirovant::Bitmap* basePicture() const { return base_.get(); }
    const mirovant::Bitmap* resultPicture() const { return result_.get(); }
    // The file last chosen to open: the target of Save (file system encoding).
    const std::string& openedFile() const { return openedFile_; }

    // Open: loads the file into the base picture and WorkBitmap and works out its capacity.
    // Throws mirovant::FileError when the file cannot be read; the name is still kept for Save
    // and, when the start picture showed, the base picture is then empty.
    Opening open(const std::string& path);

    // Encode: hides text in a copy of the base picture, which becomes the result, stepping the
    // progress. Throws std::bad_alloc when the copy cannot be had; the result is then empty.
    Encoding encode(std::string_view text, mirovant::ProgressSink& progress);

    // Decode: the text hidden in the base picture, or nothing. Leaves the progress where the
    // reading left it; the caller sets it back to 0.
    std::optional<mirovant::Bytes> decode(mirovant::ProgressSink& progress);

    // Whether Save (over the opened file) and Save as (under a new name) may write the result.
    Saving maySave() const;
    Saving maySaveAs() const;
    // Writes the result picture as a 24-bit bitmap file and reads it back. False when the file
    // written does not carry the text. Throws mirovant::FileError: CannotCreate, WriteFailed.
    bool saveResult(const std::string& path) const;

    // Text changed: the field's limit, MaxChars - StoredCount.
    int textLimit() const { return maxChars_ - storedCount_; }
    // Tekst z pliku: a text of this many bytes fits the opened picture.
    bool textFits(std::int64_t length) const { return length <= maxChars_; }
    // Wyczyść pole: the field is empty, so StoredCount becomes its length, 0.
    void textCleared() { storedCount_ = 0; }

private:
    bool holdsResult() const;

    int maxChars_ = 0;
    int storedCount_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::int64_t pixelCount_ = 0;
    // Shares its pixels with the base picture instead of holding a second copy.
    std::shared_ptr<mirovant::Bitmap> workBitmap_;
    std::shared_ptr<mirovant::Bitmap> base_;
    std::unique_ptr<mirovant::Bitmap> result_;
    std::string openedFile_;
    std::string baseSource_;   // the file the base picture was read from
    std::string resultSource_; // the file the base picture came from when the result was made
    std::string resultText_;   // the text hidden in the result
};
