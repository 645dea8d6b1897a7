// The hiding core's fast path against a plain copy of the same pixel bytes, and the memory that
// extraction takes beyond the picture (resident pages, whoever maps them).

#include "Bitmap.h"
#include "LargeBuffer.h"
#include "Message.h"
#include "support/Bmp24.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// ---- peak resident memory -----------------------------------------------------------------------
// Large buffers may come straight from the system (mmap) rather than from operator new, so the
// extra memory of an operation is measured as resident pages: the peak (VmHWM) is reset through
// /proc/self/clear_refs before the operation and read after it.

namespace {

std::int64_t statusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    std::int64_t kb = -1;
    const std::size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, len) == 0) kb = std::atoll(line + len);
    std::fclose(f);
    return kb;
}

// Resets the peak to the present resident size and returns that size in bytes.
std::int64_t resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return 1024 * statusKb("VmRSS:");
}

std::int64_t peakResident() {
    return 1024 * statusKb("VmHWM:");
}

// Memory freed earlier may still be resident: the core keeps the last large block it freed for
// the next one (dropped here by freeing a small one in its place), and the heap keeps freed
// chunks (trimmed). What an operation then takes shows in its own peak.
void dropKeptBlock() {
    (void)mirovant::makeLargeBlock(std::size_t{1} << 20);
    malloc_trim(0);
}

} // namespace

// ---- pictures and texts ------------------------------------------------------------------------

namespace {

using namespace mirovant;
using Clock = std::chrono::steady_clock;

// A destination for the copy, every page touched once so the copy does not pay first faults.
std::vector<std::uint8_t> copyTarget(std::size_t size) {
    return std::vector<std::uint8_t>(size, 1);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One full-capacity picture per size, made once: the big one is 288 MB.
struct Fixture {
    Bitmap bitmap;
    std::vector<std::uint8_t> target;
    std::vector<std::uint8_t> fullText;
};

Fixture& fixture(int width, int height) {
    static std::vector<std::unique_ptr<Fixture>> made;
    for (auto& f : made)
        if (f->bitmap.width() == width && f->bitmap.height() == height) return *f;
    auto f = std::make_unique<Fixture>();
    f->bitmap = test::noisyBitmap(width, height, 42);
    f->target = copyTarget(f->bitmap.dataSize());
    f->fullText = test::randomText(static_cast<std::size_t>(maxChars(width, height)), 7);
    made.push_back(std::move(f));
    return *made.back();
}

// Each iteration times the copy of the picture's bytes and then the operation itself; the time
// reported is the operation's, and vsCopy is the ratio of the two sums.
template <class Operation>
void againstCopy(benchmark::State& state, Fixture& f, Operation operation) {
    double copySeconds = 0, opSeconds = 0;
    for (auto _ : state) {
        const auto c0 = Clock::now();
        std::memcpy(f.target.data(), f.bitmap.data(), f.bitmap.dataSize());
        benchmark::ClobberMemory();
        const auto c1 = Clock::now();
        operation();
        const auto c2 = Clock::now();
        copySeconds += seconds(c1 - c0);
        opSeconds += seconds(c2 - c1);
        state.SetIterationTime(seconds(c2 - c1));
    }
    state.counters["copy_ms"] = benchmark::Counter(1e3 * copySeconds / state.iterations());
    state.counters["vsCopy"] = benchmark::Counter(opSeconds / copySeconds);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bitmap.dataSize()));
}

void BM_EmbedFull(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    NullProgress progress;
    againstCopy(state, f, [&] {
        if (!embedMessage(f.fullText, f.bitmap.pixels(), progress)) state.SkipWithError("refused");
    });
    state.counters["textMB"] = benchmark::Counter(f.fullText.size() / 1e6);
}

void BM_ExtractFull(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    NullProgress progress;
    embedMessage(f.fullText, f.bitmap.pixels(), progress);
    // Memory once, as a one-shot run meets it: nothing kept from an earlier block.
    dropKeptBlock();
    const std::int64_t before = resetPeak();
    std::int64_t peakExtra = 0;
    {
        const auto text = extractMessage(f.bitmap.pixels(), progress);
        peakExtra = peakResident() - before;
        if (!text || text->size() != f.fullText.size()) state.SkipWithError("text lost");
    }
    againstCopy(state, f, [&] {
        auto text = extractMessage(f.bitmap.pixels(), progress);
        benchmark::DoNotOptimize(text);
    });
    state.counters["textMB"] = benchmark::Counter(f.fullText.size() / 1e6);
    state.counters["peakExtraMB"] = benchmark::Counter(peakExtra / 1e6);
    state.counters["extraOverText"] =
        benchmark::Counter(static_cast<double>(peakExtra) / static_cast<double>(f.fullText.size()));
}

// A one-character message touches 56 pixels: it must not cost a pass over the picture.
void BM_EmbedOneChar(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<std::uint8_t> text{'A'};
    NullProgress progress;
    for (auto _ : state) benchmark::DoNotOptimize(embedMessage(text, f.bitmap.pixels(), progress));
}

void BM_ExtractOneChar(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<std::uint8_t> text{'A'};
    NullProgress progress;
    embedMessage(text, f.bitmap.pixels(), progress);
    for (auto _ : state) {
        auto got = extractMessage(f.bitmap.pixels(), progress);
        if (!got || got->size() != 1) state.SkipWithError("text lost");
        benchmark::DoNotOptimize(got);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({4000, 3000})->Args({12000, 8000})->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_EmbedFull)->Apply(sizes);
BENCHMARK(BM_ExtractFull)->Apply(sizes);
BENCHMARK(BM_EmbedOneChar)->Args({12000, 8000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractOneChar)->Args({12000, 8000})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
