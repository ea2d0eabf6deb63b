/*
 * Decodes the Qor detector's streamed lines, one at a time, into records the caller owns.
 * GetQorLineKind tells the kinds apart by prefix; the decoders do not compare the prefix again, so
 * the kind has to select the decoder. The two spectrum decoders read a tagged header, compute from
 * its counts where the trailer must lie, check length, marks and checksum, and only then turn
 * items into points. Nothing is kept between calls.
 */
#include "QorStreamLines.h"

#include <algorithm>
#include <cstring>

#include "AsciiLineFields.h"

namespace {

constexpr int kPrefix = 3;

// The 21 bits of a compact item: 7 bits per character, the first one highest.
unsigned CompactBits(const char item[3]) {
    unsigned v = 0;
    // '@' (0x40) stands for 0, and the mask wraps bytes below it ('?' becomes 127), so no byte
    // spills into its neighbour's bits. "@GX" gives 0, 7 and 24: 7 x 128 + 24 = 920.
    for (int i = 0; i < 3; ++i) v = (v << 7) | ((static_cast<unsigned char>(item[i]) - 0x40u) & 0x7Fu);
    return v;
}

// The text after the prefix begins with the instrument's refusal.
bool Refused(const CAsciiLine& line) { return line.HasAt(kPrefix, "ERR"); }

// Strict header and trailer fields: a character out of place means the line
// was damaged on the way, never a value.
bool Hex(const CAsciiLine& line, int pos, int width, unsigned* value) { return line.ReadHex(pos, width, value); }

bool Tags(const CAsciiLine& line, std::initializer_list<std::pair<int, char>> tags) {
    for (const auto& [pos, tag] : tags)
        if (line.At(kPrefix + pos) != tag) return false;
    return true;
}

// Only the count is reset: old points stay in the arrays, so a reader must stop at Count.
void Clear(QorSpectrum& spectrum) { spectrum.Count = 0; }

}  // namespace

QorLineKind GetQorLineKind(const BYTE* line, int length) {
    if (!line || length < 4) return QOR_LINE_UNKNOWN;
    static constexpr struct {
        const char* prefix;
        QorLineKind kind;
    } kKinds[] = {{"SAs", QOR_LINE_SA}, {"SZs", QOR_LINE_SZ}, {"SYs", QOR_LINE_SY},
                  {"ABs", QOR_LINE_AB}, {"AXs", QOR_LINE_AX}};
    for (const auto& k : kKinds)
        if (std::memcmp(line, k.prefix, 3) == 0) return k.kind;
    return QOR_LINE_UNKNOWN;
}

double DecodeCompactSA(const char item[3], DWORD* status) {
    // Bits 19 and 20 are the status, bit 18 the sign and the low 18 bits the magnitude, at most
    // 262143 / 50 = 5242.86.
    const unsigned v = CompactBits(item);
    *status = (v >> 19) & 3u;
    // Counts of 0.02 mAU, divided into the nearest double to the decimal
    // they stand for (920 is 18.4, not 18.400000000000002).
    const double value = (v & 0x3FFFFu) / 50.0;
    return (v & (1u << 18)) ? -value : value;
}

double DecodeCompactSZ(const char item[3], DWORD* status) {
    const unsigned v = CompactBits(item);
    const double magnitude = (v & 0xFFFFFu) / 200.0;  // counts of 0.005 mAU
    const bool negative = (v & (1u << 20)) != 0;
    // All bits but the sign belong to the magnitude, so the status is derived from it: from 5190.0
    // (count 1038000) up it is 1 for a positive and 2 for a negative value, below that 0.
    if (negative)
        *status = magnitude >= 5190.0 ? 2u : 0u;
    else
        *status = magnitude >= 5190.0 ? 1u : 0u;
    return negative ? -magnitude : magnitude;
}

QorLineResult DecodeSALine(const BYTE* data, int length, QorSALine& out) {
    Clear(out.Spectrum);
    const CAsciiLine line(data, length);
    if (Refused(line)) return QOR_LINE_REFUSED;
    // 31 is the 13 characters of the header plus the 18 from the colon behind the data to the line
    // feed: a line with no items.
    if (line.Length() - kPrefix < 31 || !Tags(line, {{0, 'X'}, {4, 'S'}, {6, 'N'}, {10, 'Z'}, {12, ':'}}))
        return QOR_LINE_BAD_HEADER;
    unsigned w0 = 0, step = 0, n = 0, z = 0;
    if (!Hex(line, kPrefix + 1, 3, &w0) || !Hex(line, kPrefix + 5, 1, &step) || !Hex(line, kPrefix + 7, 3, &n) ||
        !Hex(line, kPrefix + 11, 1, &z))
        return QOR_LINE_BAD_HEADER;
    // An item of no characters carries no reading: items announced with it
    // would decode as a spectrum of zeros.
    if (n > 0 && z == 0) return QOR_LINE_BAD_BODY;
    // n < 4096 and z < 16: the product cannot overflow.
    const int dataLength = static_cast<int>(n * z);
    const int data0 = kPrefix + 13;
    const int q = data0 + dataLength;
    // The length is tested first because q comes from the line's own n and z; once it has passed,
    // q + 17 lies inside the line.
    if (line.Length() - kPrefix < dataLength + 31 || line.At(q) != ':' || line.At(q + 17) != '\n' ||
        !line.HasCheckSum24(data0, dataLength))
        return QOR_LINE_BAD_BODY;
    unsigned state = 0, bytes[4] = {};
    if (!Hex(line, q + 7, 2, &state)) return QOR_LINE_BAD_BODY;
    for (int i = 0; i < 4; ++i)
        if (!Hex(line, q + 9 + 2 * i, 2, &bytes[i])) return QOR_LINE_BAD_BODY;
    // Stored before the items are decoded and only once all five fields have been read: a line
    // without points still delivers its trailer, and a bad one leaves the caller's old trailer
    // alone.
    out.Trailer.State = static_cast<int>(state);
    for (int i = 0; i < 4; ++i) out.Trailer.ErrorBytes[i] = static_cast<BYTE>(bytes[i]);

    const int items = std::min<int>(static_cast<int>(n), QOR_SPECTRUM_POINTS);
    if (items == 0 || step == 0) return QOR_LINE_OK;
    QorSpectrum& s = out.Spectrum;
    const char* item = line.Data() + data0;
    int count = 0;
    double previous = 0.0;
    // Item k lands at index k x step. With w0 = 200, step 2 and the items 10 and 14, the points
    // are 10 at 200, 12 at 201 and 14 at 202.
    for (int k = 0; k < items && count < QOR_SPECTRUM_POINTS; ++k, item += z) {
        DWORD status = 0;
        double value;
        if (z == 3) {
            value = DecodeCompactSA(item, &status);
        } else {
            // Bits 14 and 15 are the status, bit 13 the sign and the low 13 bits the value,
            // unscaled: 6005 hex is status 1 and -5.
            const unsigned v = ParseHexField(item, static_cast<int>(z));
            status = (v >> 14) & 3u;
            value = static_cast<double>(v & 0x1FFFu);
            if (v & (1u << 13)) value = -value;
        }
        // The points between two items lie on the straight line between them
        // and take the later item's status.
        for (unsigned j = 1; k > 0 && j < step && count < QOR_SPECTRUM_POINTS; ++j, ++count) {
            s.Value[count] = previous + (value - previous) * j / step;
            s.Wavelength[count] = w0 + count;
            s.Status[count] = status;
        }
        // The joining points may have filled the arrays; storing the item as well would write past
        // their end.
        if (count == QOR_SPECTRUM_POINTS) break;
        s.Value[count] = value;
        s.Wavelength[count] = w0 + count;
        s.Status[count] = status;
        ++count;
        previous = value;
    }
    s.Count = count;
    return QOR_LINE_OK;
}

QorLineResult DecodeSZLine(const BYTE* data, int length, QorSZLine& out) {
    Clear(out.Spectrum);
    out.HasSync = false;
    const CAsciiLine line(data, length);
    if (Refused(line)) return QOR_LINE_REFUSED;
    if (line.Length() - kPrefix < 24 || !Tags(line, {{0, 'X'}, {4, 'N'}, {8, 'Z'}, {10, 'I'}, {15, ':'}}))
        return QOR_LINE_BAD_HEADER;
    unsigned w0 = 0, n = 0, z = 0, sync = 0;
    if (!Hex(line, kPrefix + 1, 3, &w0) || !Hex(line, kPrefix + 5, 3, &n) || !Hex(line, kPrefix + 9, 1, &z) ||
        !Hex(line, kPrefix + 11, 4, &sync))
        return QOR_LINE_BAD_HEADER;
    out.HasSync = true;
    out.Sync = sync;
    const int dataLength = static_cast<int>(n * z);
    const int data0 = kPrefix + 16;
    const int q = data0 + dataLength;
    if (line.Length() - kPrefix < dataLength + 24 || line.At(q) != ':' || line.At(q + 7) != '\n' ||
        !line.HasCheckSum24(data0, dataLength))
        return QOR_LINE_BAD_BODY;
    const int items = std::min<int>(static_cast<int>(n), QOR_SPECTRUM_POINTS);
    // DecodeCompactSZ reads three characters whatever z says; for a wider item the loop's step of
    // z skips the rest.
    if (items > 0 && z < 3) return QOR_LINE_BAD_BODY;
    QorSpectrum& s = out.Spectrum;
    const char* item = line.Data() + data0;
    for (int k = 0; k < items; ++k, item += z) {
        s.Value[k] = DecodeCompactSZ(item, &s.Status[k]);
        s.Wavelength[k] = w0 + k;
    }
    s.Count = items;
    return QOR_LINE_OK;
}

QorLineResult DecodeSYLine(const BYTE* data, int length, QorStatusRecord& out) {
    const CAsciiLine line(data, length);
    if (line.Length() < kPrefix + QOR_STATUS_HEX_DIGITS + 6) return QOR_LINE_BAD_BODY;
    if (!line.HasCheckSum16(kPrefix, QOR_STATUS_HEX_DIGITS)) return QOR_LINE_BAD_BODY;
    // Decoded into a local record, so a damaged line leaves the caller's record as it was, where
    // the other decoders clear theirs first.
    QorStatusRecord record;
    if (!DecodeStatusRecord(line.Data() + kPrefix, record)) return QOR_LINE_BAD_BODY;
    out = record;
    return QOR_LINE_OK;
}

QorLineResult DecodeChannelLine(const BYTE* data, int length, bool checked, QorChannelReadings& out) {
    out = QorChannelReadings{};
    const CAsciiLine line(data, length);
    if (Refused(line)) return QOR_LINE_REFUSED;
    // Only whole tens count, so a line feed or a cut last item adds nothing: two items and a line
    // feed are 21 characters and give 2. A line shorter than its prefix gives 0.
    int count = std::min(std::max(line.Length() - kPrefix, 0) / 10, 4);
    if (checked && !line.HasCheckSum16(kPrefix, count * 10)) return QOR_LINE_BAD_BODY;
    for (int k = 0; k < count; ++k) {
        const int at = kPrefix + 10 * k;
        int value = 0, status = 0;
        // A reading not there whole is left out (a gap), not given a
        // made-up status.
        if (!line.ReadChannelItem(at, static_cast<char>('A' + k), &value, &status)) continue;
        out.Present[k] = true;
        out.Value[k] = value / 100.0;  // the nearest double to the decimal sent
        out.Status[k] = static_cast<DWORD>(status);
    }
    return QOR_LINE_OK;
}
