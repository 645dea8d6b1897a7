#pragma once
// Inner loops of the fast path, and a way for tests to run the portable loops on machines where
// the vector ones would be chosen.

#include "LargeBuffer.h"
#include "MessageFormat.h"
#include "Pixels.h"
#include "Progress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace mirovant::kernels {

// The message bytes (header, then the text) read in place, without copying the text: at(j)
// points at 16 readable bytes equal to message bytes j..j+15, zero past the end.
class MessageStream {
public:
    MessageStream(const std::uint8_t (&header)[kMessageHeaderBytes],
                  std::span<const std::uint8_t> text)
        : text_(text.data()), size_(text.size() + kMessageHeaderBytes) {
        for (std::uint64_t j = 0; j < sizeof head_ && j < size_; ++j)
            head_[j] = byteAt(header, text, j);
        tailStart_ = size_ > 32 ? size_ - 32 : 0;
        for (std::uint64_t j = tailStart_; j < size_; ++j)
            tail_[j - tailStart_] = byteAt(header, text, j);
    }
    const std::uint8_t* at(std::uint64_t j) const {
        if (j < kMessageHeaderBytes) return head_ + j;
        if (j + 16 <= size_) return text_ + (j - kMessageHeaderBytes);
        return tail_ + (j - tailStart_);
    }
    std::uint64_t bits() const { return size_ * 8; }

private:
    static std::uint8_t byteAt(const std::uint8_t (&header)[kMessageHeaderBytes],
                               std::span<const std::uint8_t> text, std::uint64_t j) {
        return j < kMessageHeaderBytes ? header[j] : text[j - kMessageHeaderBytes];
    }
    const std::uint8_t* text_;
    std::uint64_t size_;
    std::uint64_t tailStart_ = 0;
    std::uint8_t head_[24] = {};
    std::uint8_t tail_[48] = {};
};

// The loops a processor can run: portable code, AVX2 (32 pixels a step), AVX-512 (64).
enum class Level { Portable, Avx2, Avx512 };

// The best loops for this processor; extraction also needs a fast bit extract instruction.
Level embedLevel();
Level extractLevel();

// Writes the stream bits of up to `count` pixels from pixel index i on into the lowest bits of
// their first `channels` bytes (n is the walk's pixel count); returns how many pixels it did,
// a whole number of vector steps, the rest being left to the caller.
std::uint64_t embedVector(Level level, std::uint8_t* pixels, std::uint64_t count, std::uint64_t i,
                          std::uint64_t n, int channels, const MessageStream& stream);

// ORs the stream bits of up to `count` pixels from pixel index i >= 48 on into text, least
// significant bit first within each byte, stream position 48 landing in bit 0 of text[0];
// returns how many pixels it did. text is writable 8 bytes past its end.
std::uint64_t extractVector(Level level, const std::uint8_t* pixels, std::uint64_t count,
                            std::uint64_t i, std::uint64_t n, int channels, std::uint8_t* text);

// ORs the lowest bit of byte `channel` (0, 1 or 2) of each of `count` pixels into text, stream
// position at >= 48 landing in bit 0 of text[0] as extractVector lays them: the vector loops
// where the processor has them, the portable loop for the rest. pixels holds 3 * count bytes;
// text is writable 8 bytes past the last byte a bit lands in.
void gatherChannel(Level level, const std::uint8_t* pixels, std::uint64_t count, std::uint64_t at,
                   int channel, std::uint8_t* text);

// Reverses the order of the bits in every byte.
void reverseBits(std::uint8_t* bytes, std::size_t size);

// The fast path with the loops of a given level, on a walk of pixels.width x walkHeight of
// which `pixels` holds the top rows.
bool embedFast(std::span<const std::uint8_t> text, const Pixels24& pixels, int walkHeight,
               ProgressSink& progress, Level level);
std::optional<Bytes> extractFast(const Pixels24& pixels, int walkHeight, ProgressSink& progress,
                                 Level level);

} // namespace mirovant::kernels
