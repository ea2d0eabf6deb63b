/*
 * Decodes the detector's stream lines and looks up single wavelengths in the result.
 * ParseStreamPacket checks header, lengths, checksum and every hex field before it writes to the
 * scan, so a failure at any point leaves the last good spectrum whole. FindStreamHeader applies
 * the same tag layout at any offset, which lets the caller tell a damaged stream line from noise.
 */
#include "OrvexDADStreamLines.h"

#include <algorithm>

#include "AsciiLineFields.h"

namespace {

constexpr unsigned kChecksumModulus = 1u << 24;

bool TagsAt(const CAsciiLine& line, std::initializer_list<std::pair<int, char>> tags) {
    for (const auto& [pos, tag] : tags)
        if (line.At(pos) != tag) return false;
    return true;
}

// Sign and magnitude, not two's complement: 0x0005 is 5 and 0x2005 is -5.
double SampleValue(unsigned w) {
    const double magnitude = static_cast<double>(w & 0x1FFFu);
    return (w & 0x2000u) ? -magnitude : magnitude;
}

}  // namespace

int ParseStreamPacket(const BYTE* data, int length, CStreamScan* scan) {
    if (!scan || !data || length < ORVEXDAD_STREAM_MIN_LENGTH) return -1;
    const CAsciiLine line(data, length);
    if (!line.StartsWith("SAs") || !TagsAt(line, {{3, 'X'}, {7, 'S'}, {9, 'N'}, {13, 'Z'}, {15, ':'}})) return -1;
    unsigned first = 0, step = 0, n = 0, z = 0;
    if (!line.ReadHex(4, 3, &first) || !line.ReadHex(8, 1, &step) || !line.ReadHex(10, 3, &n) ||
        !line.ReadHex(14, 1, &z))
        return -1;
    // n < 4096 and z < 16: no product here can overflow.
    const int digits = static_cast<int>(n * z);
    if (length < digits + ORVEXDAD_STREAM_MIN_LENGTH) return -1;
    // 100 samples 4 nm apart span 99 * 4 + 1 = 397 values. The test on n also keeps n - 1 from
    // wrapping round; a step of 0 counts as an empty spectrum.
    const int count = n > 0 && step > 0 ? static_cast<int>((n - 1) * step + 1) : 0;
    // The line format can describe far more values than a spectrum holds; such
    // a line is damage or another instrument, never a wider spectrum.
    if (count > ORVEXDAD_SCAN_POINTS) return -1;
    const int end = 16 + digits;
    int errorBytes = 0;
    // The header does not tell how many error bytes follow, so the line feed's position decides: 1
    // + 6 + 2 characters plus 6 or 8 digits after the samples.
    if (line.At(end + 15) == '\n')
        errorBytes = 3;
    else if (line.At(end + 17) == '\n')
        errorBytes = 4;
    if (errorBytes == 0 || line.At(end) != ':') return -1;
    unsigned checksum = 0, state = 0, bytes[4] = {};
    if (!line.ReadHex(end + 1, 6, &checksum) || checksum != AsciiLineSum(line.Data() + 16, digits, kChecksumModulus))
        return -1;
    if (!line.ReadHex(end + 7, 2, &state)) return -1;
    for (int k = 0; k < errorBytes; ++k)
        if (!line.ReadHex(end + 9 + 2 * k, 2, &bytes[k])) return -1;
    // Every sample is read before the scan changes: a damaged one drops the
    // whole line, and the scan keeps the last good one.
    unsigned words[ORVEXDAD_SCAN_POINTS];
    // The bound on `count` matters for step 0, where n may be large but no sample is to be stored;
    // otherwise n never exceeds count.
    for (int j = 0; j < count && j < static_cast<int>(n); ++j)
        if (!line.ReadHex(16 + j * static_cast<int>(z), static_cast<int>(z), &words[j])) return -1;

    scan->m_nStart = static_cast<int>(first);
    scan->m_nCount = count;
    if (count > 0) {
        const int s = static_cast<int>(step);
        double previous = 0.0;
        for (int j = 0; j < static_cast<int>(n); ++j) {
            const double value = SampleValue(words[j]);
            const int index = j * s;
            // With step 4, samples 10 and 20 at indexes 0 and 4 put 12.5, 15 and 17.5 between
            // them. The first sample has nothing before it to join.
            for (int m = 1; j > 0 && m < s; ++m) scan->m_dRaw[index - s + m] = previous + (value - previous) * m / s;
            scan->m_dRaw[index] = value;
            scan->m_nFlag[index] = static_cast<int>((words[j] >> 14) & 3u);
            previous = value;
        }
        scan->m_nStep = s;
    }
    scan->m_nState = static_cast<int>(state);
    // With three error bytes the fourth is still 0 from its initialiser: 01, 02, 03 give 0x030201.
    scan->m_dwErrors = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    return count;
}

int FindStreamHeader(const BYTE* data, int length) {
    if (!data || length < 16) return -1;
    const CAsciiLine line(data, length);
    for (int at = 0; at + 16 <= length; ++at)
        if (line.At(at) == 'S' && line.At(at + 1) == 'A' && line.At(at + 2) == 's' &&
            TagsAt(line, {{at + 3, 'X'}, {at + 7, 'S'}, {at + 9, 'N'}, {at + 13, 'Z'}, {at + 15, ':'}}))
            return at;
    return -1;
}

double GetChannelValue(const CStreamScan& scan, int wavelength) {
    const int count = std::min(scan.m_nCount, ORVEXDAD_SCAN_POINTS);
    if (count < 1) return 0.0;
    // Subtracting in 64 bits cannot overflow for any wavelength. From 200 nm with 397 values, 150
    // nm reads index 0 and 700 nm index 396.
    const long long offset = static_cast<long long>(wavelength) - scan.m_nStart;
    const int i = static_cast<int>(std::clamp<long long>(offset, 0, count - 1));
    switch (scan.m_nFlag[i]) {
    case ORVEXDAD_OVER_RANGE: return 5000.0;
    case ORVEXDAD_UNDER_RANGE: return -5000.0;
    default: return scan.m_dValue[i];
    }
}
