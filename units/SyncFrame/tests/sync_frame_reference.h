// An encoder of sync-word frames for the tests, written apart from the frame
// layer: the CRC bit by bit from its definition (CRC-32/MPEG-2), the fields
// placed by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sync_frame_ref {

using Bytes = std::vector<unsigned char>;

inline std::uint32_t crcMpeg2(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint32_t{data[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// A whole frame with the given sync bytes; `lengthField` < 0 announces the
// payload's true length.
inline Bytes frame(unsigned char sync0, unsigned char sync1, unsigned sequence, unsigned code, const Bytes& payload,
                   long lengthField = -1) {
    const unsigned length = lengthField < 0 ? static_cast<unsigned>(payload.size()) : unsigned(lengthField);
    Bytes f{sync0,
            sync1,
            static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length),
            static_cast<unsigned char>(sequence >> 8),
            static_cast<unsigned char>(sequence),
            static_cast<unsigned char>(code >> 8),
            static_cast<unsigned char>(code)};
    f.insert(f.end(), payload.begin(), payload.end());
    const std::uint32_t crc = crcMpeg2(f.data() + 2, f.size() - 2);
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<unsigned char>(crc >> shift));
    return f;
}

inline Bytes reply(unsigned sequence, unsigned code, const Bytes& payload) {
    return frame(0xB3, 0x8F, sequence, code, payload);
}

inline Bytes request(unsigned sequence, unsigned code, const Bytes& payload) {
    return frame(0x67, 0x1E, sequence, code, payload);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace sync_frame_ref
