// Large blocks: every page a block mapped is given back once the block and the one kept for
// reuse are gone.
#include "LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

using namespace mirovant;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Bytes of [begin, end) that the process has mapped, from /proc/self/maps.
std::uint64_t mappedBytesIn(std::uintptr_t begin, std::uintptr_t end) {
    std::ifstream maps("/proc/self/maps");
    std::uint64_t total = 0;
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream(line) >> std::hex >> from >> dash >> to;
        if (to > begin && from < end) total += std::min(to, end) - std::max(from, begin);
    }
    return total;
}

} // namespace

TEST(LargeBlock, AKeptBlockReusedForASmallerRequestIsUnmappedWhole) {
    std::uintptr_t first = 0;
    {
        const LargeBlock a = makeLargeBlock(8 * kMiB);
        first = reinterpret_cast<std::uintptr_t>(a.get());
    } // kept for reuse
    {
        const LargeBlock b = makeLargeBlock(7 * kMiB); // fits the kept block: it is reused
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b.get()), first);
        for (std::size_t i = 0; i < 7 * kMiB; ++i) ASSERT_EQ(b[i], 0) << i;
    }
    // A block too small to reuse the kept one takes its place, and the kept one is unmapped.
    // (Larger than the 1 MiB the reuse left over, so that it cannot be mapped there.)
    { const LargeBlock c = makeLargeBlock(3 * kMiB); }
    EXPECT_EQ(mappedBytesIn(first, first + 8 * kMiB), 0u);
}
