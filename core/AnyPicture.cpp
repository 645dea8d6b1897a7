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

// True when the open file and the name lead to one file (the name need not exist).
bool sameFile(int fd, const std::string& name) {
    struct stat sa {
    }, sb{};
    return ::fstat(fd, &sa) == 0 && ::stat(name.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

namespace {

// Opens a picture for a caller that needs one: an empty file, and one that ends inside the
// headers it starts with, holds no bitmap (NotBitmap) rather than a broken one.
template <class Open> std::unique_ptr<OpenedPicture> openPictureWith(Open open) {
    std::unique_ptr<OpenedPicture> picture;
    try {
        picture = std::make_unique<OpenedPicture>(open());
    } catch (const FileError& error) {
        if (error.check() == BmpCheck::HeadersCut) throw makeFileError(FileErrc::NotBitmap);
        throw;
    }
    if (picture->empty()) throw makeFileError(FileErrc::NotBitmap);
    return picture;
}

} // namespace

AnyPicture::AnyPicture(const std::string& path)
    : path_(path), picture_(inRole(FileRole::Picture, [&] {
          return openPictureWith([&] { return OpenedPicture(path); });
      })) {}

AnyPicture AnyPicture::fromStream(int fd) {
    AnyPicture picture;
    picture.bytes_ = std::make_unique<Bytes>();
    picture.picture_ = inRole(FileRole::Picture, [&] {
        return openPictureWith([&] { return OpenedPicture::fromStream(fd, *picture.bytes_); });
    });
    return picture;
}

AnyPicture::AnyPicture(Bytes file) : bytes_(std::make_unique<Bytes>(std::move(file))) {
    inRole(FileRole::Picture, [&] {
        if (bytes_->empty())
            throw makeFileError(FileErrc::NotBitmap); // an empty stream is no picture
        picture_ = std::make_unique<OpenedPicture>(std::span<const std::uint8_t>(*bytes_));
    });
}

AnyPicture::~AnyPicture() = default;
AnyPicture::AnyPicture(AnyPicture&&) noexcept = default;

// hideText's work, with every failure not yet given a role.
HideResult hideIn(AnyPicture& picture, const std::string& out, int outFd, PictureFormat format,
                  std::span<const std::uint8_t> text, ProgressSink& progress,
                  const FileCalls& calls);

HideResult hideText(AnyPicture& picture, const std::string& out, int outFd, PictureFormat format,
                    std::span<const std::uint8_t> text, ProgressSink& progress,
                    const FileCalls& calls) {
    // Every failure of the output says so where it is raised: what is left is the picture's.
    return inRole(FileRole::Picture,
                  [&] { return hideIn(picture, out, outFd, format, text, progress, calls); });
}

HideResult hideIn(AnyPicture& picture, const std::string& out, int outFd, PictureFormat format,
                  std::span<const std::uint8_t> text, ProgressSink& progress,
                  const FileCalls& calls) {
    // The one capacity check on the way to the file: past it every road has the rows it needs.
    if (!fitsPicture(text.size(), picture.width(), picture.height())) return HideResult::TooLong;
    OpenedPicture& opened = *picture.picture_;
    PngReader* png = opened.png();
    // A PNG's size is known only once written: the most deflate can take is reserved.
    const std::uint64_t pngBound =
        pngSizeBound(picture.width(), picture.height(), png && png->alpha());
    const auto write = [&](const std::function<void(FileSink&)>& writer) {
        if (outFd < 0) return replaceFileWith(out, pngBound, writer, calls);
        FileSink sink(outFd, calls);
        writer(sink);
    };
    if (opened.bmpFile() && opened.bmpFile()->fd() >= 0 && format == PictureFormat::Bmp &&
        outFd < 0) {
        PictureFile file(opened.takeBmpFile());
        return hideInBitmapFile(file, out, text, progress, calls);
    }
    if (png && format == PictureFormat::Png) {
        // Onto its own file, which may be written in place: the file is read whole first.
        if (outFd < 0 && png->fd() >= 0 && sameFile(png->fd(), out)) {
            struct stat st {};
            if (::fstat(png->fd(), &st) != 0)
                throw makeFileError(FileErrc::ReadPastEnd, picture.path_, errno);
            picture.bytes_ = std::make_unique<Bytes>(static_cast<std::size_t>(st.st_size));
            readAt(png->fd(), picture.bytes_->data(), picture.bytes_->size(), 0);
            picture.picture_ =
                std::make_unique<OpenedPicture>(std::span<const std::uint8_t>(*picture.bytes_));
            png = picture.picture_->png();
        }
        PngColor written = PngColor::Rgb;
        write([&](FileSink& sink) { hideInPng(*png, text, sink, progress, &written); });
        picture.pngWritten_ = written;
        return HideResult::Hidden;
    }

    Bitmap whole;
    if (png) { // a long read for a large picture: its rows show on the bar
        holdWhole(*png);
        whole = Bitmap(png->width(), png->height());
        readRowsShowing(*png, whole.pixels(), 0, progress);
        png->finish();
        whole.resolution = png->resolution();
    } else {
        whole = opened.whole(false).pixels;
    }
    embedMessage(text, whole.pixels(), progress);
    if (format == PictureFormat::Png) {
        write([&](FileSink& sink) {
            writePng([&](std::span<const std::uint8_t> bytes) { sink.write(bytes); }, whole);
        });
    } else if (outFd < 0) {
        writeBitmapFile(out, whole, calls);
    } else {
        if (!canWriteBitmapFile(whole.width(), whole.height()))
            throw makeFileError(FileErrc::CannotCreate, out, 0, FileRole::Output);
        FileSink sink(outFd, calls);
        sink.write(bitmapFileHeader(whole.width(), whole.height(), whole.resolution));
        sink.write({whole.data(), whole.dataSize()});
    }
    return HideResult::Hidden;
}

std::optional<Bytes> readHiddenText(AnyPicture& picture, ProgressSink& progress) {
    return inRole(FileRole::Picture,
                  [&] { return readHiddenText(picture.picture_->source(), progress); });
}

bool readHiddenTextInPieces(AnyPicture& picture, ProgressSink& progress,
                            const std::function<void(std::uint32_t)>& length,
                            const TextPieces& pieces) {
    return inRole(FileRole::Picture, [&] {
        return readHiddenTextInPieces(picture.picture_->source(), progress, length, pieces);
    });
}

} // namespace mirovant
