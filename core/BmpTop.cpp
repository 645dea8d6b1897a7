#include "BmpTop.h"

#include "BmpDecode.h"
#include "FileError.h"
#include "FileRead.h"
#include "Message.h"
#include "PictureSource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace mirovant {

namespace {

// RLE codes read from the file a chunk at a time.
class FileCodes final : public RleCodes {
public:
    FileCodes(const OpenBitmap& file, std::uint64_t offset, std::uint64_t size)
        : file_(file), next_(offset), left_(size), buffer_(kChunk) {}
    const std::uint8_t* take(std::size_t n) override {
        if (end_ - at_ < n) refill();
        if (end_ - at_ < n) return nullptr;
        at_ += n;
        return buffer_.data() + at_ - n;
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    void refill() {
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_, at_ = 0;
        const std::size_t more =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk - end_, left_));
        file_.read(buffer_.data() + end_, more, next_);
        end_ += more, next_ += more, left_ -= more;
    }
    const OpenBitmap& file_;
    std::uint64_t next_;
    std::uint64_t left_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0, end_ = 0;
};

Bitmap readWindow(const OpenBitmap& file, const BmpLayout& layout, TopWindow window) {
    // The palette first, at the start of the bytes the decoder sees.
    BmpLayout part = layout;
    std::vector<std::uint8_t> bytes(std::size_t{layout.paletteCount} * layout.paletteEntrySize);
    file.read(bytes.data(), bytes.size(), layout.paletteOffset);
    part.paletteOffset = 0;
    if (layout.encoding == BmpEncoding::Rle8 || layout.encoding == BmpEncoding::Rle4) {
        FileCodes codes(file, layout.pixelOffset, layout.pixelBytes);
        return decodeRleTop(part, bytes, codes, window);
    }
    // The window's rows as stored (a bottom-up file stores the top rows last, in the order of a
    // bottom-up picture); a row cut to the window's pixels when it is the only one.
    const std::uint64_t lastRow =
        window.rows > 1
            ? layout.rowBytes
            : (std::uint64_t(window.width) * std::uint64_t(layout.bitCount) + 31) / 32 * 4;
    const std::uint64_t first = layout.topDown ? 0 : std::uint64_t(layout.height - window.rows);
    const std::uint64_t block = std::uint64_t(window.rows - 1) * layout.rowBytes + lastRow;
    part.width = window.width;
    part.height = window.rows;
    part.pixelBytes = block;
    if (layout.encoding == BmpEncoding::Plain24) { // straight into the picture's memory
        Bitmap out(window.width, window.rows);
        out.resolution = layout.resolution;
        file.read(out.data(), block, layout.pixelOffset + first * layout.rowBytes);
        finishPlain24(out, layout.topDown);
        return out;
    }
    part.pixelOffset = bytes.size();
    bytes.resize(bytes.size() + static_cast<std::size_t>(block));
    file.read(bytes.data() + part.pixelOffset, block, layout.pixelOffset + first * layout.rowBytes);
    return decodeBmpPixels(part, bytes);
}

} // namespace

Bitmap readTopPixels(const OpenBitmap& file, std::uint64_t pixels) {
    const BmpLayout& layout = file.layout();
    return readWindow(file, layout, topWindow(layout.width, layout.height, pixels));
}

std::optional<Bytes> readHiddenTextAt(const OpenBitmap& file, ProgressSink& progress) {
    BmpFileSource source(file);
    return readHiddenText(source, progress);
}

} // namespace mirovant
