#include "PictureSource.h"

#include "BmpDecode.h"
#include "BmpFile.h"
#include "BmpLayout.h"
#include "BmpTop.h"
#include "FileError.h"
#include "FileRead.h"
#include "Message.h"
#include "MessageKernels.h"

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

namespace {

// Bands that are views of a picture held in memory.
class HeldBands final : public RowBands {
public:
    HeldBands(const Pixels24& picture, std::shared_ptr<Bitmap> held = nullptr)
        : picture_(picture), held_(std::move(held)) {}
    Pixels24 next(int rows) override {
        const int count = std::max(0, std::min(rows, picture_.height - done_));
        Pixels24 band{picture_.row(done_), picture_.width, count, picture_.rowStride};
        done_ += count;
        return band;
    }

private:
    Pixels24 picture_;
    std::shared_ptr<Bitmap> held_;
    int done_ = 0;
};

// Bands decoded by a reader of its own, from the top of the file.
class PngBands final : public RowBands {
public:
    explicit PngBands(std::unique_ptr<PngReader> png) : png_(std::move(png)) {}
    Pixels24 next(int rows) override {
        const int count = std::max(0, std::min(rows, png_->height() - png_->rowsRead()));
        if (band_.height() < count) band_ = Bitmap(png_->width(), count);
        Pixels24 view = band_.pixels();
        view.height = count;
        if (count > 0) png_->readRows(view, nullptr);
        return view;
    }
    void checkRead() override { png_->checkChunksRead(); }

private:
    std::unique_ptr<PngReader> png_;
    Bitmap band_;
};

} // namespace

std::unique_ptr<RowBands> MemorySource::bands() {
    return std::make_unique<HeldBands>(const_cast<Bitmap&>(bitmap_).pixels());
}

std::unique_ptr<RowBands> PngSource::bands() {
    if (!reopen_) return nullptr;
    return std::make_unique<PngBands>(reopen_());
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
    openFile(openRegularFile(path), path);
}

void OpenedPicture::openFile(int fd, const std::string& path) {
    try {
        format_ = sniffPicture(headOf(fd));
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (format_ == PictureFormat::Png) {
        png_ = std::make_unique<PngReader>(fd, path);
        // Another reader of the same open file, from its start: one reads at a time.
        source_ = std::make_unique<PngSource>(*png_, [fd, path] {
            const int again = ::dup(fd);
            if (again < 0) throw makeFileError(FileErrc::CannotOpen, path, errno);
            if (::lseek(again, 0, SEEK_SET) != 0) {
                const int error = errno;
                ::close(again);
                throw makeFileError(FileErrc::ReadPastEnd, path, error);
            }
            return std::make_unique<PngReader>(again, path);
        });
        return;
    }
    bmpFile_ = std::make_unique<OpenBitmap>(fd);
    if (bmpFile_->size() > 0) source_ = std::make_unique<BmpFileSource>(*bmpFile_);
}

OpenedPicture OpenedPicture::fromStream(int fd, bool pixels) {
    OpenedPicture picture;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
        picture.openFile(own, {});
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
    std::uint64_t upTo = head.size(), keep = upTo;
    if (head.size() == kBmpHeadBytes) {
        const BmpLayout layout = parseBmpLayout(head, kMaxStreamPictureBytes);
        const bool rle =
            layout.encoding == BmpEncoding::Rle8 || layout.encoding == BmpEncoding::Rle4;
        upTo = rle ? kMaxStreamPictureBytes : layout.pixelOffset + layout.pixelBytes;
        keep = pixels ? upTo : std::max<std::uint64_t>(layout.pixelOffset, head.size());
    }
    // Its top rows come last: the stream goes to a file, to be read from there as by name.
    picture.openFile(streamAsFile(fd, upTo, head, keep), {});
    return picture;
}

OpenedPicture::OpenedPicture(std::span<const std::uint8_t> bytes) {
    format_ = sniffPicture(bytes.first(std::min(bytes.size(), kSniffBytes)));
    if (format_ == PictureFormat::Png) {
        png_ = std::make_unique<PngReader>(bytes);
        source_ = std::make_unique<PngSource>(
            *png_, [bytes] { return std::make_unique<PngReader>(bytes); });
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

namespace {

// The stream bits of a message gathered into text bytes, most significant bit first, and handed
// on a piece at a time; the header's bits are passed over. The bits are gathered by the core's
// kernels into a piece's window, least significant bit first, and put in order as it is handed on.
class TextAssembler {
public:
    TextAssembler(std::uint64_t bits, ProgressSink& progress, const TextPieces& pieces)
        : bits_(bits), progress_(progress), pieces_(pieces), level_(kernels::extractLevel()),
          window_(kTextPieceBytes + 8) {}
    // The bits of channel c of the band's pixels [from, to) (indices within the band).
    void take(const Pixels24& band, std::uint64_t from, std::uint64_t to, int c) {
        const auto w = static_cast<std::uint64_t>(band.width);
        for (std::uint64_t i = from; i < to;) {
            const std::uint8_t* row = band.row(static_cast<int>(i / w));
            const std::uint64_t x0 = i % w, x1 = std::min(w, x0 + (to - i));
            std::uint64_t x = x0;
            if (done_ < 48) { // the header's bits
                const std::uint64_t skipped = std::min(48 - done_, x1 - x);
                x += skipped, done_ += skipped;
            }
            while (x < x1) {
                const std::uint64_t end = 48 + 8 * (base_ + kTextPieceBytes);
                const std::uint64_t count = std::min(x1 - x, end - done_);
                kernels::gatherChannel(level_, row + 3 * x, count, done_ - 8 * base_, c,
                                       window_.data());
                x += count, done_ += count;
                if (done_ == end) handOn(kTextPieceBytes);
            }
            i += x1 - x0;
        }
        for (int want = static_cast<int>(done_ * 100 / bits_); shown_ < want; ++shown_)
            progress_.step();
    }
    void finish() {
        if (done_ > 48) handOn(static_cast<std::size_t>((done_ - 48) / 8 - base_));
    }

private:
    void handOn(std::size_t bytes) {
        if (bytes == 0) return;
        kernels::reverseBits(window_.data(), bytes);
        pieces_(std::span<const std::uint8_t>(window_.data(), bytes));
        std::fill(window_.begin(), window_.end(), std::uint8_t{0});
        base_ += bytes;
    }
    std::uint64_t bits_;
    ProgressSink& progress_;
    const TextPieces& pieces_;
    kernels::Level level_;
    std::vector<std::uint8_t> window_; // text bytes from base_ on, 8 more for the kernels
    std::uint64_t base_ = 0;           // text bytes handed on
    std::uint64_t done_ = 0;           // stream bits taken
    int shown_ = 0;
};

// The rows of a band of about four megabytes.
int bandRows(int width) {
    return static_cast<int>(
        std::max<std::int64_t>(1, (std::int64_t{4} << 20) / (3 * std::int64_t{width})));
}

} // namespace

bool readHiddenTextInPieces(PictureSource& source, ProgressSink& progress,
                            const std::function<void(std::uint32_t)>& length,
                            const TextPieces& pieces) {
    const int w = source.width(), h = source.height();
    NullProgress unshown;
    TopPixels top = source.top(std::uint64_t{kMessageHeaderBytes} * 8, unshown);
    const auto stored = readTextLength(top.walk, h);
    if (!stored) {
        source.checkRead();
        // The same progress steps and refusal as a whole read.
        extractMessage(top.walk, progress, h);
        return false;
    }
    length(*stored);
    top = {};
    const std::uint64_t n = std::uint64_t(w) * std::uint64_t(h);
    const std::uint64_t bits = (std::uint64_t{*stored} + kMessageHeaderBytes) * 8;
    progress.setPosition(0);
    TextAssembler text(bits, progress, pieces);
    // Channel by channel, each a walk from the top over the pixels it holds bits in. A format
    // that cannot start again is held once, as far as the message reaches.
    std::unique_ptr<RowBands> rows = source.bands();
    if (!rows) {
        top = source.top(bits, unshown);
        source.checkRead();
    }
    for (int c = 0; c < 3 && bits > std::uint64_t(c) * n; ++c) {
        const std::uint64_t pixels = std::min(n, bits - std::uint64_t(c) * n);
        // One reader of a file at a time: the last one is gone before the next starts.
        if (!rows) rows = top.walk.top ? std::make_unique<HeldBands>(top.walk) : source.bands();
        for (std::uint64_t first = 0; first < pixels;) {
            const Pixels24 band = rows->next(bandRows(w));
            if (band.height <= 0) throw makeFileError(FileErrc::ReadPastEnd);
            const std::uint64_t count = std::uint64_t(band.height) * std::uint64_t(w);
            text.take(band, 0, std::min(count, pixels - first), c);
            first += count;
        }
        rows->checkRead();
        rows.reset();
    }
    text.finish();
    return true;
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
