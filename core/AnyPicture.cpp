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

bool writableAtOffsets(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_APPEND) == 0 && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

namespace {

// Rows done out of a picture's height, shown as the position 0..100 (set only when it grows):
// most of a large picture's time goes to its rows, not to the bits of the text.
class RowsShown {
public:
    RowsShown(ProgressSink& sink, int rows) : sink_(sink), rows_(rows) { sink_.setPosition(0); }
    void done(int rows) {
        const int position = static_cast<int>(std::int64_t(rows) * 100 / std::max(rows_, 1));
        if (position > shown_) sink_.setPosition(shown_ = position);
    }

private:
    ProgressSink& sink_;
    int rows_;
    int shown_ = 0;
};

// Writes a picture held whole as writePng does, its rows shown on progress, 0 at the end.
void writePngShowing(FileSink& sink, const Bitmap& whole, ProgressSink& progress) {
    PngWriter writer(sink, whole.width(), whole.height(), false, nullptr, whole.resolution);
    RowsShown shown(progress, whole.height());
    for (int y = 0; y < whole.height(); ++y) {
        writer.writeRow(whole.row(y), nullptr);
        shown.done(y + 1);
    }
    writer.finish(nullptr);
    progress.setPosition(0);
}

// The rows of a bitmap written at once: about a megabyte, and a hundredth of the picture at
// most, so that the bar moves.
int bandRows(std::size_t stride, int rows) {
    const int share = std::min(static_cast<int>((std::size_t{1} << 20) / stride), rows / 100);
    return std::clamp(share, 1, std::max(rows, 1));
}

// Hides text in a PNG read from the top and writes it to sink as the 24-bit bitmap file
// writeBitmapFile would write, without holding the picture: the rows that carry the text are
// held while it goes into them, then every row goes to its place in the file (the top row
// last), a band at a time, and the header once the resolution is known. Progress: position 0,
// then up to 100 over the rows read, 0 at the end.
void hidePngInBitmap(PngReader& png, std::span<const std::uint8_t> text, FileSink& sink,
                     ProgressSink& progress) {
    const int width = png.width(), height = png.height();
    const std::uint64_t stride = Bitmap::strideFor(width);
    // The file offset of a band whose lowest row is y (rows lie bottom-up).
    const auto at = [&](int y) {
        return kBitmapFileHeaderBytes + std::uint64_t(height - 1 - y) * stride;
    };
    holdWhole(png);
    RowsShown shown(progress, height);
    // Reads the next rows into the bottom of band (its data then starts at the lowest of them)
    // and writes them where they go.
    const auto pass = [&](Bitmap& band, int from, int rows, auto&& change) {
        Pixels24 view = band.pixels();
        view.top = view.row(band.height() - rows);
        view.height = rows;
        png.readRows(view, nullptr);
        change(view);
        sink.writeAt(at(from + rows - 1), {band.data(), std::size_t(stride) * std::size_t(rows)});
        shown.done(from + rows);
    };
    const int textRows = messageRows(text.size(), width, height);
    {
        Bitmap top(width, textRows);
        NullProgress embedding; // a moment's work beside the rows
        pass(top, 0, textRows,
             [&](const Pixels24& rows) { embedMessage(text, rows, embedding, height); });
    }
    Bitmap band(width, bandRows(stride, height));
    for (int y = textRows; y < height; y += band.height())
        pass(band, y, std::min(band.height(), height - y), [](const Pixels24&) {});
    png.finish();
    sink.writeAt(0, bitmapFileHeader(width, height, png.resolution()));
    progress.setPosition(0);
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

AnyPicture AnyPicture::fromStream(int fd, bool pixels) {
    AnyPicture picture;
    picture.picture_ = inRole(FileRole::Picture, [&] {
        return openPictureWith([&] { return OpenedPicture::fromStream(fd, pixels); });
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
    // Onto its own file, which may be written in place while it is read: the file is read
    // whole first.
    if (png && outFd < 0 && png->fd() >= 0 && sameFile(png->fd(), out)) {
        struct stat st {};
        if (::fstat(png->fd(), &st) != 0)
            throw makeFileError(FileErrc::ReadPastEnd, picture.path_, errno);
        picture.bytes_ = std::make_unique<Bytes>(static_cast<std::size_t>(st.st_size));
        readAt(png->fd(), picture.bytes_->data(), picture.bytes_->size(), 0);
        picture.picture_ =
            std::make_unique<OpenedPicture>(std::span<const std::uint8_t>(*picture.bytes_));
        png = picture.picture_->png();
    }
    // A descriptor given open takes the rows at their offsets unless it is the picture's own
    // file (1<> in a shell), which the whole picture is read from before a byte is written.
    const bool atOffsets =
        outFd < 0 || (writableAtOffsets(outFd) &&
                      !(png && png->fd() >= 0 && FileSink(outFd, calls).overwrites(png->fd())));
    if (png && format == PictureFormat::Bmp && atOffsets) {
        if (!canWriteBitmapFile(picture.width(), picture.height()))
            throw makeFileError(FileErrc::CannotCreate, out, 0, FileRole::Output);
        const std::uint64_t size = kBitmapFileHeaderBytes + Bitmap::strideFor(picture.width()) *
                                                                std::uint64_t(picture.height());
        const auto writer = [&](FileSink& sink) { hidePngInBitmap(*png, text, sink, progress); };
        if (outFd < 0) return replaceFileWith(out, size, writer, calls), HideResult::Hidden;
        const off_t start = ::lseek(outFd, 0, SEEK_CUR);
        FileSink sink(outFd, calls);
        writer(sink);
        // Whatever is written to the output next goes after the file, as after a plain write.
        if (::lseek(outFd, start + off_t(size), SEEK_SET) < 0)
            throw makeFileError(FileErrc::WriteFailed, out, errno, FileRole::Output);
        return HideResult::Hidden;
    }
    if (png && format == PictureFormat::Png) {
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
        write([&](FileSink& sink) { writePngShowing(sink, whole, progress); });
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
