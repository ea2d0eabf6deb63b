// The fuzz targets' reader of their input: bytes and big-endian words from
// the front, zeros once the input is spent, so that a target reads the
// fields of its format without checking the length before each one; pieces
// of a length the input gives are cut to what is left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvo::fuzz {

struct ByteReader {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;

    std::size_t left() const { return n - at; }
    std::uint8_t byte() { return at < n ? p[at++] : 0; }
    // The high byte first (the operands of an operator are not read in order).
    std::uint16_t word() {
        const unsigned high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // The next `length` bytes (fewer when fewer are left), passed over.
    struct Piece {
        const std::uint8_t* begin;
        const std::uint8_t* end;
        std::size_t size() const { return static_cast<std::size_t>(end - begin); }
    };
    Piece take(std::size_t length) {
        const std::size_t cut = length < left() ? length : left();
        const Piece piece{p + at, p + at + cut};
        at += cut;
        return piece;
    }
    Piece rest() { return take(left()); }
};

}  // namespace kvo::fuzz
