// The cost of a passphrase: deriving the key (Argon2id, 2 passes over 64 MiB) is nearly all of
// the time taken to seal or open a text.

#include "Armour.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_OpenSealedText(benchmark::State& state) {
    const std::string sealed = mirovant::encrypt("Spotkanie o 17:00", "korek w butelce");
    for (auto _ : state) benchmark::DoNotOptimize(mirovant::decrypt(sealed, "korek w butelce"));
}
BENCHMARK(BM_OpenSealedText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SealText(benchmark::State& state) {
    const std::string plain(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(mirovant::encrypt(plain, "korek w butelce"));
}
BENCHMARK(BM_SealText)->Arg(100)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
