// Little-endian reads from a block of bytes, for the hand-written decoders
// (internal to the images library). Reads past the end yield 0 and mark the
// reader as failed, so a decoder can check once at the end of a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader {
public:
    ByteReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::uint8_t u8() { return take(1) ? bytes_[position_ - 1] : 0; }
    std::uint16_t u16() {
        if (!take(2)) return 0;
        const std::uint8_t* p = bytes_ + position_ - 2;
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    std::uint32_t u32() {
        if (!take(4)) return 0;
        const std::uint8_t* p = bytes_ + position_ - 4;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    void skip(std::size_t count) { take(count); }
    void seek(std::size_t position) {
        if (position > size_) failed_ = true;
        else position_ = position;
    }

    std::size_t position() const { return position_; }
    std::size_t left() const { return size_ - position_; }
    const std::uint8_t* here() const { return bytes_ + position_; }
    bool failed() const { return failed_; }

private:
    bool take(std::size_t count) {
        if (failed_ || count > size_ - position_) {
            failed_ = true;
            return false;
        }
        position_ += count;
        return true;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool failed_ = false;
};
