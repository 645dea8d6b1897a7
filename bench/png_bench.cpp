// Reading a short text back from a 4000 x 3000 PNG decodes only the rows that hold it: timed
// beside a decode of the whole picture from the same file. Hiding 100 KB in the same picture
// with the compressed rows below the text copied, timed beside writing every row again. Reading
// the top of an interlaced 46341 x 46340 1-bit picture (261 KB of zeros), timed beside inflating
// its image data alone.

#include "PictureSource.h"
#include "PngFile.h"
#include "support/PngPictures.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mirovant;
using Clock = std::chrono::steady_clock;

// Writes out.png once, outside the timing, with a 17-byte text hidden in the photo; each pass then
// times reading it back through a fresh reader and, separately, a whole decode of the same file.
void BM_PngReadBackVsWholeDecode(benchmark::State& state) {
    test::TempDir dir;
    const std::string in = dir.path("in.png"), out = dir.path("out.png");
    test::writePhotoPng(in, 4000, 3000);
    const std::string text = "Spotkanie o 17:00";
    {
        PngReader png(in);
        replaceFileWith(out, 0, [&](FileSink& sink) {
            NullProgress none;
            hideInPng(png, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, sink,
                      none);
        });
    }
    double readSeconds = 0, wholeSeconds = 0;
    int rows = 0;
    for (auto _ : state) {
        // The clock starts before the reader is made, so opening the file and reading its header
        // count toward the read-back time.
        auto start = Clock::now();
        PngReader png(out);
        NullProgress none;
        PngSource source(png);
        const auto got = readHiddenText(source, none);
        const double read = std::chrono::duration<double>(Clock::now() - start).count();
        if (!got || got->size() != text.size()) {
            state.SkipWithError("text not read back");
            break;
        }
        // Kept from the latest pass; the counter shows how many rows the read-back needed, set
        // against the picture's 3000.
        rows = png.rowsRead();
        start = Clock::now();
        PngReader whole(out);
        benchmark::DoNotOptimize(readWholePng(whole));
        const double full = std::chrono::duration<double>(Clock::now() - start).count();
        readSeconds += read;
        wholeSeconds += full;
        // Only the read-back is reported as the iteration's time; the whole decode just feeds the
        // yardstick counters.
        state.SetIterationTime(read);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rowsRead"] = rows;
    state.counters["wholeDecode_ms"] = 1e3 * wholeSeconds / n;
    // Ratio of the summed times: for example 30 ms of read-back against 300 ms of whole decode
    // gives 0.1.
    state.counters["vsWholeDecode"] = readSeconds / wholeSeconds;
}

void BM_PngHideCopiedTailVsWhole(benchmark::State& state) {
    test::TempDir dir;
    const std::string in = dir.path("in.png"), out = dir.path("out.png");
    test::writePhotoPng(in, 4000, 3000);
    std::string text(100 * 1024, ' ');
    // Letters step by 7 through the alphabet: i = 0, 1, 2, 3, 4 give a, h, o, v, c, since i * 7 %
    // 26 is worked out before it is added to 'a'.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
    // Times one hide, from opening in.png to the finished out.png, and returns that time with the
    // way hideInPng says it handled the rows below the text; copyTail asks for those rows to be
    // copied.
    const auto hide = [&](bool copyTail) {
        const auto start = Clock::now();
        // Starts as NotAsked, so a hide that leaves it unset fails the Copied check below.
        TailCopy way = TailCopy::NotAsked;
        PngReader png(in);
        replaceFileWith(out, 0, [&](FileSink& sink) {
            NullProgress none;
            hideInPng(png, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, sink,
                      none, nullptr, &way, copyTail);
        });
        return std::pair(std::chrono::duration<double>(Clock::now() - start).count(), way);
    };
    double copiedSeconds = 0, wholeSeconds = 0;
    for (auto _ : state) {
        const auto [copied, way] = hide(true);
        // Without a copied tail both timings would be whole rewrites, so the run stops instead of
        // reporting that ratio.
        if (way != TailCopy::Copied) {
            state.SkipWithError("the tail was not copied");
            break;
        }
        const double whole = hide(false).first;
        copiedSeconds += copied;
        wholeSeconds += whole;
        state.SetIterationTime(copied);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["whole_ms"] = 1e3 * wholeSeconds / n;
    state.counters["vsWhole"] = copiedSeconds / wholeSeconds;
}

void BM_PngInterlacedTopVsInflate(benchmark::State& state) {
    test::TempDir dir;
    const std::string in = dir.path("in.png");
    // The returned bytes are fed to zlib below as one stream, so inflating them alone is the
    // yardstick for the read.
    std::string data = test::writeZeroPng(in, 46341, 46340, 1, 0, true);
    double readSeconds = 0, inflateSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            PngReader png(in);
            NullProgress none;
            PngSource source(png);
            benchmark::DoNotOptimize(readHiddenText(source, none));
        }
        const double read = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        z_stream z{};
        inflateInit(&z);
        // The 64 KiB buffer is reused each round and its contents dropped, so only the inflating
        // is timed; the loop ends at the first result other than Z_OK, which is Z_STREAM_END at
        // the stream's end.
        std::vector<Bytef> out(1 << 16);
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
        }
        inflateEnd(&z);
        readSeconds += read;
        inflateSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(read);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["inflate_ms"] = 1e3 * inflateSeconds / n;
    state.counters["vsInflate"] = readSeconds / inflateSeconds;
}

} // namespace

BENCHMARK(BM_PngHideCopiedTailVsWhole)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_PngReadBackVsWholeDecode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK(BM_PngInterlacedTopVsInflate)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
