// The page's binding to the core: one session of the main window's working state
// (core/WorkingState.h, the state the window drives) and the text field's quick rules, exported
// to JavaScript with embind.
//
// The page's script only asks the user, calls a command here and shows the outcome; every rule
// (capacity, the order of a command's checks, which warning, which format a name gives, the
// code page) is the core's, and this file only turns its answers into plain objects:
//   {outcome: "opened" | "tooSmall" | ..., ...values}, or {error: "message."} for a failure
// the window would show in its error box.

#include "Bitmap.h"
#include "Cp1250.h"
#include "FileError.h"
#include "FileRead.h"
#include "LargeBuffer.h"
#include "PictureFormat.h"
#include "PictureOut.h"
#include "PngFile.h"
#include "SafeFile.h"
#include "TextFile.h"
#include "Texts.h"
#include "WorkingState.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using emscripten::val;
using mirovant::Bitmap;
using mirovant::Bytes;
using mirovant::PictureFormat;

namespace {

// The largest preview, the size of the window's image controls.
constexpr int kPreviewWidth = 313;
constexpr int kPreviewHeight = 233;

std::string asString(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The error box's text: the message with a full stop after a letter, digit, colon or question
// mark (any character above '.'), as the window shows it.
std::string withFullStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

val outcome(const char* name) {
    val o = val::object();
    o.set("outcome", name);
    return o;
}

// Runs a command; a failure the window shows in its error box comes back as {error}.
template <class Command> val guarded(Command&& command) {
    try {
        return command();
    } catch (const mirovant::FileError& e) {
        val o = val::object();
        o.set("error", withFullStop(e.what()));
        return o;
    } catch (const std::bad_alloc&) {
        val o = val::object();
        o.set("error",
              withFullStop(mirovant::makeFileError(mirovant::FileErrc::OutOfMemory).what()));
        return o;
    }
}

// Progress to the page: every change of the bar's position goes to a JavaScript function.
class PageProgress final : public mirovant::ProgressSink {
public:
    explicit PageProgress(val report) : report_(std::move(report)) {}
    void setPosition(int position) override {
        position_ = position;
        report_(position_);
    }
    void step() override {
        if (position_ >= 100) return;
        report_(++position_);
    }

private:
    val report_;
    int position_ = 0;
};

// A picture shrunk to fit the preview box, never enlarged, as RGBA rows from the top: each
// preview pixel the average of a grid of up to 4 x 4 pixels of its area.
struct Preview {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

Preview previewOf(const Bitmap& picture) {
    Preview p;
    if (picture.empty()) return p;
    const int w = picture.width(), h = picture.height();
    p.width = w, p.height = h;
    if (w > kPreviewWidth || h > kPreviewHeight) {
        if (std::int64_t{w} * kPreviewHeight > std::int64_t{h} * kPreviewWidth) {
            p.width = kPreviewWidth;
            p.height = std::max(1, int(std::int64_t{h} * kPreviewWidth / w));
        } else {
            p.height = kPreviewHeight;
            p.width = std::max(1, int(std::int64_t{w} * kPreviewHeight / h));
        }
    }
    p.rgba.resize(std::size_t(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        const std::int64_t y0 = std::int64_t{y} * h / p.height;
        const std::int64_t y1 = std::max(y0 + 1, std::int64_t{y + 1} * h / p.height);
        const int ys = int(std::min<std::int64_t>(4, y1 - y0));
        for (int x = 0; x < p.width; ++x) {
            const std::int64_t x0 = std::int64_t{x} * w / p.width;
            const std::int64_t x1 = std::max(x0 + 1, std::int64_t{x + 1} * w / p.width);
            const int xs = int(std::min<std::int64_t>(4, x1 - x0));
            unsigned sum[3] = {0, 0, 0};
            for (int j = 0; j < ys; ++j) {
                const std::uint8_t* row = picture.row(int(y0 + (y1 - y0) * j / ys));
                for (int i = 0; i < xs; ++i) {
                    const std::uint8_t* px = row + (x0 + (x1 - x0) * i / xs) * 3;
                    for (int c = 0; c < 3; ++c) sum[c] += px[c];
                }
            }
            std::uint8_t* out = &p.rgba[(std::size_t(y) * p.width + x) * 4];
            const unsigned n = unsigned(xs * ys);
            out[0] = std::uint8_t(sum[2] / n), out[1] = std::uint8_t(sum[1] / n);
            out[2] = std::uint8_t(sum[0] / n), out[3] = 255;
        }
    }
    return p;
}

val previewValue(const Bitmap* picture) {
    if (!picture) return val::null();
    const Preview p = previewOf(*picture);
    val o = val::object();
    o.set("width", p.width);
    o.set("height", p.height);
    // A copy in JavaScript's memory: the view into the core's memory is gone at its next growth.
    o.set("rgba", val::global("Uint8Array")
                      .new_(emscripten::typed_memory_view(p.rgba.size(), p.rgba.data()))
                      .call<val>("slice"));
    return o;
}

// A PNG file the user chose, read whole for the PNG reader (which reads a file in memory); nothing
// for any other file, and for a file that cannot be read, which Open then reads and refuses as
// the window does.
std::optional<Bytes> pngFile(const std::string& name) {
    try {
        const int fd = mirovant::openRegularFile(name);
        struct Closing {
            int fd;
            ~Closing() { ::close(fd); }
        } closing{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::nullopt;
        const auto size = std::uint64_t(st.st_size);
        std::uint8_t head[mirovant::kSniffBytes];
        const std::size_t headSize = std::size_t(std::min<std::uint64_t>(size, sizeof head));
        mirovant::readAt(fd, head, headSize, 0);
        if (mirovant::sniffPicture({head, headSize}) != PictureFormat::Png) return std::nullopt;
        Bytes file;
        file.resize(std::size_t(size)); // no fill: every byte is read
        mirovant::readAt(fd, file.data(), file.size(), 0);
        return file;
    } catch (const mirovant::FileError&) {
        return std::nullopt;
    }
}

const char* savingOutcome(mirovant::Saving saving) {
    switch (saving) {
    case mirovant::Saving::NoResult:
        return "noResult";
    case mirovant::Saving::NothingEncoded:
        return "nothingEncoded";
    case mirovant::Saving::OtherPicture:
        return "otherPicture";
    case mirovant::Saving::MaySave:
        break;
    }
    return "maySave";
}

// A file handed to the page in pieces, each copied out of the core's memory as it is made: the
// writers' many small writes gathered into pieces of a megabyte, a large write such as a
// bitmap's pixels made a Blob of its own at once, without a copy in between. The worker makes
// one Blob of the pieces (the browser makes a Blob of a few parts far faster than one of many
// Blobs).
class PagePieces {
public:
    void write(std::span<const std::uint8_t> bytes) {
        if (buffer_.size() + bytes.size() > kPiece) flush();
        if (bytes.size() < kPiece) {
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
            return;
        }
        val whole = val::array();
        whole.call<void>("push", view(bytes));
        parts.call<void>("push", val::global("Blob").new_(whole));
    }
    void flush() {
        if (!buffer_.empty()) parts.call<void>("push", view(buffer_).call<val>("slice"));
        buffer_.clear();
    }
    // Lets go of what was written.
    void clear() {
        buffer_.clear();
        parts = val::array();
    }
    val parts = val::array();

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    // Valid until the core's memory next grows.
    static val view(std::span<const std::uint8_t> bytes) {
        return val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
    }
    std::vector<std::uint8_t> buffer_;
};

// The calls of a file sink that writes into the page's pieces: the sink's writes only, as there
// is no file to write in place of, nor to copy in the kernel.
class PieceCalls final : public mirovant::FileCalls {
public:
    explicit PieceCalls(PagePieces& pieces) : pieces_(pieces) {}
    ssize_t write(int, const void* data, std::size_t size) const override {
        pieces_.write({static_cast<const std::uint8_t*>(data), size});
        return static_cast<ssize_t>(size);
    }
    ssize_t copy_file_range(int, off_t*, int, off_t*, std::size_t, unsigned) const override {
        errno = ENOSYS;
        return -1;
    }

private:
    PagePieces& pieces_;
};

// One session of the window's working state (core/WorkingState.h): each command asks it and
// turns its answer into a plain object.
class Session {
public:
    // Room for the next text file's bytes; the page copies the file into the returned view and
    // then calls textFromFile().
    val input(int size) {
        input_ = Bytes();
        input_.resize(std::size_t(std::max(size, 0))); // no fill: the page writes every byte
        return val(emscripten::typed_memory_view(input_.size(), input_.data()));
    }

    // Open, on the file the worker holds (PageFiles.cpp): a bitmap is read straight into its
    // pixel memory, a PNG file is read whole and let go once decoded. {outcome: "opened" |
    // "tooSmall", width, height, maxChars, png}; the preview is basePreview().
    val open(const std::string& name) {
        return guarded([&] {
            std::optional<Bytes> png = pngFile(name);
            const mirovant::Opening opened =
                png ? state_.open({png->data(), png->size()}, name) : state_.open(name);
            const bool isPng = png.has_value();
            png.reset();
            const Bitmap& loaded = state_.workBitmap();
            val o = outcome(opened == mirovant::Opening::TooSmall ? "tooSmall" : "opened");
            o.set("width", loaded.width());
            o.set("height", loaded.height());
            o.set("maxChars", state_.maxChars());
            o.set("png", isPng);
            return o;
        });
    }

    // Encode the field's bytes (Windows-1250, CR LF) into a copy of the base picture.
    // {outcome: "encoded" | "noText" | "noPicture" | "tooLong"}; the preview is resultPreview().
    val encode(const std::string& text, val report) {
        return guarded([&] {
            PageProgress progress(std::move(report));
            resultText_.clear();
            switch (state_.encode(text, progress)) {
            case mirovant::Encoding::NoText:
                return outcome("noText");
            case mirovant::Encoding::NoPicture:
                return outcome("noPicture");
            case mirovant::Encoding::TooLong:
                return outcome("tooLong");
            case mirovant::Encoding::Encoded:
                break;
            }
            resultText_ = text;
            return outcome("encoded");
        });
    }

    // Decode the base picture: {outcome: "decoded", bytes (Windows-1250, up to a zero byte),
    // text (UTF-8)} or {outcome: "noHiddenText"}.
    val decode(val report) {
        return guarded([&] {
            PageProgress progress(std::move(report));
            const std::optional<Bytes> found = state_.decode(progress);
            progress.setPosition(0);
            if (!found) return outcome("noHiddenText");
            std::string bytes = asString({found->data(), found->size()});
            bytes = bytes.substr(0, bytes.find('\0'));
            val o = outcome("decoded");
            o.set("bytes",
                  val(emscripten::typed_memory_view(
                          bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data())))
                      .call<val>("slice"));
            o.set("text", mirovant::cp1250ToUtf8(bytes));
            return o;
        });
    }

    // Save: the result under the opened file's name, in its format. {outcome: "saved", name,
    // parts: [Uint8Array...], png} or "noResult" | "nothingEncoded" | "otherPicture".
    val save() {
        return guarded([&] {
            const mirovant::Saving may = state_.maySave();
            if (may != mirovant::Saving::MaySave) return outcome(savingOutcome(may));
            return write(state_.openedFile(), state_.resultFormat());
        });
    }

    // Before asking for a name: {outcome: "maySave", name} or "nothingEncoded".
    val maySaveAs() const {
        val o = outcome(savingOutcome(state_.maySaveAs()));
        o.set("name", state_.openedFile());
        return o;
    }

    // Save as: the format the name asks for.
    val saveAs(const std::string& name) {
        return guarded([&] {
            const mirovant::Saving may = state_.maySaveAs();
            if (may != mirovant::Saving::MaySave) return outcome(savingOutcome(may));
            return write(name, mirovant::formatForName(name));
        });
    }

    // Tekst z pliku (or a file dropped on the text field), on the file put in by input():
    // {outcome: "loaded", bytes, text} (the field takes it; then "fits" says whether the
    // picture holds it), "refused" with warning, or "empty".
    val textFromFile(bool dropped) {
        return guarded([&] {
            const Bytes file = std::move(input_);
            input_ = {};
            const mirovant::TextFromFile loaded = mirovant::textFromBytes(
                asString({file.data(), file.size()}),
                dropped ? mirovant::TextOrigin::Dropped : mirovant::TextOrigin::Chosen);
            switch (loaded.outcome) {
            case mirovant::TextFromFile::Refused: {
                val o = outcome("refused");
                o.set("warning", loaded.warning);
                return o;
            }
            case mirovant::TextFromFile::Empty: {
                val o = outcome("empty");
                o.set("fits", state_.textFits(0));
                return o;
            }
            case mirovant::TextFromFile::Loaded:
                break;
            }
            val o = outcome("loaded");
            o.set("bytes", val(emscripten::typed_memory_view(
                                   loaded.text.size(),
                                   reinterpret_cast<const std::uint8_t*>(loaded.text.data())))
                               .call<val>("slice"));
            o.set("text", mirovant::cp1250ToUtf8(loaded.text));
            o.set("length", int(loaded.text.size()));
            o.set("fits", state_.textFits(std::int64_t(loaded.text.size())));
            return o;
        });
    }

    // The base preview as it stands: null for the start picture, 0 x 0 for an empty picture.
    val basePreview() const { return previewValue(state_.basePicture()); }
    val resultPreview() const { return previewValue(state_.resultPicture()); }

    // Text changed: the field's limit, MaxChars - StoredCount (0 or below: none).
    int textLimit() const { return state_.textLimit(); }
    // Wyczyść pole: StoredCount becomes the empty field's length.
    int textCleared() {
        state_.textCleared();
        return state_.storedCount();
    }
    int maxChars() const { return state_.maxChars(); }
    int storedCount() const { return state_.storedCount(); }

private:
    // The file's bytes in pieces, copied out of the core's memory as they are made, so that the
    // file never sits whole in the core's memory. A PNG result of a PNG file is written as the
    // tool writes it, from that file (which the worker holds again, PageFiles.cpp) with the text
    // hidden anew: the rows below the text keep the file's compressed data where that is proven
    // exact, so the file is not compressed again, and the bytes are the tool's. Should the file
    // no longer read as it did, the result in memory is written, as it is for any other format.
    val write(const std::string& name, PictureFormat format) {
        PagePieces file;
        if (!(format == PictureFormat::Png && state_.resultFormat() == PictureFormat::Png &&
              fromSource(file)))
            state_.writeResult(format,
                               [&](std::span<const std::uint8_t> bytes) { file.write(bytes); });
        file.flush();
        val o = outcome("saved");
        o.set("name", name);
        o.set("png", format == PictureFormat::Png);
        o.set("parts", file.parts);
        return o;
    }

    // The text hidden in the result's PNG file again: false, with nothing written, when that
    // file is not at hand or cannot be read as the result was made from it.
    bool fromSource(PagePieces& file) {
        if (resultText_.empty()) return false;
        try {
            mirovant::PngReader png(state_.openedFile());
            if (png.width() != state_.resultPicture()->width() ||
                png.height() != state_.resultPicture()->height())
                return false;
            PieceCalls calls(file);
            mirovant::FileSink sink(-1, calls);
            mirovant::NullProgress none;
            const auto* text = reinterpret_cast<const std::uint8_t*>(resultText_.data());
            if (mirovant::hideInPng(png, {text, resultText_.size()}, sink, none)) return true;
        } catch (const mirovant::FileError&) { // a refusal too
        }
        file.clear();
        return false;
    }

    mirovant::WorkingState state_;
    Bytes input_;
    std::string resultText_; // the text hidden in the result
};

// The text field's rules for a text the user types or pastes (UTF-8, line breaks as LF):
// {length} in hidden bytes (a line break counts two), or {bad: "„x” (U+XXXX)"} for the first
// character Windows-1250 has not.
val measureText(const std::string& utf8) {
    val o = val::object();
    const mirovant::Cp1250Result bytes = mirovant::utf8ToCp1250(utf8);
    if (!bytes.ok) {
        o.set("bad", mirovant::describeCharacter(bytes.badChar));
        return o;
    }
    o.set("length", int(mirovant::toCrLf(bytes.bytes).size()));
    return o;
}

// The bytes Encode hides for the field's text: Windows-1250, line breaks CR LF.
val textBytes(const std::string& utf8) {
    const mirovant::Cp1250Result bytes = mirovant::utf8ToCp1250(utf8);
    const std::string hidden = mirovant::toCrLf(bytes.bytes);
    return val(emscripten::typed_memory_view(hidden.size(),
                                             reinterpret_cast<const std::uint8_t*>(hidden.data())))
        .call<val>("slice");
}

// The error box's text for a file the browser could not read.
std::string cannotOpen(const std::string& name) {
    return withFullStop(mirovant::makeFileError(mirovant::FileErrc::CannotOpen, name).what());
}

// The program's own words (core/Texts.h).
val texts() {
    namespace t = mirovant::texts;
    val o = val::object();
    const auto set = [&](const char* key, std::string_view text) { o.set(key, std::string(text)); };
    set("programTitle", t::kProgramTitle);
    set("programName", t::kProgramName);
    set("warning", t::kWarning);
    set("tooSmall", t::kTooSmall);
    set("noText", t::kNoText);
    set("noPicture", t::kNoPicture);
    set("noHiddenText", t::kNoHiddenText);
    set("noResult", t::kNoResult);
    set("nothingEncoded", t::kNothingEncoded);
    set("otherPicture", t::kOtherPicture);
    set("unencodableTyped", t::kUnencodableTyped);
    set("unencodablePasted", t::kUnencodablePasted);
    set("resolutionPrefix", t::kResolutionPrefix);
    set("maxCharsPrefix", t::kMaxCharsPrefix);
    set("countPrefix", t::kCountPrefix);
    set("basePreview", t::kBasePreview);
    set("resultPreview", t::kResultPreview);
    set("open", t::kOpen);
    set("setPassword", t::kSetPassword);
    set("encode", t::kEncode);
    set("decode", t::kDecode);
    set("information", t::kInformation);
    set("save", t::kSave);
    set("saveAs", t::kSaveAs);
    set("textFromFile", t::kTextFromFile);
    set("clearField", t::kClearField);
    set("end", t::kEnd);
    set("savePictureTitle", t::kSavePictureTitle);
    set("back", t::kBack);
    set("informationTitle", t::kInformationTitle);
    set("madeFor", t::kMadeFor);
    set("contest", t::kContest);
    set("contact", t::kContact);
    set("author", t::kAuthor);
    set("address", t::kAddress);
    set("mail", t::kMail);
    set("passwordTitle", t::kPasswordTitle);
    set("enterPassword", t::kEnterPassword);
    set("enterAgain", t::kEnterAgain);
    set("confirmPassword", t::kConfirmPassword);
    set("cancel", t::kCancel);
    set("chooseMethod", t::kChooseMethod);
    for (std::size_t i = 0; i < std::size(t::kNoKeyLines); ++i)
        set(("noKey" + std::to_string(i)).c_str(), t::kNoKeyLines[i]);
    for (std::size_t i = 0; i < std::size(t::kMethods); ++i)
        set(("method" + std::to_string(i)).c_str(), t::kMethods[i]);
    return o;
}

} // namespace

EMSCRIPTEN_BINDINGS(mirovant) {
    emscripten::class_<Session>("Session")
        .constructor<>()
        .function("input", &Session::input)
        .function("open", &Session::open)
        .function("encode", &Session::encode)
        .function("decode", &Session::decode)
        .function("save", &Session::save)
        .function("maySaveAs", &Session::maySaveAs)
        .function("saveAs", &Session::saveAs)
        .function("textFromFile", &Session::textFromFile)
        .function("basePreview", &Session::basePreview)
        .function("resultPreview", &Session::resultPreview)
        .function("textLimit", &Session::textLimit)
        .function("textCleared", &Session::textCleared)
        .function("maxChars", &Session::maxChars)
        .function("storedCount", &Session::storedCount);
    emscripten::function("measureText", &measureText);
    emscripten::function("textBytes", &textBytes);
    emscripten::function("texts", &texts);
    emscripten::function("cannotOpen", &cannotOpen);
}
