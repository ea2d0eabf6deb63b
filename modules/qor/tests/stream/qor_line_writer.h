// The test's own writer of the Qor detector's streamed lines, apart from
// the module's decoders: the encodings as the instrument forms them.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qor_lines {

inline std::string hex(unsigned value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
    return buffer;
}

inline unsigned sum(const std::string& text, unsigned modulus) {
    unsigned s = 0;
    for (unsigned char c : text) s += c;
    return s % modulus;
}

// Three characters of seven bits each, the first one highest.
inline std::string compact(unsigned v) {
    std::string item;
    for (int shift = 14; shift >= 0; shift -= 7) item += static_cast<char>((((v >> shift) & 0x7F) + 0x40) & 0x7F);
    return item;
}

struct Point {
    double value;
    unsigned status = 0;
};

// An "SAs" item: compact (z 3, 0.02 mAU) or hexadecimal of `z` digits (1 mAU).
inline std::string saItem(const Point& p, int z) {
    const bool negative = p.value < 0;
    if (z == 3) {
        const unsigned magnitude = static_cast<unsigned>(std::lround(std::fabs(p.value) / 0.02));
        return compact(p.status << 19 | (negative ? 1u << 18 : 0u) | magnitude);
    }
    const unsigned magnitude = static_cast<unsigned>(std::lround(std::fabs(p.value)));
    return hex(p.status << 14 | (negative ? 1u << 13 : 0u) | magnitude, z);
}

inline std::string saLine(unsigned w0, unsigned step, const std::vector<Point>& points, int z = 3, unsigned state = 9,
                          unsigned errorWord = 0) {
    std::string data;
    for (const Point& p : points) data += saItem(p, z);
    std::string line = "SAsX" + hex(w0, 3) + "S" + hex(step, 1) + "N" + hex(static_cast<unsigned>(points.size()), 3) +
                       "Z" + hex(static_cast<unsigned>(z), 1) + ":" + data + ":" + hex(sum(data, 1u << 24), 6) +
                       hex(state, 2);
    for (int i = 0; i < 4; ++i) line += hex((errorWord >> (8 * i)) & 0xFF, 2);
    return line + "\n";
}

// An "SZs" item: compact, sign in bit 20, 0.005 mAU.
inline std::string szItem(double value) {
    const unsigned magnitude = static_cast<unsigned>(std::lround(std::fabs(value) / 0.005));
    return compact((value < 0 ? 1u << 20 : 0u) | magnitude);
}

inline std::string szLine(unsigned w0, unsigned sync, const std::vector<double>& values) {
    std::string data;
    for (double v : values) data += szItem(v);
    return "SZsX" + hex(w0, 3) + "N" + hex(static_cast<unsigned>(values.size()), 3) + "Z3I" + hex(sync, 4) + ":" +
           data + ":" + hex(sum(data, 1u << 24), 6) + "\n";
}

// Channel readings: "A+012345:0" per channel, in 0.01 mAU.
inline std::string readingsLine(const char* prefix, const std::vector<std::pair<double, int>>& channels,
                                bool checked) {
    std::string items;
    char buffer[16];
    for (size_t k = 0; k < channels.size(); ++k) {
        std::snprintf(buffer, sizeof buffer, "%c%+07ld:%d", static_cast<char>('A' + k),
                      std::lround(channels[k].first * 100), channels[k].second);
        items += buffer;
    }
    std::string line = prefix + items;
    if (checked) line += ":" + hex(sum(items, 1u << 16), 4);
    return line + "\n";
}

// A status record: 48 bytes as 96 digits, with its checksum.
inline std::string syLine(const std::vector<unsigned char>& bytes) {
    std::string digits;
    for (unsigned char b : bytes) digits += hex(b, 2);
    digits.resize(96, '0');
    return "SYs" + digits + ":" + hex(sum(digits, 1u << 16), 4) + "\n";
}

}  // namespace qor_lines
