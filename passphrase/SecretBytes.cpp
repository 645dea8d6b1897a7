/*
 * Owns a block of libsodium guarded memory: it allocates it, wipes the tail on shrink, and frees
 * and wipes the block on release. The class is move-only, so exactly one object frees each block.
 * An empty object holds a null pointer and never calls libsodium.
 */
#include "SecretBytes.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace mirovant {

void prepareSodium() {
    // The static starts libsodium once. A failure is remembered, so every later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not start");
}

SecretBytes::SecretBytes(std::size_t size) {
    // A zero size keeps a null pointer, which is why copyOf and sameAs guard the empty case.
    if (size == 0) return;
    prepareSodium();
    data_ = static_cast<unsigned char*>(sodium_malloc(size));
    if (data_ == nullptr) throw std::bad_alloc();
    size_ = size;
}

SecretBytes SecretBytes::copyOf(std::string_view bytes) {
    SecretBytes copy(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.data_, bytes.data(), bytes.size());
    return copy;
}

SecretBytes::~SecretBytes() {
    release();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// The self-move guard stops release from freeing the block about to be kept.
SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SecretBytes::shrink(std::size_t size) {
    // Asking for a size at or above the current one changes nothing.
    if (size >= size_) return;
    sodium_memzero(data_ + size, size_ - size);
    size_ = size;
}

bool SecretBytes::sameAs(const SecretBytes& other) const {
    if (size_ != other.size_) return false;
    return size_ == 0 || sodium_memcmp(data_, other.data_, size_) == 0;
}

void SecretBytes::release() noexcept {
    // sodium_free wipes the whole allocation, including bytes given up by shrink.
    if (data_ != nullptr) sodium_free(data_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace mirovant
