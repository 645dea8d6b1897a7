// Vector loops of the fast path: x86-64 with AVX2 and BMI2, or AVX-512 (BW, VBMI), chosen at
// run time.
#include "MessageKernels.h"

#include <array>
#include <cstring>
#include <type_traits>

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

// The hardware's own prefetch falls behind these loops; asking for the pixels eight steps ahead
// keeps the loads from waiting on memory.
inline void prefetchAhead(const std::uint8_t* pixels) {
    const char* ahead = reinterpret_cast<const char*>(pixels) + 8 * 192;
    _mm_prefetch(ahead, _MM_HINT_T0);
    _mm_prefetch(ahead + 64, _MM_HINT_T0);
    _mm_prefetch(ahead + 128, _MM_HINT_T0);
}

// 32 stream bits from position k, the first in the most significant bit.
std::uint32_t fetch32(const MessageStream& stream, std::uint64_t k) {
    const std::uint64_t w = __builtin_bswap64(load64(stream.at(k >> 3)));
    return static_cast<std::uint32_t>((w << (k & 7)) >> 32);
}

// Lowest bits of the 96 bytes at p, gathered per channel, pixel j in bit j.
constexpr std::uint32_t kEvery3[3] = {0x49249249u, 0x92492492u, 0x24924924u};

} // namespace

Level embedLevel() {
    static const Level level = [] {
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
            __builtin_cpu_supports("bmi2"))
            return Level::Avx512;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return Level::Avx2;
        return Level::Portable;
    }();
    return level;
}

Level extractLevel() {
    // Older processors of one maker run the bit extract instruction in microcode, slower than
    // the portable loop; the AVX-512 loop does not use it.
    static const Level level = [] {
        const Level best = embedLevel();
        if (best == Level::Avx2 && (__builtin_cpu_is("znver1") || __builtin_cpu_is("znver2")))
            return Level::Portable;
        return best;
    }();
    return level;
}

namespace {

// Where each channel's bits go in the text: the byte of its next store, the bit it starts at,
// and the bits carried past the last store. Stream position c * n + i lands in bit
// c * n + i - 48 of the text.
template <int Channels> struct TextCursor {
    std::uint8_t* at[Channels];
    unsigned shift[Channels];
    std::uint64_t carry[Channels] = {};

    TextCursor(std::uint8_t* text, std::uint64_t i, std::uint64_t n) {
        for (int c = 0; c < Channels; ++c) {
            const std::uint64_t pos = c * n + i - 48;
            at[c] = text + (pos >> 3);
            shift[c] = pos & 7;
        }
    }
    // ORs each channel's carried bits into the byte after its last store.
    void finish() {
        for (int c = 0; c < Channels; ++c)
            if (shift[c] != 0) *at[c] = static_cast<std::uint8_t>(*at[c] | carry[c]);
    }
};

// Runs loop(std::integral_constant<int, channels>), so the loops are compiled per channel count.
template <class Loop> void forChannels(int channels, Loop loop) {
    if (channels == 1)
        loop(std::integral_constant<int, 1>{});
    else if (channels == 2)
        loop(std::integral_constant<int, 2>{});
    else
        loop(std::integral_constant<int, 3>{});
}

__attribute__((target("avx2,bmi2"))) void embed32(std::uint8_t* pixels, std::uint64_t count,
                                                  std::uint64_t i, std::uint64_t n, int channels,
                                                  const MessageStream& stream) {
#define MIROVANT_VEC(p) _mm256_load_si256(reinterpret_cast<const __m256i*>(p))
    const __m256i source[3] = {MIROVANT_VEC(kLayout.source), MIROVANT_VEC(kLayout.source + 32),
                               MIROVANT_VEC(kLayout.source + 64)};
    const __m256i bit[3] = {MIROVANT_VEC(kLayout.bit), MIROVANT_VEC(kLayout.bit + 32),
                            MIROVANT_VEC(kLayout.bit + 64)};
    const __m256i keep[3] = {MIROVANT_VEC(kLayout.keep[channels]),
                             MIROVANT_VEC(kLayout.keep[channels] + 32),
                             MIROVANT_VEC(kLayout.keep[channels] + 64)};
    const __m256i set[3] = {MIROVANT_VEC(kLayout.set[channels]),
                            MIROVANT_VEC(kLayout.set[channels] + 32),
                            MIROVANT_VEC(kLayout.set[channels] + 64)};
#undef MIROVANT_VEC
    for (std::uint64_t done = 0; done < count; done += 32, i += 32, pixels += 96) {
        prefetchAhead(pixels);
        const std::uint32_t b = fetch32(stream, i);
        const std::uint32_t g = channels >= 2 ? fetch32(stream, n + i) : 0;
        const std::uint32_t r = channels >= 3 ? fetch32(stream, 2 * n + i) : 0;
        const __m256i bits = _mm256_broadcastsi128_si256(
            _mm_setr_epi32(static_cast<int>(b), static_cast<int>(g), static_cast<int>(r), 0));
        for (int v = 0; v < 3; ++v) {
            auto* at = reinterpret_cast<__m256i*>(pixels + 32 * v);
            const __m256i picked = _mm256_and_si256(_mm256_shuffle_epi8(bits, source[v]), bit[v]);
            const __m256i ones = _mm256_and_si256(_mm256_cmpeq_epi8(picked, bit[v]), set[v]);
            _mm256_storeu_si256(
                at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), keep[v]), ones));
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
    TextCursor<Channels> cursor(text, i, n);
    auto& [at, shift, carry] = cursor;
    for (std::uint64_t done = 0; done < count; done += 32, pixels += 96) {
        prefetchAhead(pixels);
        std::uint32_t low[3];
        for (int v = 0; v < 3; ++v) {
            const __m256i bytes =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32 * v));
            low[v] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(bytes, 7)));
        }
#pragma GCC unroll 3
        for (int c = 0; c < Channels; ++c) {
            const ChannelBits& cb = kChannelBits[c];
            const std::uint32_t bits = _pext_u32(low[0], cb.m0) |
                                       (_pext_u32(low[1], cb.m1) << cb.at1) |
                                       (_pext_u32(low[2], cb.m2) << cb.at2);
            const std::uint64_t v = (std::uint64_t{bits} << shift[c]) | carry[c];
            std::uint32_t word = static_cast<std::uint32_t>(v);
            if (done == 0) word |= load32(at[c]);
            std::memcpy(at[c], &word, 4);
            at[c] += 4;
            carry[c] = v >> 32;
        }
    }
    cursor.finish();
}

// ---- AVX-512: 64 pixels, 192 bytes, three vectors a step ----------------------------------------
// Byte p of the 192 belongs to pixel p / 3 and channel p % 3. A channel's 64 bytes are picked
// out of the three vectors with two byte permutes (each choosing among 128 bytes), and put back
// the same way.

struct Layout512 {
    // Gathering channel c: pixel j from byte 3j + c; the first permute takes bytes 0..127, the
    // second keeps its result (index j) or takes bytes 128..191 (index 64 + p - 128).
    alignas(64) std::uint8_t gather1[3][64];
    alignas(64) std::uint8_t gather2[3][64];
    // Spreading: byte q of output vector v is pixel j, channel c, with p = 64v + q. The bits of
    // a channel arrive with pixel j in byte 63 - j. The first permute takes channels 0 and 1
    // (indices 0..63 and 64..127), the second keeps that (index q) or takes channel 2.
    alignas(64) std::uint8_t spread1[3][64];
    alignas(64) std::uint8_t spread2[3][64];
    alignas(64) std::uint8_t keep[4][3][64];
    alignas(64) std::uint8_t set[4][3][64];
};

constexpr Layout512 makeLayout512() {
    Layout512 l{};
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 64; ++j) {
            const int p = 3 * j + c;
            l.gather1[c][j] = static_cast<std::uint8_t>(p < 128 ? p : 0);
            l.gather2[c][j] = static_cast<std::uint8_t>(p < 128 ? j : 64 + (p - 128));
        }
    for (int v = 0; v < 3; ++v)
        for (int q = 0; q < 64; ++q) {
            const int p = 64 * v + q, j = p / 3, c = p % 3;
            const int from = 63 - j;
            l.spread1[v][q] = static_cast<std::uint8_t>(c == 0 ? from : 64 + from);
            l.spread2[v][q] = static_cast<std::uint8_t>(c < 2 ? q : 64 + from);
            for (int used = 0; used < 4; ++used) {
                l.keep[used][v][q] = c < used ? 0xFE : 0xFF;
                l.set[used][v][q] = c < used ? 0x01 : 0x00;
            }
        }
    return l;
}
constexpr Layout512 kLayout512 = makeLayout512();

// 64 stream bits from position k, the first in the most significant bit.
std::uint64_t fetch64(const MessageStream& stream, std::uint64_t k) {
    const std::uint8_t* at = stream.at(k >> 3);
    const unsigned shift = k & 7;
    const std::uint64_t w = __builtin_bswap64(load64(at));
    return shift == 0 ? w : (w << shift) | (at[8] >> (8 - shift));
}

#define MIROVANT_ZMM(p) _mm512_load_si512(static_cast<const void*>(p))

__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void
embed64(std::uint8_t* pixels, std::uint64_t count, std::uint64_t i, std::uint64_t n, int channels,
        const MessageStream& stream) {
    const Layout512& l = kLayout512;
    for (std::uint64_t done = 0; done < count; done += 64, i += 64, pixels += 192) {
        prefetchAhead(pixels);
        const __m512i b = _mm512_movm_epi8(fetch64(stream, i));
        const __m512i g =
            channels >= 2 ? _mm512_movm_epi8(fetch64(stream, n + i)) : _mm512_setzero_si512();
        const __m512i r =
            channels >= 3 ? _mm512_movm_epi8(fetch64(stream, 2 * n + i)) : _mm512_setzero_si512();
        for (int v = 0; v < 3; ++v) {
            const __m512i bg = _mm512_permutex2var_epi8(b, MIROVANT_ZMM(l.spread1[v]), g);
            const __m512i bits = _mm512_permutex2var_epi8(bg, MIROVANT_ZMM(l.spread2[v]), r);
            std::uint8_t* at = pixels + 64 * v;
            const __m512i old = _mm512_loadu_si512(at);
            _mm512_storeu_si512(
                at, _mm512_or_si512(_mm512_and_si512(old, MIROVANT_ZMM(l.keep[channels][v])),
                                    _mm512_and_si512(bits, MIROVANT_ZMM(l.set[channels][v]))));
        }
    }
}

template <int Channels>
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void
extractChannels64(const std::uint8_t* pixels, std::uint64_t count, std::uint64_t i, std::uint64_t n,
                  std::uint8_t* text) {
    const Layout512& l = kLayout512;
    const __m512i ones = _mm512_set1_epi8(1);
    TextCursor<Channels> cursor(text, i, n);
    auto& [at, shift, carry] = cursor;
    for (std::uint64_t done = 0; done < count; done += 64, pixels += 192) {
        prefetchAhead(pixels);
        const __m512i a = _mm512_loadu_si512(pixels);
        const __m512i b = _mm512_loadu_si512(pixels + 64);
        const __m512i c3 = _mm512_loadu_si512(pixels + 128);
#pragma GCC unroll 3
        for (int c = 0; c < Channels; ++c) {
            const __m512i ab = _mm512_permutex2var_epi8(a, MIROVANT_ZMM(l.gather1[c]), b);
            const __m512i plane = _mm512_permutex2var_epi8(ab, MIROVANT_ZMM(l.gather2[c]), c3);
            const std::uint64_t bits = _mm512_test_epi8_mask(plane, ones);
            std::uint64_t word = (bits << shift[c]) | carry[c];
            carry[c] = shift[c] == 0 ? 0 : bits >> (64 - shift[c]);
            if (done == 0) word |= load64(at[c]);
            std::memcpy(at[c], &word, 8);
            at[c] += 8;
        }
    }
    cursor.finish();
}

#undef MIROVANT_ZMM

} // namespace

std::uint64_t embedVector(Level level, std::uint8_t* pixels, std::uint64_t count, std::uint64_t i,
                          std::uint64_t n, int channels, const MessageStream& stream) {
    std::uint64_t done = 0;
    if (level == Level::Avx512) {
        done = count / 64 * 64;
        embed64(pixels, done, i, n, channels, stream);
    }
    if (level != Level::Portable && count - done >= 32) {
        embed32(pixels + 3 * done, 32, i + done, n, channels, stream);
        done += 32;
        if (level == Level::Avx2) {
            const std::uint64_t more = (count - done) / 32 * 32;
            embed32(pixels + 3 * done, more, i + done, n, channels, stream);
            done += more;
        }
    }
    return done;
}

std::uint64_t extractVector(Level level, const std::uint8_t* pixels, std::uint64_t count,
                            std::uint64_t i, std::uint64_t n, int channels, std::uint8_t* text) {
    std::uint64_t done = 0;
    if (level == Level::Avx512) {
        done = count / 64 * 64;
        if (done > 0)
            forChannels(channels, [&](auto c) { extractChannels64<c>(pixels, done, i, n, text); });
    }
    if (level != Level::Portable) {
        const std::uint64_t more = (count - done) / 32 * 32;
        if (more > 0)
            forChannels(channels, [&](auto c) {
                extractChannels<c>(pixels + 3 * done, more, i + done, n, text);
            });
        done += more;
    }
    return done;
}

__attribute__((target("avx2"))) static void reverseBitsVector(std::uint8_t* bytes, std::size_t size,
                                                              std::size_t& done) {
    const __m256i nibbles = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_setr_epi8(0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15, 0,
                                          8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15);
    const __m256i low = _mm256_slli_epi16(high, 4);
    for (done = 0; done + 32 <= size; done += 32) {
        auto* at = reinterpret_cast<__m256i*>(bytes + done);
        const __m256i v = _mm256_loadu_si256(at);
        const __m256i lo = _mm256_and_si256(v, nibbles);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibbles);
        _mm256_storeu_si256(
            at, _mm256_or_si256(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, hi)));
    }
}

void reverseBits(std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    if (embedLevel() != Level::Portable) reverseBitsVector(bytes, size, done);
    for (; done < size; ++done) bytes[done] = kReversed[bytes[done]];
}

#else

Level embedLevel() {
    return Level::Portable;
}
Level extractLevel() {
    return Level::Portable;
}
std::uint64_t embedVector(Level, std::uint8_t*, std::uint64_t, std::uint64_t, std::uint64_t, int,
                          const MessageStream&) {
    return 0;
}
std::uint64_t extractVector(Level, const std::uint8_t*, std::uint64_t, std::uint64_t, std::uint64_t,
                            int, std::uint8_t*) {
    return 0;
}
void reverseBits(std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[i] = kReversed[bytes[i]];
}

#endif

void gatherChannel(Level level, const std::uint8_t* pixels, std::uint64_t count, std::uint64_t at,
                   int channel, std::uint8_t* text) {
    // The vector loops read all three bytes of every pixel from where they start: one pixel is
    // left to the portable loop, so that the last one's bytes past its channel are not read.
    const std::uint64_t vectored = channel > 0 && count > 0 ? count - 1 : count;
    std::uint64_t x = extractVector(level, pixels + channel, vectored, at, 0, 1, text);
    const std::uint8_t* p = pixels + channel;
    const auto put = [&](std::uint64_t k) {
        const std::uint64_t pos = at + k - 48;
        text[pos >> 3] = static_cast<std::uint8_t>(text[pos >> 3] | ((p[3 * k] & 1u) << (pos & 7)));
    };
    for (; x < count && ((at + x - 48) & 7) != 0; ++x) put(x);
    for (; x + 8 <= count; x += 8) { // whole bytes, eight pixels each
        unsigned byte = 0;
        for (unsigned j = 0; j < 8; ++j) byte |= (p[3 * (x + j)] & 1u) << j;
        text[(at + x - 48) >> 3] = static_cast<std::uint8_t>(byte);
    }
    for (; x < count; ++x) put(x);
}

} // namespace mirovant::kernels
