#pragma once
// Bytes that must not outlive their use (passphrases, keys, decrypted texts): held in libsodium's
// guarded memory (guard pages around it, locked out of swap where the system allows) and wiped
// when released.

#include <cstddef>
#include <string_view>

namespace mirovant {

// Starts libsodium once for the process (thread-safe). Throws std::runtime_error when it cannot
// start (no source of randomness).
void prepareSodium();

class SecretBytes {
public:
    SecretBytes() = default;
    // size bytes of guarded memory, contents unspecified. Throws std::bad_alloc.
    explicit SecretBytes(std::size_t size);
    // A guarded copy of bytes.
    static SecretBytes copyOf(std::string_view bytes);
    ~SecretBytes();

    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

    // Keeps the first size bytes (size <= size()) and wipes the rest.
    void shrink(std::size_t size);

    // Equal contents, compared in time that does not depend on where they differ.
    bool sameAs(const SecretBytes& other) const;

private:
    void release() noexcept;

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace mirovant
