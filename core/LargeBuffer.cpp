#include "LargeBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace mirovant {
namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;

// The last freed block up to this size is kept for the next allocation that fits it: its pages
// are already in place, where a new mapping pays for every page again on first touch. Larger
// blocks (whole pictures) are returned at once, so they never linger in memory.
constexpr std::size_t kKeepAtMost = std::size_t{64} << 20;

struct KeptBlock {
    std::mutex lock;
    void* block = nullptr;
    std::size_t bytes = 0;
};
KeptBlock& kept() {
    static KeptBlock k;
    return k;
}

std::size_t wholePages(std::size_t bytes) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// The kept block when it fits a request of `bytes` without wasting more than half of it. Its
// pages past the request are unmapped here: the block is freed later with the requested size.
void* takeKept(std::size_t bytes) {
    KeptBlock& k = kept();
    std::lock_guard guard(k.lock);
    if (!k.block || k.bytes < bytes || k.bytes > 2 * bytes) return nullptr;
    auto* p = static_cast<std::uint8_t*>(k.block);
    k.block = nullptr;
    const std::size_t used = wholePages(bytes), had = wholePages(k.bytes);
    if (had > used) munmap(p + used, had - used);
    std::memset(p, 0, bytes);
    return p;
}

bool keep(void* block, std::size_t bytes) {
    if (bytes > kKeepAtMost) return false;
    KeptBlock& k = kept();
    std::lock_guard guard(k.lock);
    if (k.block) munmap(k.block, k.bytes);
    k.block = block;
    k.bytes = bytes;
    return true;
}

// A block of at least two megabytes on huge pages, all of them in place: the kernel fills a
// 2 MB page at a time in one call, where 4 KB pages cost a fault (or a step of MAP_POPULATE)
// each, and the processor then needs far fewer translations. The block starts on a 2 MB
// boundary, so that every whole huge page of it can be one; the tail past the last boundary
// stays on small pages and nothing past the block is mapped. Null where the kernel offers
// neither (before Linux 5.14, or huge pages switched off): the caller maps it plainly.
void* mapHuge(std::size_t bytes) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14, older C libraries lack the name
#endif
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (bytes < kHuge) return nullptr;
    const std::size_t size = wholePages(bytes);
    void* area =
        mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    auto* start = static_cast<std::uint8_t*>(area);
    auto* block = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1));
    if (block > start) munmap(start, std::size_t(block - start));
    const std::size_t after = std::size_t(start + size + kHuge - (block + size));
    if (after > 0) munmap(block + size, after);
    if (madvise(block, size, MADV_HUGEPAGE) != 0 ||
        madvise(block, size, MADV_POPULATE_WRITE) != 0) {
        // EINVAL from a kernel that knows neither; ENOMEM when the pages cannot be had, which
        // the plain mapping then reports.
        munmap(block, size);
        return nullptr;
    }
    return block;
#else
    (void)bytes;
    return nullptr;
#endif
}

} // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < kLarge) {
        void* p = std::calloc(bytes, 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    if (void* p = takeKept(bytes)) return p;
    if (void* p = mapHuge(bytes)) return p;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void freeLarge(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes == 0) bytes = 1;
    if (bytes < kLarge)
        std::free(block);
    else if (!keep(block, bytes))
        munmap(block, bytes);
}

} // namespace mirovant
