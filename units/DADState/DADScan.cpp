/*
 * Checks a scan reply from its echo to its checksum and then decodes the samples, one per
 * nanometre, into a record of its own. The caller's record is replaced only once everything has
 * been read.
 */
#include "DADScan.h"

#include <utility>

#include "AsciiLineFields.h"

namespace {
constexpr unsigned kChecksumModulus = 1u << 24;
// Echo 3, X field 4, Y field 4, Z field 2 and the colon 1 make 14 characters before the first
// sample.
constexpr int kSamplesAt = 14;
}  // namespace

bool ParseDADScanReply(const BYTE* data, int length, int kind, CScanData* scan) {
    if (!scan || !data || length <= 0) return false;
    const CAsciiLine line(data, length);
    const bool absorbance = kind == DAD_SCAN_ABSORBANCE;
    if (!line.StartsWith(absorbance ? "SAr" : "SIr")) return false;
    if (line.At(3) != 'X' || line.At(7) != 'Y' || line.At(11) != 'Z' || line.At(13) != ':') return false;
    unsigned first = 0, last = 0, width = 0;
    if (!line.ReadHex(4, 3, &first) || !line.ReadHex(8, 3, &last) || !line.ReadHex(12, 1, &width) || first > last)
        return false;
    const int samples = static_cast<int>(last - first + 1);  // at most 4096
    const int digits = samples * static_cast<int>(width);    // below 4096 * 16
    // This must come before the checksum, which is summed through the raw data pointer. Two
    // samples of four digits need 29 characters: samples at 14 to 21, the colon at 22, the
    // checksum at 23 to 28.
    if (length < DADScanReplyLength(samples, static_cast<int>(width))) return false;
    const int end = kSamplesAt + digits;
    unsigned checksum = 0;
    if (line.At(end) != ':' || !line.ReadHex(end + 1, 6, &checksum) ||
        checksum != AsciiLineSum(line.Data() + kSamplesAt, digits, kChecksumModulus))
        return false;

    // Filled apart from the caller's record, so a bad digit met halfway through the samples
    // changes nothing there.
    CScanData out;
    out.m_nKind = kind;
    out.m_Wavelength.resize(static_cast<size_t>(samples));
    out.m_Value.resize(static_cast<size_t>(samples));
    out.m_Flag.resize(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        unsigned w = 0;
        // A zero width reads nothing: every sample is 0.
        if (width > 0 && !line.ReadHex(kSamplesAt + i * static_cast<int>(width), static_cast<int>(width), &w))
            return false;
        out.m_Wavelength[i] = static_cast<double>(first) + i;
        if (absorbance) {
            const double value = (w & 0x1FFFFFu) * 0.01;
            out.m_Value[i] = (w & 0x200000u) ? -value : value;
            // For 0xE00064 the shift leaves 3, with the sign bit 21 already dropped off below.
            out.m_Flag[i] = static_cast<int>((w >> 22) & 3u);
        } else {
            out.m_Value[i] = (w & 0x7FFFu) * 0.01;
            out.m_Flag[i] = static_cast<int>((w >> 15) & 1u);
        }
    }
    *scan = std::move(out);
    return true;
}
