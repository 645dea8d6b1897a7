#include "AnyPicture.h"

#include "BmpFile.h"
#include "BmpProbe.h"
#include "BmpTop.h"
#include "FileError.h"
#include "FileRead.h"
#include "Message.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovant {

namespace {

// The first bytes of the file at path, which must be a regular file.
std::vector<std::uint8_t> headOf(const std::string& path) {
    const int fd = openRegularFile(path);
    std::vector<std::uint8_t> head(kSniffBytes);
    ssize_t got;
    do got = ::pread(fd, head.data(), head.size(), 0);
    while (got < 0 && errno == EINTR);
    const int reason = errno;
    ::close(fd);
    if (got < 0) throw makeFileError(FileErrc::ReadPastEnd, path, reason);
    head.resize(static_cast<std::size_t>(got));
    return head;
}

// True when both names lead to one file (the second need not exist).
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

Bytes readWholeStream(int fd, std::uint64_t limit) {
    try {
        Bytes data;
        std::size_t used = 0;
        for (;;) {
            if (used == data.size()) {
                if (used >= limit)
                    throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                                         "more than " + std::to_string(limit) + " bytes");
                const std::uint64_t grown = std::max<std::uint64_t>(1 << 16, used * 2);
                data.resize(static_cast<std::size_t>(std::min(grown, limit + 1)));
            }
            const ssize_t got = ::read(fd, data.data() + used, data.size() - used);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
            if (got == 0) break;
            used += static_cast<std::size_t>(got);
        }
        if (used > limit)
            throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                                 "more than " + std::to_string(limit) + " bytes");
        data.resize(used);
        return data;
    } catch (const std::bad_alloc&) {
        throw makeFileError(FileErrc::OutOfMemory);
    }
}

AnyPicture::AnyPicture(const std::string& path) : path_(path) {
    format_ = sniffPicture(headOf(path));
    if (format_ == PictureFormat::Png)
        png_ = std::make_unique<PngReader>(path);
    else
        bmpFile_.emplace(openPicture(path));
}

AnyPicture::AnyPicture(Bytes file) : bytes_(std::move(file)) {
    const std::span<const std::uint8_t> bytes(bytes_.data(), bytes_.size());
    if (bytes.empty()) throw makeFileError(FileErrc::NotBitmap); // an empty stream is no picture
    format_ = sniffPicture(bytes.first(std::min(bytes.size(), kSniffBytes)));
    if (format_ == PictureFormat::Png)
        png_ = std::make_unique<PngReader>(bytes);
    else
        bmp_ = decodeBitmap(bytes);
}

AnyPicture::~AnyPicture() = default;
AnyPicture::AnyPicture(AnyPicture&&) noexcept = default;

int AnyPicture::width() const {
    return png_ ? png_->width() : bmpFile_ ? bmpFile_->layout().width : bmp_.width();
}

int AnyPicture::height() const {
    return png_ ? png_->height() : bmpFile_ ? bmpFile_->layout().height : bmp_.height();
}

Bitmap AnyPicture::takeWhole() {
    if (png_) return readWholePng(*png_);
    if (!bmpFile_) return std::move(bmp_);
    return bmpFile_->readPicture();
}

HideResult hideText(AnyPicture& picture, const std::string& out, int outFd, PictureFormat format,
                    std::span<const std::uint8_t> text, ProgressSink& progress,
                    const FileCalls& calls) {
    const std::int64_t capacity = maxChars(picture.width(), picture.height());
    if (capacity < 0 || text.size() > static_cast<std::uint64_t>(capacity))
        return HideResult::TooLong;
    // A PNG's size is known only once written: the most deflate can take is reserved.
    const int channels = picture.png_ && picture.png_->alpha() ? 4 : 3;
    const std::uint64_t raw =
        std::uint64_t(picture.height()) * (1 + std::uint64_t(picture.width()) * channels);
    const std::uint64_t pngBound = raw + raw / 64 + (1 << 16);
    const auto write = [&](const std::function<void(FileSink&)>& writer) {
        if (outFd < 0) return replaceFileWith(out, pngBound, writer, calls);
        FileSink sink(outFd, calls);
        writer(sink);
    };
    if (picture.bmpFile_ && format == PictureFormat::Bmp && outFd < 0) {
        PictureFile file(std::move(*picture.bmpFile_));
        picture.bmpFile_.reset();
        return hideInBitmapFile(file, out, text, progress, calls);
    }
    if (picture.png_ && format == PictureFormat::Png) {
        // Onto its own file, which may be written in place: the file is read whole first.
        if (outFd < 0 && !picture.path_.empty() && sameFile(picture.path_, out)) {
            const int fd = ::open(picture.path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw makeFileError(FileErrc::CannotOpen, picture.path_, errno);
            try {
                picture.bytes_ = readWholeStream(fd);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
            picture.png_ = std::make_unique<PngReader>(
                std::span<const std::uint8_t>(picture.bytes_.data(), picture.bytes_.size()));
        }
        write([&](FileSink& sink) { hideInPng(*picture.png_, text, sink, progress); });
        return HideResult::Hidden;
    }

    Bitmap whole = picture.takeWhole();
    if (!embedMessage(text, whole.pixels(), progress)) return HideResult::TooLong;
    if (format == PictureFormat::Png) {
        write([&](FileSink& sink) { writePng(sink, whole); });
    } else if (outFd < 0) {
        writeBitmapFile(out, whole, calls);
    } else {
        if (!canWriteBitmapFile(whole.width(), whole.height()))
            throw makeFileError(FileErrc::CannotCreate, out);
        FileSink sink(outFd, calls);
        sink.write(bitmapFileHeader(whole.width(), whole.height(), whole.resolution));
        sink.write({whole.data(), whole.dataSize()});
    }
    return HideResult::Hidden;
}

std::optional<Bytes> readHiddenText(AnyPicture& picture, ProgressSink& progress) {
    if (picture.png_) return readHiddenText(*picture.png_, progress);
    if (picture.bmpFile_) return readHiddenTextAt(*picture.bmpFile_, progress);
    return extractMessage(picture.bmp_.pixels(), progress);
}

} // namespace mirovant
