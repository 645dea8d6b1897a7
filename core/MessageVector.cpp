// Vector loops of the fast path (x86-64 with AVX2 and BMI2, chosen at run time).
#include "MessageKernels.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MIROVANT_X86 1
#include <immintrin.h>
#endif

namespace mirovant::kernels {
namespace {

constexpr std::array<std::uint8_t, 256> makeReversed() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (v & (1u << b)) r |= 0x80u >> b;
        t[v] = static_cast<std::uint8_t>(r);
    }
    return t;
}
constexpr auto kReversed = makeReversed();

} // namespace

#ifdef MIROVANT_X86
namespace {

// Eight pixels' worth of bytes is not a whole number of vectors, so 32 pixels (96 bytes, three
// vectors) make one step. For byte p of the 96: pixel j = p / 3, channel c = p % 3.
struct Layout {
    alignas(32) std::uint8_t source[96]; // which of the 12 bit-source bytes feeds byte p
    alignas(32) std::uint8_t bit[96];    // which bit of that byte belongs to pixel j
    alignas(32) std::uint8_t keep[4][96];
    alignas(32) std::uint8_t set[4][96];
};

constexpr Layout makeLayout() {
    Layout l{};
    for (int p = 0; p < 96; ++p) {
        const int j = p / 3, c = p % 3;
        // The bits of a channel sit in a 32-bit lane, pixel 0 in its most significant bit;
        // in memory the lane's first byte holds pixels 24..31.
        l.source[p] = static_cast<std::uint8_t>(4 * c + (3 - j / 8));
        l.bit[p] = static_cast<std::uint8_t>(0x80 >> (j % 8));
        for (int used = 0; used < 4; ++used) {
            l.keep[used][p] = c < used ? 0xFE : 0xFF;
            l.set[used][p] = c < used ? 0x01 : 0x00;
        }
    }
    return l;
}
constexpr Layout kLayout = makeLayout();

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// 32 stream bits from position k, the first in the most significant bit.
std::uint32_t fetch32(const MessageStream& stream, std::uint64_t k) {
    const std::uint64_t w = __builtin_bswap64(load64(stream.at(k >> 3)));
    return static_cast<std::uint32_t>((w << (k & 7)) >> 32);
}

// Lowest bits of the 96 bytes at p, gathered per channel, pixel j in bit j.
constexpr std::uint32_t kEvery3[3] = {0x49249249u, 0x92492492u, 0x24924924u};

} // namespace

bool vectorEmbed() {
    static const bool ok = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return ok;
}

bool vectorExtract() {
    // Older processors of one maker run the bit extract instruction in microcode, slower than
    // the portable loop.
    static const bool ok = vectorEmbed() && !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
    return ok;
}

__attribute__((target("avx2,bmi2"))) void embedVector(std::uint8_t* pixels, std::uint64_t count,
                                                       std::uint64_t i, std::uint64_t n,
                                                       int channels, const MessageStream& stream) {
#define MIROVANT_VEC(p) _mm256_load_si256(reinterpret_cast<const __m256i*>(p))
    const __m256i source[3] = {MIROVANT_VEC(kLayout.source), MIROVANT_VEC(kLayout.source + 32), MIROVANT_VEC(kLayout.source + 64)};
    const __m256i bit[3] = {MIROVANT_VEC(kLayout.bit), MIROVANT_VEC(kLayout.bit + 32), MIROVANT_VEC(kLayout.bit + 64)};
    const __m256i keep[3] = {MIROVANT_VEC(kLayout.keep[channels]), MIROVANT_VEC(kLayout.keep[channels] + 32),
                             MIROVANT_VEC(kLayout.keep[channels] + 64)};
    const __m256i set[3] = {MIROVANT_VEC(kLayout.set[channels]), MIROVANT_VEC(kLayout.set[channels] + 32),
                            MIROVANT_VEC(kLayout.set[channels] + 64)};
#undef MIROVANT_VEC
    for (std::uint64_t done = 0; done < count; done += 32, i += 32, pixels += 96) {
        const std::uint32_t b = fetch32(stream, i);
        const std::uint32_t g = channels >= 2 ? fetch32(stream, n + i) : 0;
        const std::uint32_t r = channels >= 3 ? fetch32(stream, 2 * n + i) : 0;
        const __m256i bits = _mm256_broadcastsi128_si256(
            _mm_setr_epi32(static_cast<int>(b), static_cast<int>(g), static_cast<int>(r), 0));
        for (int v = 0; v < 3; ++v) {
            auto* at = reinterpret_cast<__m256i*>(pixels + 32 * v);
            const __m256i picked = _mm256_and_si256(_mm256_shuffle_epi8(bits, source[v]), bit[v]);
            const __m256i ones = _mm256_and_si256(_mm256_cmpeq_epi8(picked, bit[v]), set[v]);
            _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), keep[v]), ones));
        }
    }
}

// Where each channel's bits sit in the three 32-bit masks of 96 bytes: byte q of the second
// vector is byte 32 + q overall, of the third 64 + q; the counts say where the parts join.
struct ChannelBits {
    std::uint32_t m0, m1, m2;
    int at1, at2;
};
constexpr ChannelBits kChannelBits[3] = {
    {kEvery3[0], kEvery3[1], kEvery3[2], 11, 22},
    {kEvery3[1], kEvery3[2], kEvery3[0], 11, 21},
    {kEvery3[2], kEvery3[0], kEvery3[1], 10, 21},
};

// Each channel's bits (pixel order, first in bit 0) go into the text 32 at a time. The first
// store keeps the bits already in its first byte and the last ORs the remainder in; the stores
// between land on bytes nothing else writes, so they are plain stores that no load waits for.
template <int Channels>
__attribute__((target("avx2,bmi2"))) void extractChannels(const std::uint8_t* pixels,
                                                           std::uint64_t count, std::uint64_t i,
                                                           std::uint64_t n, std::uint8_t* text) {
    std::uint8_t* at[Channels];
    unsigned shift[Channels];
    std::uint64_t carry[Channels] = {};
    for (int c = 0; c < Channels; ++c) {
        const std::uint64_t pos = c * n + i - 48;
        at[c] = text + (pos >> 3);
        shift[c] = pos & 7;
    }
    for (std::uint64_t done = 0; done < count; done += 32, pixels += 96) {
        std::uint32_t low[3];
        for (int v = 0; v < 3; ++v) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32 * v));
            low[v] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(bytes, 7)));
        }
#pragma GCC unroll 3
        for (int c = 0; c < Channels; ++c) {
            const ChannelBits& cb = kChannelBits[c];
            const std::uint32_t bits = _pext_u32(low[0], cb.m0) | (_pext_u32(low[1], cb.m1) << cb.at1) |
                                       (_pext_u32(low[2], cb.m2) << cb.at2);
            const std::uint64_t v = (std::uint64_t{bits} << shift[c]) | carry[c];
            std::uint32_t word = static_cast<std::uint32_t>(v);
            if (done == 0) word |= load32(at[c]);
            std::memcpy(at[c], &word, 4);
            at[c] += 4;
            carry[c] = v >> 32;
        }
    }
    for (int c = 0; c < Channels; ++c)
        if (shift[c] != 0) *at[c] = static_cast<std::uint8_t>(*at[c] | carry[c]);
}

void extractVector(const std::uint8_t* pixels, std::uint64_t count, std::uint64_t i,
                   std::uint64_t n, int channels, std::uint8_t* text) {
    if (count == 0) return;
    if (channels == 1) extractChannels<1>(pixels, count, i, n, text);
    else if (channels == 2) extractChannels<2>(pixels, count, i, n, text);
    else extractChannels<3>(pixels, count, i, n, text);
}

__attribute__((target("avx2"))) static void reverseBitsVector(std::uint8_t* bytes, std::size_t size,
                                                              std::size_t& done) {
    const __m256i nibbles = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_setr_epi8(0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15,
                                          0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15);
    const __m256i low = _mm256_slli_epi16(high, 4);
    for (done = 0; done + 32 <= size; done += 32) {
        auto* at = reinterpret_cast<__m256i*>(bytes + done);
        const __m256i v = _mm256_loadu_si256(at);
        const __m256i lo = _mm256_and_si256(v, nibbles);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibbles);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, hi)));
    }
}

void reverseBits(std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    if (vectorEmbed()) reverseBitsVector(bytes, size, done);
    for (; done < size; ++done) bytes[done] = kReversed[bytes[done]];
}

#else

bool vectorEmbed() { return false; }
bool vectorExtract() { return false; }
void embedVector(std::uint8_t*, std::uint64_t, std::uint64_t, std::uint64_t, int, const MessageStream&) {}
void extractVector(const std::uint8_t*, std::uint64_t, std::uint64_t, std::uint64_t, int, std::uint8_t*) {}
void reverseBits(std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[i] = kReversed[bytes[i]];
}

#endif

} // namespace mirovant::kernels
