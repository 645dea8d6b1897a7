#pragma once
// Memory for large pixel and text buffers. A large block is mapped with all its pages in place
// at once, on huge pages where the kernel offers them, which is many times faster than taking
// a page fault on each first touch (on a virtual machine a fault can cost microseconds); small
// blocks come from the ordinary heap. Every block starts zeroed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace mirovant {

// Zeroed memory of at least `bytes` bytes; throws std::bad_alloc.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* block, std::size_t bytes) noexcept;

// An allocator on allocateLarge whose containers do not fill new elements: the memory is
// already zero, so std::vector<T, LargeAllocator<T>>(n) costs no extra pass.
template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

// Bytes in large-buffer memory.
using Bytes = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

inline bool operator==(const Bytes& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Owner of one large block.
struct LargeDeleter {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* p) const noexcept { freeLarge(p, bytes); }
};
using LargeBlock = std::unique_ptr<std::uint8_t[], LargeDeleter>;

inline LargeBlock makeLargeBlock(std::size_t bytes) {
    return LargeBlock(static_cast<std::uint8_t*>(allocateLarge(bytes)), LargeDeleter{bytes});
}

} // namespace mirovant
