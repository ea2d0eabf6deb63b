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

// The checksum field at `pos` against the sum of the `n` characters at `first`.
bool ChecksumMatches(const CAsciiLine& line, int first, int n, int pos) {
    return line.Hex(pos, 6) == AsciiLineSum(line.Data() + first, n, kChecksumModulus);
}

double SampleValue(unsigned w) {
    const double magnitude = static_cast<double>(w & 0x1FFFu);
    return (w & 0x2000u) ? -magnitude : magnitude;
}

}  // namespace

int ParseStreamPacket(const BYTE* data, int length, CStreamScan* scan) {
    if (!scan || !data || length < ORVEXDAD_STREAM_MIN_LENGTH) return -1;
    const CAsciiLine line(data, length);
    if (!line.StartsWith("SAs") || !TagsAt(line, {{3, 'X'}, {7, 'S'}, {9, 'N'}, {13, 'Z'}, {15, ':'}})) return -1;
    const int first = static_cast<int>(line.Hex(4, 3));
    const int step = static_cast<int>(line.Hex(8, 1));
    const int n = static_cast<int>(line.Hex(10, 3));
    const int z = static_cast<int>(line.Hex(14, 1));
    // n < 4096 and z < 16: no product here can overflow.
    const int digits = n * z;
    if (length < digits + ORVEXDAD_STREAM_MIN_LENGTH) return -1;
    const int count = n > 0 && step > 0 ? (n - 1) * step + 1 : 0;
    // The line format can describe far more values than a spectrum holds; such
    // a line is damage or another instrument, never a wider spectrum.
    if (count > ORVEXDAD_SCAN_POINTS) return -1;
    const int end = 16 + digits;
    int errorBytes = 0;
    if (line.At(end + 15) == '\n')
        errorBytes = 3;
    else if (line.At(end + 17) == '\n')
        errorBytes = 4;
    if (errorBytes == 0 || line.At(end) != ':') return -1;
    if (!ChecksumMatches(line, 16, digits, end + 1)) return -1;

    scan->m_nStart = first;
    if (count == 0) {
        scan->m_nCount = 0;
    } else {
        const char* sample = line.Data() + 16;
        double previous = 0.0;
        for (int j = 0; j < n; ++j, sample += z) {
            const unsigned w = ParseHexField(sample, z);
            const double value = SampleValue(w);
            const int index = j * step;
            for (int m = 1; j > 0 && m < step; ++m)
                scan->m_dRaw[index - step + m] = previous + (value - previous) * m / step;
            scan->m_dRaw[index] = value;
            scan->m_nFlag[index] = static_cast<int>((w >> 14) & 3u);
            previous = value;
        }
        scan->m_nCount = count;
        scan->m_nStep = step;
    }
    scan->m_nState = static_cast<int>(line.Hex(end + 7, 2));
    DWORD errors = 0;
    for (int k = 0; k < errorBytes; ++k) errors |= static_cast<DWORD>(line.Hex(end + 9 + 2 * k, 2)) << (8 * k);
    scan->m_dwErrors = errors;
    return scan->m_nCount;
}

double GetChannelValue(const CStreamScan& scan, int wavelength) {
    const int count = std::min(scan.m_nCount, ORVEXDAD_SCAN_POINTS);
    if (count < 1) return 0.0;
    const long long offset = static_cast<long long>(wavelength) - scan.m_nStart;
    const int i = static_cast<int>(std::clamp<long long>(offset, 0, count - 1));
    switch (scan.m_nFlag[i]) {
    case ORVEXDAD_OVER_RANGE: return 5000.0;
    case ORVEXDAD_UNDER_RANGE: return -5000.0;
    default: return scan.m_dValue[i];
    }
}

bool ParseScanReply(const BYTE* data, int length, int kind, CScanData* scan) {
    if (!scan || !data || length < ORVEXDAD_SCAN_MIN_LENGTH) return false;
    const CAsciiLine line(data, length);
    const bool absorbance = kind == ORVEXDAD_SCAN_ABSORBANCE;
    if (!line.StartsWith(absorbance ? "SAr" : "SIr") || !TagsAt(line, {{3, 'X'}, {7, 'Y'}, {11, 'Z'}, {13, ':'}}))
        return false;
    const int first = static_cast<int>(line.Hex(4, 3));
    const int last = static_cast<int>(line.Hex(8, 3));
    const int z = static_cast<int>(line.Hex(12, 1));
    if (first > last) return false;
    const int points = last - first + 1;
    const int digits = points * z;  // below 4096 * 16
    if (length < digits + 29) return false;
    const int end = 14 + digits;
    if (line.At(end) != ':' || !ChecksumMatches(line, 14, digits, end + 1)) return false;

    CScanData out;
    out.m_nKind = kind;
    out.m_Wavelength.resize(static_cast<size_t>(points));
    out.m_Value.resize(static_cast<size_t>(points));
    out.m_Flag.resize(static_cast<size_t>(points));
    const char* point = line.Data() + 14;
    for (int i = 0; i < points; ++i, point += z) {
        const unsigned w = ParseHexField(point, z);
        out.m_Wavelength[i] = first + i;
        if (absorbance) {
            const double value = (w & 0x1FFFFFu) * 0.01;
            out.m_Value[i] = (w & 0x200000u) ? -value : value;
            out.m_Flag[i] = static_cast<int>((w >> 22) & 3u);
        } else {
            out.m_Value[i] = (w & 0x7FFFu) * 0.01;
            out.m_Flag[i] = static_cast<int>((w >> 15) & 1u);
        }
    }
    *scan = std::move(out);
    return true;
}
