#include "WorkingState.h"

#include "BmpFile.h"
#include "Bridge.h"
#include "FileError.h"
#include "Message.h"
#include "PictureFile.h"
#include "TextFile.h"

#include <algorithm>
#include <climits>
#include <filesystem>

using mirovant::Bitmap;

namespace {

int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

TextFromFile readTextFile(const std::string& path) {
    using mirovant::FileErrc;
    using mirovant::TextLoad;
    mirovant::TextLoadResult loaded = mirovant::loadTextForMemo(std::filesystem::path(path));
    switch (loaded.status) {
    case TextLoad::CannotOpen:
        throw mirovant::makeFileError(FileErrc::CannotOpen, path);
    case TextLoad::ReadFailed:
        throw mirovant::makeFileError(FileErrc::ReadPastEnd);
    case TextLoad::TooLarge:
        throw mirovant::makeFileError(FileErrc::TextTooLarge);
    case TextLoad::Unencodable:
    case TextLoad::BadUtf8:
        return {TextFromFile::Refused, {}, mirovant::textLoadWarning(loaded)};
    case TextLoad::Loaded:
        return {TextFromFile::Loaded, std::move(loaded.text), {}};
    case TextLoad::EmptyFile:
        break;
    }
    return {};
}

WorkingState::WorkingState() : workBitmap_(std::make_shared<Bitmap>()) {}

Opening WorkingState::open(const std::string& path) {
    openedFile_ = path;
    // Loading first turns the start picture into an empty picture, so a failed load leaves the
    // base picture empty; a picture opened earlier stays until the new one has been read.
    if (!base_) base_ = std::make_shared<Bitmap>();
    auto loaded = std::make_shared<Bitmap>(mirovant::readBitmapFile(path));
    base_ = loaded;
    baseSource_ = path;
    workBitmap_ = std::move(loaded);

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

Encoding WorkingState::encode(std::string_view text, mirovant::ProgressSink& progress) {
    const auto n = static_cast<std::int64_t>(text.size());
    // StoredCount takes the length before anything is checked: the field's next limit counts
    // it even when Encode refuses.
    storedCount_ = clampToInt(n);
    if (n == 0) return Encoding::NoText;
    // The walk runs over ImageWidth x ImageHeight of the base picture: refuse rather than lay
    // bits outside it when no picture was accepted, when the base picture is one Open refused,
    // or when the text is longer than the picture holds.
    if (!base_ || pixelCount_ == 0) return Encoding::NoPicture;
    if (base_->width() != imageWidth_ || base_->height() != imageHeight_ ||
        n > mirovant::maxChars(imageWidth_, imageHeight_))
        return Encoding::TooLong;

    // One copy of the base picture; an earlier result of the same size is copied into in place.
    // Otherwise the old result goes first, so that two pictures' worth of memory is the most
    // held, and until the copy is made the result is an empty picture: should the copy fail,
    // nothing stale is shown or saved.
    if (!result_ || result_->dataSize() != base_->dataSize()) result_ = std::make_unique<Bitmap>();
    *result_ = *base_;
    mirovant::embedMessage(bridge::asBytes(text), result_->pixels(), progress);
    progress.setPosition(0);
    resultSource_ = baseSource_;
    resultText_ = text;
    return Encoding::Encoded;
}

std::optional<mirovant::Bytes> WorkingState::decode(mirovant::ProgressSink& progress) {
    // The size comes from WorkBitmap on every run, also after Open refused it: Encode's walk
    // uses ImageWidth and ImageHeight next.
    imageWidth_ = workBitmap_->width();
    imageHeight_ = workBitmap_->height();
    progress.setPosition(0);
    if (!base_ || base_->empty()) return std::nullopt;
    return mirovant::extractMessage(base_->pixels(), progress);
}

bool WorkingState::holdsResult() const {
    return result_ && !result_->empty();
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

bool WorkingState::saveResult(const std::string& path) const {
    mirovant::writeBitmapFile(path, *result_);
    // Read the file back: a save that lost the text must not pass for a good one.
    return mirovant::fileCarriesText(path, *result_, bridge::asBytes(resultText_));
}
