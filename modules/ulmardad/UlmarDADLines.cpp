#include "UlmarDADLines.h"

#include <algorithm>
#include <string_view>

namespace {

// The line's characters before its line feed (and a carriage return, should
// one come with it): where items must lie.
int ContentLength(const CAsciiLine& line) {
    int n = line.Length();
    while (n > 0 && (line.At(n - 1) == '\n' || line.At(n - 1) == '\r')) --n;
    return n;
}

bool Fits(const CAsciiLine& line, int pos, int width) { return pos >= 0 && pos + width <= ContentLength(line); }

// A C integer conversion from `pos` to the line's end (blanks, sign, digits).
int DecFrom(const CAsciiLine& line, int pos) { return line.Dec(pos, std::max(0, ContentLength(line) - pos)); }

constexpr int kItemsAt = 3;

}  // namespace

bool IsUlmarDADDeviceType(const CString& type) {
    return type == L"ULMARDAD" || type == L"T-913" || type.Left(3) == L"QOR";
}

CString FormatUlmarDADFirmware(unsigned word) {
    CString text;
    text.Format(L"%X.%02X", word / 256, word % 256);
    return text;
}

CString FormatUlmarDADDisplayFirmware(unsigned value) {
    CString text;
    text.Format(L"%u.%02u", value / 100, value % 100);
    return text;
}

bool ParseUlmarDADLampHours(const CAsciiLine& reply, CString* hours) {
    if (!hours || !reply.StartsWith("LLr") || reply.Length() <= 10 || reply.At(3) != 'L' || reply.At(6) != 'H')
        return false;
    // Digits only: a sign or blank there is no count of hours. The count
    // is read to the first other character, but no further than an int
    // holds: a longer run of digits is no count the lamp could have.
    constexpr int kMostDigits = 9;
    int digits = 0;
    const int end = ContentLength(reply);
    while (digits <= kMostDigits && 7 + digits < end && reply.At(7 + digits) >= '0' && reply.At(7 + digits) <= '9')
        ++digits;
    if (digits > kMostDigits) return false;
    hours->Format(L"%.2lf", reply.Dec(7, digits) * 0.01);
    return true;
}

bool ReadUlmarDADNumber(const CAsciiLine& reply, int* value) {
    return reply.ReadDec(kItemsAt, ContentLength(reply) - kItemsAt, value);
}

bool ParseUlmarDADStatus(const CAsciiLine& reply, UlmarDADStatus* status) {
    if (!status || !reply.StartsWith("STr")) return false;
    unsigned state = 0, bytes[4] = {};
    if (!reply.ReadHex(3, 2, &state)) return false;
    for (int k = 0; k < 4; ++k)
        if (!reply.ReadHex(5 + 2 * k, 2, &bytes[k])) return false;
    status->deviceState = static_cast<int>(state);
    status->errors = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    return true;
}

bool IsUlmarDADReady(const UlmarDADStatus& status) {
    return status.deviceState == ULMARDAD_STATE_LAMP_ON && (status.errors & kUlmarDADNotReadyMask) == 0;
}

int ParseUlmarDADWavelengths(const CAsciiLine& reply, int channels, int* wavelengths) {
    if (!wavelengths) return 0;
    int fitted = 0;
    for (int i = 0; i < channels && Fits(reply, kItemsAt + 4 * i, 4); ++i, ++fitted) {
        const int p = kItemsAt + 4 * i;
        wavelengths[i] = reply.At(p) == 'A' + i ? reply.Dec(p + 1, 3) : ULMARDAD_NO_WAVELENGTH;
    }
    return fitted;
}

int ParseUlmarDADIntensities(const CAsciiLine& reply, int count, double* values) {
    if (!values) return 0;
    int used = 0;
    for (int i = 0; i < count && Fits(reply, kItemsAt + 8 * i, 8); ++i) {
        const int p = kItemsAt + 8 * i;
        if (reply.At(p) != 'A' + i || reply.At(p + 6) != ':') continue;
        values[i] = reply.At(p + 7) != '0' ? 999.9 : reply.Dec(p + 1, 5) / 100.0;
        ++used;
    }
    return used;
}

bool ParseUlmarDADRange(const CAsciiLine& reply, char first, char second, double* lower, double* upper) {
    if (!lower || !upper || reply.Length() <= 10 || reply.At(3) != first || reply.At(7) != second) return false;
    *lower = reply.Dec(4, 3);
    *upper = DecFrom(reply, 8);
    return true;
}

namespace {

// Channel `i`'s reading at `p` of a stream line: its letter, the hundredths
// up to ":" and the range flag. A flag that is no digit keeps the value, as
// the detector's readings allow, where the reading ends the line or the next
// channel's reading follows it; bytes that are no reading behind it make it
// the first byte of another line glued behind a cut reading (a poll's reply):
// the reading is not there whole.
bool ReadStreamItem(const CAsciiLine& items, int p, int i, int* hundredths, int* status) {
    const char letter = static_cast<char>('A' + i);
    if (items.ReadChannelItem(p, letter, hundredths, status)) return true;
    int value = 0;
    if (p + 10 > items.Length() || items.At(p) != letter || items.At(p + 8) != ':' || !items.ReadDec(p + 1, 7, &value))
        return false;
    const int after = p + 10;
    if (after < items.Length() && items.At(after) != letter + 1) return false;
    *hundredths = value;
    *status = 0;
    return true;
}

}  // namespace

std::vector<UlmarDADStreamLine> ParseUlmarDADStream(const CAsciiLine& line, int channels) {
    std::vector<UlmarDADStreamLine> out;
    const std::string_view text(line.Data() ? line.Data() : "", static_cast<size_t>(ContentLength(line)));
    const int n = std::clamp(channels, 0, 4);
    for (size_t at = text.find("ABs"); at != std::string_view::npos;) {
        const size_t next = text.find("ABs", at + 3);
        const std::string_view own = text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
        UlmarDADStreamLine decoded;
        if (own == "ABsERR") {
            decoded.kind = ULMARDAD_STREAM_ERROR;
        } else {
            // The line's own view: an item must lie whole before the next
            // line's "ABs", so a cut item never reads the next line's bytes.
            const CAsciiLine items(own);
            for (int i = 0; i < n; ++i) {
                const int p = kItemsAt + 10 * i;
                int hundredths = 0, status = 0;
                if (!ReadStreamItem(items, p, i, &hundredths, &status)) continue;
                double value = hundredths / 100.0;  // the nearest double to the decimal sent
                if (status == 1)
                    value = kUlmarDADOverRange;
                else if (status == 2)
                    value = kUlmarDADUnderRange;
                decoded.present[i] = true;
                decoded.value[i] = value;
            }
        }
        out.push_back(decoded);
        at = next;
    }
    return out;
}
