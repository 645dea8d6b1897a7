#pragma once
// The main window's working state and the rules of its commands, without a widget and with
// standard types only: a face (the window, a page) asks its dialogs, calls a command here and
// shows the outcome. The window keeps one object per process for as long as the program runs,
// never reset.
//
// Pictures are BMP or PNG files, or the bytes of such a file; the result is written in the
// format asked for, to a file or to bytes. A bitmap is opened, encoded and saved exactly as the
// window always has; a PNG the same way, its alpha, resolution and chunks kept as the tool
// keeps them.

#include "Bitmap.h"
#include "LargeBuffer.h"
#include "PictureFormat.h"
#include "PictureSource.h"
#include "Progress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirovant {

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

// Where a text file comes from: chosen in Tekst z pliku's dialog (read as the field reads any
// file), or dropped on the text field, where a file that is no text is refused.
enum class TextOrigin { Chosen, Dropped };

// The text in the field, read from a file: the field's new bytes, a Polish warning that
// refuses the file, or an empty file that leaves the field as it is.
struct TextFromFile {
    enum { Loaded, Refused, Empty } outcome = Empty;
    std::string text;    // Loaded: Windows-1250 bytes, line breaks CR LF
    std::string warning; // Refused: UTF-8
};

// Reads a text file for the field (path in the file system's encoding). Anything but a regular
// file (a pipe, a device, which could hold the window for ever) is refused with kNotText at
// once; dropped, so is a file with a zero byte (a picture, any binary file). Throws
// FileError: CannotOpen, ReadPastEnd ("Stream read error"), TextTooLarge.
TextFromFile readTextFile(const std::string& path, TextOrigin origin = TextOrigin::Chosen);
// The same for the bytes of a file already read. Throws FileError TextTooLarge.
TextFromFile textFromBytes(std::string_view file, TextOrigin origin = TextOrigin::Chosen);

class WorkingState {
public:
    WorkingState();
    ~WorkingState();
    WorkingState(WorkingState&&) noexcept;
    WorkingState& operator=(WorkingState&&) noexcept;

    int maxChars() const { return maxChars_; }
    int storedCount() const { return storedCount_; }
    int imageWidth() const { return imageWidth_; }
    int imageHeight() const { return imageHeight_; }
    std::int64_t pixelCount() const { return pixelCount_; }
    // The picture Open loaded last (empty at start); Open and Decode take the size from it.
    const Bitmap& workBitmap() const { return *workBitmap_; }
    // The base and result pictures; nothing while the built-in start picture shows.
    const Bitmap* basePicture() const { return base_ ? &base_->pixels : nullptr; }
    const Bitmap* resultPicture() const { return result_ ? &result_->pixels : nullptr; }
    // The file last chosen to open: the target of Save (file system encoding).
    const std::string& openedFile() const { return openedFile_; }
    // The format of the picture the result was made from: the one Save writes.
    PictureFormat resultFormat() const { return result_ ? result_->format : PictureFormat::Bmp; }

    // Open: loads the file into the base picture and WorkBitmap and works out its capacity.
    // Throws FileError (PictureRefusal for a PNG the reader refuses or a foreign format) when
    // the file cannot be read, std::bad_alloc; the name is still kept for Save and, when the
    // start picture showed, the base picture is then empty.
    Opening open(const std::string& path);
    // The same for the bytes of a file, named `name` (the target of Save).
    Opening open(std::span<const std::uint8_t> file, const std::string& name);

    // Encode: hides text in a copy of the base picture, which becomes the result, stepping the
    // progress. Throws std::bad_alloc when the copy cannot be had; the result is then empty.
    Encoding encode(std::string_view text, ProgressSink& progress);

    // Decode: the text hidden in the base picture, or nothing. Leaves the progress where the
    // reading left it; the caller sets it back to 0.
    std::optional<Bytes> decode(ProgressSink& progress);

    // Whether Save (over the opened file) and Save as (under a new name) may write the result.
    Saving maySave() const;
    Saving maySaveAs() const;
    // Writes the result picture in `format` and reads it back. False when the file written
    // does not carry the text. Throws FileError: CannotCreate, WriteFailed.
    bool saveResult(const std::string& path, PictureFormat format) const;
    // Save as: the format the name asks for (formatForName).
    bool saveResultAs(const std::string& path) const;
    // The bytes of the file saveResult would write (maySaveAs() must be MaySave).
    Bytes resultBytes(PictureFormat format) const;
    // The same bytes handed to out piece by piece as they are made, without the whole file in
    // memory: a bitmap's header and then its pixels where they lie, a PNG as it is compressed.
    // Throws what resultBytes throws, and what out throws.
    void writeResult(PictureFormat format, const ByteWriter& out) const;

    // Text changed: the field's limit, MaxChars - StoredCount.
    int textLimit() const { return maxChars_ - storedCount_; }
    // Tekst z pliku: a text of this many bytes fits the opened picture.
    bool textFits(std::int64_t length) const { return length <= maxChars_; }
    // Wyczyść pole: the field is empty, so StoredCount becomes its length, 0.
    void textCleared() { storedCount_ = 0; }

private:
    bool holdsResult() const;
    Opening accept(const std::function<Picture()>& load, const std::string& name);

    int maxChars_ = 0;
    int storedCount_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::int64_t pixelCount_ = 0;
    // Shares its pixels with the base picture instead of holding a second copy.
    std::shared_ptr<const Bitmap> workBitmap_;
    std::shared_ptr<Picture> base_;
    std::unique_ptr<Picture> result_;
    std::string openedFile_;
    std::string baseSource_;   // the file the base picture was read from
    std::string resultSource_; // the file the base picture came from when the result was made
    std::string resultText_;   // the text hidden in the result
};

} // namespace mirovant
