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

Bytes readWholeStream(int fd, std::uint64_t limit) {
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
        if (got < 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno, FileRole::Picture);
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    if (used > limit)
        throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                             "more than " + std::to_string(limit) + " bytes");
    data.resize(used);
    return data;
}

AnyPicture::AnyPicture(const std::string& path) : path_(path) {
    inRole(FileRole::Picture, [&] {
        try {
            picture_ = std::make_unique<OpenedPicture>(path);
        } catch (const FileError& error) {
            // A file that ends inside its own headers holds no bitmap, rather than a broken one.
            if (error.check() == BmpCheck::HeadersCut) throw makeFileError(FileErrc::NotBitmap);
            throw;
        }
        if (picture_->empty()) throw makeFileError(FileErrc::NotBitmap);
    });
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
    if (opened.bmpFile() && format == PictureFormat::Bmp && outFd < 0) {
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
