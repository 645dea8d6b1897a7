// The page's binding to the core: one session of the main window's working state over pictures
// held in memory, and the text field's quick rules, exported to JavaScript with embind.
//
// The page's script only asks the user, calls a command here and shows the outcome; every rule
// (capacity, the order of a command's checks, which warning, which format a name gives, the
// code page) is decided on this side. Outcomes are plain objects:
//   {outcome: "opened" | "tooSmall" | ..., ...values}, or {error: "message."} for a failure
// the window would show in its error box.

#include "Bitmap.h"
#include "BmpFile.h"
#include "Cp1250.h"
#include "FileError.h"
#include "LargeBuffer.h"
#include "Message.h"
#include "PictureFormat.h"
#include "PngFile.h"
#include "SafeFile.h"
#include "TextFile.h"
#include "Texts.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using emscripten::val;
using mirovant::Bitmap;
using mirovant::Bytes;
using mirovant::PictureFormat;

namespace {

// The largest preview, the size of the window's image controls.
constexpr int kPreviewWidth = 313;
constexpr int kPreviewHeight = 233;

int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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

// A file written out to the page: the core's writers go through FileCalls, and here each write
// is copied into a JavaScript array of parts at once, so the file never sits whole in the
// core's memory.
class PageFile final : public mirovant::FileCalls {
public:
    ssize_t write(int, const void* data, std::size_t size) const override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        parts.call<void>("push", val(emscripten::typed_memory_view(size, p)).call<val>("slice"));
        return static_cast<ssize_t>(size);
    }
    val parts = val::array();
};

// The picture a file holds, as 24-bit pixels.
Bitmap decodePicture(std::span<const std::uint8_t> file, PictureFormat format) {
    if (format == PictureFormat::Bmp) return mirovant::decodeBitmap(file);
    mirovant::PngReader png(file);
    return mirovant::readWholePng(png);
}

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

// The parts of a file as views into the core's memory, without a copy: valid until the next
// call into the core (which may grow the memory), so the page takes them at once.
val fileValue(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
    val parts = val::array();
    parts.call<void>("push", val(emscripten::typed_memory_view(head.size(), head.data())));
    if (!body.empty())
        parts.call<void>("push", val(emscripten::typed_memory_view(body.size(), body.data())));
    return parts;
}

// The format a name asks for, as the tool takes it: .png in any case gives PNG, any other name
// a 24-bit bitmap.
PictureFormat formatOfName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return name.ends_with(".png") ? PictureFormat::Png : PictureFormat::Bmp;
}

class Session {
public:
    // Room for the next file's bytes; the page copies the file into the returned view and then
    // calls open() or textFromFile().
    val input(int size) {
        input_ = Bytes();
        input_.resize(std::size_t(std::max(size, 0))); // no fill: the page writes every byte
        return val(emscripten::typed_memory_view(input_.size(), input_.data()));
    }

    // Open, on the file put in by input(): the picture becomes the base picture and the size
    // source; MaxChars is worked out. {outcome: "opened" | "tooSmall", width, height, maxChars,
    // preview}.
    val open(const std::string& name) {
        return guarded([&] {
            Bytes file = std::move(input_);
            input_ = {};
            openedName_ = name;
            ++openings_;
            // A failed load leaves the start picture empty, and an earlier picture in place.
            if (!base_) base_ = std::make_shared<Bitmap>();
            const std::span<const std::uint8_t> bytes(file.data(), file.size());
            const PictureFormat format =
                mirovant::sniffPicture(bytes.first(std::min(bytes.size(), mirovant::kSniffBytes)));
            auto loaded = std::make_shared<Bitmap>(decodePicture(bytes, format));
            base_ = std::move(loaded);
            openedFormat_ = format;
            basePng_.reset();
            if (format == PictureFormat::Png) basePng_ = std::make_shared<Bytes>(std::move(file));
            baseSource_ = openings_;

            const int w = base_->width(), h = base_->height();
            maxChars_ = clampToInt(mirovant::maxChars(w, h));
            val o = outcome(maxChars_ <= 0 ? "tooSmall" : "opened");
            o.set("width", w);
            o.set("height", h);
            o.set("maxChars", maxChars_);
            o.set("preview", previewValue(base_.get()));
            if (maxChars_ <= 0) return o;
            imageWidth_ = w, imageHeight_ = h;
            pixelCount_ = std::int64_t{w} * h;
            return o;
        });
    }

    // Encode the field's bytes (Windows-1250, CR LF) into a copy of the base picture.
    // {outcome: "encoded" (with preview) | "noText" | "noPicture" | "tooLong"}.
    val encode(const std::string& text, val report) {
        return guarded([&] {
            const auto n = static_cast<std::int64_t>(text.size());
            storedCount_ = clampToInt(n);
            if (n == 0) return outcome("noText");
            if (!base_ || pixelCount_ == 0) return outcome("noPicture");
            if (base_->width() != imageWidth_ || base_->height() != imageHeight_ ||
                n > mirovant::maxChars(imageWidth_, imageHeight_))
                return outcome("tooLong");
            PageProgress progress(std::move(report));
            if (!result_ || result_->dataSize() != base_->dataSize())
                result_ = std::make_unique<Bitmap>();
            *result_ = *base_;
            mirovant::embedMessage(asBytes(text), result_->pixels(), progress);
            progress.setPosition(0);
            resultSource_ = baseSource_;
            resultFormat_ = openedFormat_;
            resultPng_ = basePng_;
            resultText_ = text;
            val o = outcome("encoded");
            o.set("preview", previewValue(result_.get()));
            return o;
        });
    }

    // Decode the base picture: {outcome: "decoded", bytes (Windows-1250, up to a zero byte),
    // text (UTF-8)} or {outcome: "noHiddenText"}.
    val decode(val report) {
        return guarded([&] {
            imageWidth_ = base_ ? base_->width() : 0;
            imageHeight_ = base_ ? base_->height() : 0;
            PageProgress progress(std::move(report));
            progress.setPosition(0);
            std::optional<Bytes> found;
            if (base_ && !base_->empty())
                found = mirovant::extractMessage(base_->pixels(), progress);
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
    val save(val report) {
        return guarded([&] {
            if (pixelCount_ == 0) return outcome("noResult");
            if (!holdsResult()) return outcome("nothingEncoded");
            if (resultSource_ != openings_) return outcome("otherPicture");
            return write(openedName_, resultFormat_, std::move(report));
        });
    }

    // Before asking for a name: {outcome: "maySave", name} or "nothingEncoded".
    val maySaveAs() const {
        if (!holdsResult()) return outcome("nothingEncoded");
        val o = outcome("maySave");
        o.set("name", openedName_);
        return o;
    }

    // Save as: .png gives PNG, any other name a 24-bit bitmap.
    val saveAs(const std::string& name, val report) {
        return guarded([&] {
            if (!holdsResult()) return outcome("nothingEncoded");
            return write(name, formatOfName(name), std::move(report));
        });
    }

    // Tekst z pliku, on the file put in by input(): {outcome: "loaded", bytes, text} (the field
    // takes it; then "fits" says whether MaxChars holds it), "refused" with warning, or "empty".
    val textFromFile() {
        return guarded([&] {
            const Bytes file = std::move(input_);
            input_ = {};
            const mirovant::TextLoadResult loaded =
                mirovant::textForMemo(asString({file.data(), file.size()}));
            switch (loaded.status) {
            case mirovant::TextLoad::TooLarge:
                throw mirovant::makeFileError(mirovant::FileErrc::TextTooLarge);
            case mirovant::TextLoad::Unencodable:
            case mirovant::TextLoad::BadUtf8: {
                val o = outcome("refused");
                o.set("warning", mirovant::textLoadWarning(loaded));
                return o;
            }
            case mirovant::TextLoad::EmptyFile: {
                val o = outcome("empty");
                o.set("fits", 0 <= maxChars_);
                return o;
            }
            default:
                break;
            }
            val o = outcome("loaded");
            o.set("bytes", val(emscripten::typed_memory_view(
                                   loaded.text.size(),
                                   reinterpret_cast<const std::uint8_t*>(loaded.text.data())))
                               .call<val>("slice"));
            o.set("text", mirovant::cp1250ToUtf8(loaded.text));
            o.set("length", int(loaded.text.size()));
            o.set("fits", std::int64_t(loaded.text.size()) <= maxChars_);
            return o;
        });
    }

    // The base preview as it stands: null for the start picture, 0 x 0 for an empty picture.
    val basePreview() const { return previewValue(base_.get()); }

    // Text changed: the field's limit, MaxChars - StoredCount (0 or below: none).
    int textLimit() const { return maxChars_ - storedCount_; }
    // Wyczyść pole: StoredCount becomes the empty field's length.
    int textCleared() {
        storedCount_ = 0;
        return storedCount_;
    }
    int maxChars() const { return maxChars_; }
    int storedCount() const { return storedCount_; }

private:
    bool holdsResult() const { return result_ && !result_->empty(); }

    val write(const std::string& name, PictureFormat format, val report) {
        PageProgress progress(std::move(report));
        val o = outcome("saved");
        o.set("name", name);
        o.set("png", format == PictureFormat::Png);
        written_ = {};
        if (format == PictureFormat::Bmp) {
            if (!mirovant::canWriteBitmapFile(result_->width(), result_->height()))
                throw mirovant::makeFileError(mirovant::FileErrc::CannotCreate, name);
            written_ = mirovant::bitmapFileHeader(result_->width(), result_->height(),
                                                  result_->resolution);
            o.set("parts", fileValue(written_, {result_->data(), result_->dataSize()}));
            return o;
        }
        PageFile file;
        mirovant::FileSink sink(-1, file);
        if (resultPng_) {
            // From the PNG the result was made of: alpha and chunks kept, as the tool does.
            mirovant::PngReader png({resultPng_->data(), resultPng_->size()});
            mirovant::hideInPng(png, asBytes(resultText_), sink, progress);
        } else {
            mirovant::writePng(sink, *result_);
        }
        progress.setPosition(0);
        o.set("parts", file.parts);
        return o;
    }

    int maxChars_ = 0;
    int storedCount_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::int64_t pixelCount_ = 0;
    Bytes input_;
    std::shared_ptr<Bitmap> base_; // also WorkBitmap: Open and Decode take the size from it
    std::unique_ptr<Bitmap> result_;
    std::string openedName_;
    PictureFormat openedFormat_ = PictureFormat::Bmp;
    std::shared_ptr<const Bytes> basePng_; // the PNG file the base picture was read from
    std::shared_ptr<const Bytes> resultPng_;
    PictureFormat resultFormat_ = PictureFormat::Bmp;
    std::uint64_t openings_ = 0;
    std::uint64_t baseSource_ = 0;   // the opening the base picture came from
    std::uint64_t resultSource_ = 0; // the opening the result was made from
    std::string resultText_;
    std::vector<std::uint8_t> written_; // the header of the last bitmap file written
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
        .function("textLimit", &Session::textLimit)
        .function("textCleared", &Session::textCleared)
        .function("maxChars", &Session::maxChars)
        .function("storedCount", &Session::storedCount);
    emscripten::function("measureText", &measureText);
    emscripten::function("textBytes", &textBytes);
    emscripten::function("texts", &texts);
    emscripten::function("cannotOpen", &cannotOpen);
}
