// Bounded little-endian reading and writing for the resource image and its
// templates. Every read checks the remaining length first: images read from
// module files are outside input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "kvo/win/resource.h"

namespace kvo::res::detail {

// Code units above this are not characters; rejecting them keeps every
// later UTF-8 conversion of resource text well-defined.
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// Reads and writes the little-endian fields from which resource images and templates are built.
// ByteReader walks a borrowed span with a cursor: the number readers go through take, which checks
// the length before it moves the cursor, and a failure throws ResourceError with the label and the
// byte position. ByteWriter appends to a vector it owns; callers reserve fields with zeros, patch
// them once the values are known, and finally move the vector out through bytes().
class ByteReader {
public:
    // Neither the bytes nor the label is copied, so both must outlive the reader.
    ByteReader(std::span<const std::byte> bytes, const char* what) : bytes_(bytes), what_(what) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    void seek(std::size_t pos) {
        // A position equal to the size is allowed; reading a byte from there then fails as
        // truncated.
        if (pos > bytes_.size()) fail("offset out of range");
        pos_ = pos;
    }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
    std::uint16_t u16() {
        auto p = take(2);
        return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) | std::to_integer<unsigned>(p[1]) << 8);
    }
    std::uint32_t u32() {
        auto p = take(4);
        return std::to_integer<std::uint32_t>(p[0]) | std::to_integer<std::uint32_t>(p[1]) << 8 |
               std::to_integer<std::uint32_t>(p[2]) << 16 | std::to_integer<std::uint32_t>(p[3]) << 24;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }

    // u32 count, then count UTF-32 code units.
    std::wstring str() {
        std::uint32_t n = u32();
        // Dividing the remaining length avoids overflow in n * 4 and bounds the reserve below:
        // with 10 bytes left, at most 2 units pass.
        if (n > remaining() / 4) fail("string length out of range");
        std::wstring s;
        s.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t c = u32();
            if (c > kMaxCodePoint) fail("invalid character in string");
            s.push_back(static_cast<wchar_t>(c));
        }
        return s;
    }

    [[noreturn]] void fail(const char* msg) const {
        throw ResourceError(std::string(what_) + ": " + msg + " at byte " + std::to_string(pos_));
    }

private:
    std::span<const std::byte> take(std::size_t n) {
        // Keeps pos_ <= size, so the subtraction in remaining() cannot wrap.
        if (n > remaining()) fail("truncated");
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

    std::span<const std::byte> bytes_;
    const char* what_;
    std::size_t pos_ = 0;
};

class ByteWriter {
public:
    std::vector<std::byte>& bytes() { return out_; }
    std::size_t size() const { return out_.size(); }

    void u8(std::uint8_t v) { out_.push_back(std::byte{v}); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void str(std::wstring_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        for (wchar_t c : s) u32(static_cast<std::uint32_t>(c));
    }
    void bytes(std::span<const std::byte> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void alignTo(std::size_t a) {
        while (out_.size() % a) out_.push_back(std::byte{0});
    }
    // Overwrites four bytes that must already exist; at is not checked against the size.
    // 0x01020304 is stored as 04 03 02 01.
    void patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at + i] = std::byte{static_cast<std::uint8_t>(v >> (8 * i))};
    }

private:
    std::vector<std::byte> out_;
};

}  // namespace kvo::res::detail
