#include "PictureSource.h"

#include "BmpDecode.h"
#include "BmpFile.h"
#include "BmpLayout.h"
#include "BmpTop.h"
#include "FileError.h"
#include "FileRead.h"
#include "Message.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirovant {

TopPixels MemorySource::top(std::uint64_t, ProgressSink&) {
    // The walk only reads, but Pixels24 is the one view the hiding code takes.
    return {const_cast<Bitmap&>(bitmap_).pixels(), nullptr};
}

TopPixels BmpFileSource::top(std::uint64_t pixels, ProgressSink&) {
    auto held = std::make_shared<Bitmap>(readTopPixels(file_, pixels));
    // A window cut to fewer pixels than a row is only ever read up to its own width.
    Pixels24 walk = held->pixels();
    walk.width = width();
    return {walk, std::move(held)};
}

TopPixels PngSource::top(std::uint64_t pixels, ProgressSink& shown) {
    const int w = width();
    const int rows = topWindow(w, height(), pixels).rows;
    const int have = rows_ ? rows_->height() : 0;
    if (rows > have) {
        auto more = std::make_shared<Bitmap>(w, rows);
        for (int y = 0; y < have; ++y) std::memcpy(more->row(y), rows_->row(y), std::size_t(w) * 3);
        readRowsShowing(png_, more->pixels(), have, shown);
        rows_ = std::move(more);
    }
    if (!rows_) return {};
    return {rows_->pixels(), rows_};
}

namespace {

// The first bytes of an open file, for telling its format.
std::vector<std::uint8_t> headOf(int fd) {
    std::vector<std::uint8_t> head(kSniffBytes);
    ssize_t got;
    do got = ::pread(fd, head.data(), head.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
    head.resize(static_cast<std::size_t>(got));
    return head;
}

} // namespace

OpenedPicture::OpenedPicture(const std::string& path) {
    openFile(openRegularFile(path));
}

void OpenedPicture::openFile(int fd) {
    try {
        format_ = sniffPicture(headOf(fd));
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (format_ == PictureFormat::Png) {
        png_ = std::make_unique<PngReader>(fd, std::string());
        source_ = std::make_unique<PngSource>(*png_);
        return;
    }
    bmpFile_ = std::make_unique<OpenBitmap>(fd);
    if (bmpFile_->size() > 0) source_ = std::make_unique<BmpFileSource>(*bmpFile_);
}

OpenedPicture OpenedPicture::fromStream(int fd, Bytes& held) {
    OpenedPicture picture;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
        picture.openFile(own);
        return picture;
    }
    // The first bytes tell the format: anything else is refused before more is read.
    Bytes head(kSniffBytes);
    head.resize(readStream(fd, head.data(), head.size()));
    picture.format_ = sniffPicture(head);
    if (picture.format_ == PictureFormat::Png) {
        picture.png_ = std::make_unique<PngReader>(fd, head);
        picture.source_ = std::make_unique<PngSource>(*picture.png_);
        return picture;
    }
    // A bitmap: its headers are checked before its pixels are read, and a stream is read no
    // further than its pixel data (RLE codes run to the end).
    const std::size_t sniffed = head.size();
    head.resize(kBmpHeadBytes);
    head.resize(sniffed + (sniffed < kSniffBytes
                               ? 0
                               : readStream(fd, head.data() + sniffed, kBmpHeadBytes - sniffed)));
    if (head.empty()) return picture;
    std::uint64_t upTo = head.size();
    if (head.size() == kBmpHeadBytes) {
        const BmpLayout layout = parseBmpLayout(head, kMaxStreamPictureBytes);
        const bool rle =
            layout.encoding == BmpEncoding::Rle8 || layout.encoding == BmpEncoding::Rle4;
        upTo = rle ? kMaxStreamPictureBytes : layout.pixelOffset + layout.pixelBytes;
    }
    held = upTo > head.size() ? readWholeStream(fd, upTo, std::move(head), true) : std::move(head);
    picture.bmpFile_ = std::make_unique<OpenBitmap>(std::span<const std::uint8_t>(held));
    picture.source_ = std::make_unique<BmpFileSource>(*picture.bmpFile_);
    return picture;
}

OpenedPicture::OpenedPicture(std::span<const std::uint8_t> bytes) {
    format_ = sniffPicture(bytes.first(std::min(bytes.size(), kSniffBytes)));
    if (format_ == PictureFormat::Png) {
        png_ = std::make_unique<PngReader>(bytes);
        source_ = std::make_unique<PngSource>(*png_);
        return;
    }
    if (bytes.empty()) return;
    decoded_ = std::make_unique<Bitmap>(decodeBitmap(bytes));
    source_ = std::make_unique<MemorySource>(*decoded_);
}

OpenedPicture::~OpenedPicture() = default;
OpenedPicture::OpenedPicture(OpenedPicture&&) noexcept = default;

OpenBitmap OpenedPicture::takeBmpFile() {
    source_.reset();
    OpenBitmap file = std::move(*bmpFile_);
    bmpFile_.reset();
    return file;
}

Picture OpenedPicture::whole(bool keepAlpha) {
    Picture picture;
    picture.format = format_;
    if (png_) {
        picture.pixels = readWholePng(*png_, keepAlpha ? &picture.alpha : nullptr);
        picture.chunks = std::make_shared<const PngChunks>(png_->chunks());
    } else if (bmpFile_) {
        picture.pixels = bmpFile_->readPicture();
    } else if (decoded_) {
        picture.pixels = std::move(*decoded_);
    }
    return picture;
}

std::optional<Bytes> readHiddenText(PictureSource& source, ProgressSink& progress) {
    const int h = source.height();
    NullProgress unshown; // the header's rows are a moment's work
    TopPixels top = source.top(std::uint64_t{kMessageHeaderBytes} * 8, unshown);
    if (const auto length = readTextLength(top.walk, h))
        top = source.top((std::uint64_t{*length} + kMessageHeaderBytes) * 8, progress);
    source.checkRead();
    // With no length found the header's pixels still give the progress steps and the refusal.
    return extractMessage(top.walk, progress, h);
}

std::optional<Bytes> readHiddenText(PngReader& png, ProgressSink& progress) {
    PngSource source(png);
    return readHiddenText(source, progress);
}

bool fitsPicture(std::uint64_t textBytes, int width, int height) {
    return textFits(textBytes, width, height);
}

namespace {

// True when the open file is byte for byte the header and length writeBitmapFile gives pixels.
bool isWrittenBitmap(const OpenBitmap& file, const Bitmap& pixels) {
    const std::vector<std::uint8_t> header =
        bitmapFileHeader(pixels.width(), pixels.height(), pixels.resolution);
    if (file.size() != header.size() + pixels.dataSize()) return false;
    std::vector<std::uint8_t> head(header.size());
    file.read(head.data(), head.size(), 0);
    return head == header;
}

} // namespace

bool fileCarriesText(const std::string& path, PictureFormat format, const Bitmap& pixels,
                     bool withAlpha, std::span<const std::uint8_t> text) {
    if (pixels.empty()) return false;
    try {
        OpenedPicture file(path);
        if (file.format() != format || file.empty() || file.width() != pixels.width() ||
            file.height() != pixels.height())
            return false;
        if (file.bmpFile() && !isWrittenBitmap(*file.bmpFile(), pixels)) return false;
        if (file.png() && (file.png()->alpha() != withAlpha || !file.png()->keptAsIs()))
            return false;
        NullProgress quiet;
        const auto found = readHiddenText(file.source(), quiet);
        return found && std::equal(found->begin(), found->end(), text.begin(), text.end());
    } catch (const FileError&) {
        return false;
    }
}

} // namespace mirovant
