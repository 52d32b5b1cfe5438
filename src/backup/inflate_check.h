#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

struct inflate_state;

namespace vardelo::backup {

// What is wrong with a deflate stream, in the check's words.
class InflateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Inflates a raw deflate stream handed over piece by piece, with ISA-L's inflater (another
// implementation than the packer's libdeflate and zlib), counting and checksumming what comes out:
// the work of the archive check. Memory stays flat whatever the stream's length.
class InflateCheck {
public:
    InflateCheck();
    ~InflateCheck();
    InflateCheck(const InflateCheck&) = delete;
    InflateCheck& operator=(const InflateCheck&) = delete;

    // Throws InflateError on data that is not deflate or that goes on after the stream's end.
    void feed(std::span<const std::uint8_t> compressed);
    // After the last piece; throws InflateError when the stream has not ended.
    void end() const;

    std::uint64_t size() const { return size_; } // inflated bytes
    std::uint32_t crc() const { return crc_; }   // ZIP CRC-32 of the inflated bytes

private:
    std::unique_ptr<inflate_state> state_; // large: never on the stack
    std::vector<std::uint8_t> output_;
    bool ended_ = false;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

} // namespace vardelo::backup
