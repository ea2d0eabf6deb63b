// The OrvexDAD detector's spectrum texts as the instrument writes them, for
// the tests: stream lines ("SAs") and scan replies ("SAr"/"SIr"), written
// from the field layout apart from the module's decoders.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvexdad_lines {

inline std::string hex(unsigned value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
    return buffer;
}

// A stream sample of `digits` hexadecimal digits: |value| in bits 0-12, the
// sign in bit 13, the range flag in bits 14-15.
inline std::string sample(int value, int flag = 0, int digits = 4) {
    const unsigned w = (static_cast<unsigned>(std::abs(value)) & 0x1FFFu) | (value < 0 ? 0x2000u : 0u) |
                       (static_cast<unsigned>(flag) << 14);
    return hex(w, digits);
}

inline unsigned sumOf(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text) sum += c;
    return sum % (1u << 24);
}

struct StreamLine {
    int first = 200;
    int step = 1;
    int digits = 4;  // Z
    std::vector<std::string> samples;
    int state = 9;
    unsigned errors = 0;
    int errorBytes = 3;
    int checksumDelta = 0;

    std::string text() const {
        std::string data;
        for (const auto& s : samples) data += s;
        std::string line = "SAsX" + hex(first, 3) + "S" + hex(step, 1) + "N" + hex(samples.size(), 3) + "Z" +
                           hex(digits, 1) + ":" + data + ":" + hex((sumOf(data) + checksumDelta) % (1u << 24), 6) +
                           hex(state, 2);
        for (int k = 0; k < errorBytes; ++k) line += hex((errors >> (8 * k)) & 0xFF, 2);
        return line + "\n";
    }
};

// A stream line of 4-digit samples at 1 nm from `first` on.
inline std::string streamLine(int first, const std::vector<int>& values, int state = 9, unsigned errors = 0) {
    StreamLine line;
    line.first = first;
    for (int v : values) line.samples.push_back(sample(v));
    line.state = state;
    line.errors = errors;
    return line.text();
}

// A scan reply: `prefix` "SAr" or "SIr", the point digits from `first` to
// `last` nm, `digits` for each, then the checksum, state and error bytes.
inline std::string scanReplyOf(const char* prefix, int first, int last, int digits, const std::string& data,
                               int checksumDelta = 0) {
    return std::string(prefix) + "X" + hex(first, 3) + "Y" + hex(last, 3) + "Z" + hex(digits, 1) + ":" + data + ":" +
           hex((sumOf(data) + checksumDelta) % (1u << 24), 6) + "09000000\n";
}

inline std::string scanReply(const char* prefix, int first, int last, int digits, const std::vector<unsigned>& words,
                             int checksumDelta = 0) {
    std::string data;
    for (unsigned w : words) data += hex(w, digits);
    return scanReplyOf(prefix, first, last, digits, data, checksumDelta);
}

}  // namespace orvexdad_lines
