#include "WorkingState.h"

#include "FileError.h"
#include "Message.h"
#include "PictureOut.h"
#include "TextFile.h"
#include "Texts.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace mirovant {

namespace {

int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The field's text, a refusal or nothing, for a file read as the field reads any file.
TextFromFile fromLoaded(TextLoadResult loaded, TextOrigin origin) {
    switch (loaded.status) {
    case TextLoad::CannotOpen:
    case TextLoad::ReadFailed:
        throw makeFileError(FileErrc::ReadPastEnd);
    case TextLoad::TooLarge:
        throw makeFileError(FileErrc::TextTooLarge);
    case TextLoad::Unencodable:
    case TextLoad::BadUtf8:
        return {TextFromFile::Refused, {}, textLoadWarning(loaded)};
    case TextLoad::Loaded:
        // A text file has no zero byte; a dropped picture or program has many.
        if (origin == TextOrigin::Dropped && loaded.endedAtZero)
            return {TextFromFile::Refused, {}, std::string(texts::kNotText)};
        return {TextFromFile::Loaded, std::move(loaded.text), {}};
    case TextLoad::EmptyFile:
        break;
    }
    return {};
}

} // namespace

TextFromFile readTextFile(const std::string& path, TextOrigin origin) {
    // A pipe or a device is no text file, dropped or chosen: refused before it is read, which
    // might never end.
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (!ec && type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::directory)
        return {TextFromFile::Refused, {}, std::string(texts::kNotText)};
    TextLoadResult loaded = loadTextForMemo(std::filesystem::path(path));
    if (loaded.status == TextLoad::CannotOpen) throw makeFileError(FileErrc::CannotOpen, path);
    return fromLoaded(std::move(loaded), origin);
}

TextFromFile textFromBytes(std::string_view file, TextOrigin origin) {
    return fromLoaded(textForMemo(file), origin);
}

WorkingState::WorkingState() : workBitmap_(std::make_shared<Bitmap>()) {}
WorkingState::~WorkingState() = default;
WorkingState::WorkingState(WorkingState&&) noexcept = default;
WorkingState& WorkingState::operator=(WorkingState&&) noexcept = default;

Opening WorkingState::open(const std::string& path) {
    return accept([&] { return OpenedPicture(path).whole(); }, path);
}

Opening WorkingState::open(std::span<const std::uint8_t> file, const std::string& name) {
    // The bytes of an empty file are the empty picture, as an empty file is.
    return accept([&] { return file.empty() ? Picture{} : OpenedPicture(file).whole(); }, name);
}

Opening WorkingState::accept(const std::function<Picture()>& load, const std::string& name) {
    openedFile_ = name;
    // Loading first turns the start picture into an empty picture, so a failed load leaves the
    // base picture empty; a picture opened earlier stays until the new one has been read.
    if (!base_) base_ = std::make_shared<Picture>();
    auto loaded = std::make_shared<Picture>(load());
    base_ = loaded;
    baseSource_ = name;
    workBitmap_ = std::shared_ptr<const Bitmap>(loaded, &loaded->pixels);

    const int w = workBitmap_->width();
    const int h = workBitmap_->height();
    // MaxChars is recorded also for a picture refused here: the field's next limit and Tekst z
    // pliku measure against it, while the size and PixelCount stay those of the last accepted.
    maxChars_ = clampToInt(mirovant::maxChars(w, h));
    if (maxChars_ <= 0) return Opening::TooSmall;
    imageWidth_ = w;
    imageHeight_ = h;
    pixelCount_ = std::int64_t{w} * h;
    return Opening::Opened;
}

Encoding WorkingState::encode(std::string_view text, ProgressSink& progress) {
    const auto n = static_cast<std::int64_t>(text.size());
    // StoredCount takes the length before anything is checked: the field's next limit counts
    // it even when Encode refuses.
    storedCount_ = clampToInt(n);
    if (n == 0) return Encoding::NoText;
    // The walk runs over ImageWidth x ImageHeight of the base picture: refuse rather than lay
    // bits outside it when no picture was accepted, when the base picture is one Open refused,
    // or when the text is longer than the picture holds.
    if (!base_ || pixelCount_ == 0) return Encoding::NoPicture;
    const Bitmap& base = base_->pixels;
    if (base.width() != imageWidth_ || base.height() != imageHeight_ ||
        !fitsPicture(text.size(), imageWidth_, imageHeight_))
        return Encoding::TooLong;

    // One copy of the base picture; an earlier result of the same size is copied into in place.
    // Otherwise the old result goes first, so that two pictures' worth of memory is the most
    // held, and until the copy is made the result is an empty picture: should the copy fail,
    // nothing stale is shown or saved.
    if (!result_ || result_->pixels.dataSize() != base.dataSize()) {
        result_.reset();
        result_ = std::make_unique<Picture>();
    }
    result_->pixels = base;
    result_->alpha = base_->alpha;
    result_->chunks = base_->chunks;
    result_->format = base_->format;
    if (!embedMessage(bytesOf(text), result_->pixels.pixels(), progress)) {
        result_ = std::make_unique<Picture>(); // cannot happen past the checks above
        return Encoding::TooLong;
    }
    progress.setPosition(0);
    resultSource_ = baseSource_;
    resultText_ = text;
    return Encoding::Encoded;
}

std::optional<Bytes> WorkingState::decode(ProgressSink& progress) {
    // The size comes from WorkBitmap on every run, also after Open refused it: Encode's walk
    // uses ImageWidth and ImageHeight next.
    imageWidth_ = workBitmap_->width();
    imageHeight_ = workBitmap_->height();
    progress.setPosition(0);
    if (!base_ || base_->pixels.empty()) return std::nullopt;
    MemorySource source(base_->pixels, base_->format);
    return readHiddenText(source, progress);
}

bool WorkingState::holdsResult() const {
    return result_ && !result_->pixels.empty();
}

Saving WorkingState::maySave() const {
    if (pixelCount_ == 0) return Saving::NoResult;
    if (!holdsResult()) return Saving::NothingEncoded;
    // Save writes over the opened file: never with a picture made from another one.
    if (resultSource_ != openedFile_) return Saving::OtherPicture;
    return Saving::MaySave;
}

Saving WorkingState::maySaveAs() const {
    return holdsResult() ? Saving::MaySave : Saving::NothingEncoded;
}

bool WorkingState::saveResult(const std::string& path, PictureFormat format) const {
    writePicture(path, *result_, format);
    // Read the file back: a save that lost the text must not pass for a good one.
    const bool alpha = format == PictureFormat::Png && result_->format == PictureFormat::Png &&
                       result_->hasAlpha();
    return fileCarriesText(path, format, result_->pixels, alpha, bytesOf(resultText_));
}

bool WorkingState::saveResultAs(const std::string& path) const {
    return saveResult(path, formatForName(path));
}

Bytes WorkingState::resultBytes(PictureFormat format) const {
    return pictureBytes(*result_, format);
}

void WorkingState::writeResult(PictureFormat format, const ByteWriter& out) const {
    writePictureTo(out, *result_, format);
}

} // namespace mirovant
