// Reading operations out of a fuzzer's input, and the per-input flush.
//
//     FuzzInput in(data, size);
//     while (!in.empty()) switch (in.take_byte() % 3) { ... in.take_int() ... }
//
// Every take_* gives a value even when the input has run out (zeros), so a
// target decodes any input into some sequence of operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/object.h"

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }
    std::size_t left() const { return size_ - position_; }

    std::uint8_t take_byte() { return empty() ? 0 : data_[position_++]; }

    std::int32_t take_int() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | take_byte();
        return static_cast<std::int32_t>(value);
    }

    double take_double() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | take_byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Up to `limit` bytes: a length byte, then that many bytes (fewer at the end).
    std::string take_text(std::size_t limit = 255) {
        std::size_t length = take_byte();
        if (length > limit) length = limit;
        if (length > left()) length = left();
        std::string text(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Flushes what one input left pending when it goes out of scope, so objects
// never pile up from one input to the next.
class FlushAtEnd {
public:
    FlushAtEnd() : mark_(pending_mark()) {}
    ~FlushAtEnd() { flush_pending(mark_); }
    FlushAtEnd(const FlushAtEnd&) = delete;
    FlushAtEnd& operator=(const FlushAtEnd&) = delete;

private:
    Int mark_;
};
