#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace vardelo::backup {

// A byte buffer whose growth leaves the new bytes unset: the packer's buffers are filled right
// away, and zeroing megabytes first would cost a good part of what the fast compressor spends.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::span<const std::uint8_t>() const { return {bytes_.get(), size_}; }

    void clear() { size_ = 0; } // keeps the capacity

    // Keeps the first bytes up to the new size; the bytes past the old size are unset.
    void resize(std::size_t size) {
        if (size > capacity_) {
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            if (size_ > 0)
                std::memcpy(grown.get(), bytes_.get(), size_);
            bytes_ = std::move(grown);
            capacity_ = size;
        }
        size_ = size;
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace vardelo::backup
