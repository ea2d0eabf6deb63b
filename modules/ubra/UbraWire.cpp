/*
 * Builds the pump's request lines and decodes its replies, converting between physical units and
 * the whole counts on the wire. A caller builds a request, takes its echo with UbraEcho, and
 * passes that with the raw reply to UbraCheckEcho for a write or UbraReadValue for a read; a count
 * read back then goes through the conversions at the end. Replies are handled as pointer and
 * length, with no terminating zero expected.
 */
#include "UbraWire.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "UbraModelTable.h"

namespace {

constexpr char kUnknownCommand[] = "???ERR";
constexpr char kRefusal[] = "ERR";

// Text that fails to format or does not fit the buffer comes back empty, not cut short, so no
// truncated number gets into a line.
std::string Printf(const char* format, double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return std::string(buffer, n > 0 && n < int(sizeof buffer) ? static_cast<size_t>(n) : 0u);
}

bool HasAt(const char* data, int length, int pos, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    return pos >= 0 && length - pos >= n && std::memcmp(data + pos, text, static_cast<size_t>(n)) == 0;
}

// The flow counts per ml/min of a set point write.
double FlowCountsPerMl(long model, bool fine) {
    // The two factors multiply: 1.5 ml/min in fine mode is 15 counts, and 150 on a fine head.
    double perMl = fine ? 10.0 : 1.0;
    return UbraHasFineHead(model) ? perMl * 10.0 : perMl;
}

// The line's end: a reply may close with CR LF, LF, or (cut by the frame
// layer's caller) nothing.
int TextEnd(const char* data, int length) {
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) --length;
    return length;
}

}  // namespace

std::string UbraReadRequest(const char* command) { return std::string("#") + command + "r\n"; }

std::string UbraStateRequest(long code) { return "#STw" + std::to_string(code) + "\n"; }

std::string UbraFlowSetPointRequest(long model, bool fine, double flow) {
    const double counts = flow * FlowCountsPerMl(model, fine);
    // The widths are minimums: small counts are padded with zeros, larger ones simply print
    // longer.
    return fine ? Printf("#FFw%04.0f\n", counts) : Printf("#FSw%03.0f\n", counts);
}

std::string UbraPressureLimitRequest(long model, double limitMpa) {
    return Printf("#PSw%03.0f\n", limitMpa / UbraPressureScale(model));
}

long UbraPressureLimitCounts(long model, double limitMpa) {
    const std::string request = UbraPressureLimitRequest(model, limitMpa);
    return std::strtol(request.c_str() + 4, nullptr, 10);
}

std::string UbraCSRequest(double value) { return Printf("#CSw%03.0f\n", value * 100.0); }

std::string UbraMSRequest(long value) { return "#MSw" + std::to_string(value) + "\n"; }

std::string UbraEcho(const std::string& request) { return request.size() >= 4 ? request.substr(1, 3) : std::string(); }

std::string UbraShownReply(const std::string& reply) {
    std::string shown;
    for (char c : reply) {
        if (c == '\r' || c == '\n') break;
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    constexpr std::size_t kLimit = 40;
    if (shown.size() > kLimit) shown = shown.substr(0, kLimit) + "...";
    return "\"" + shown + "\"";
}

UbraReply UbraCheckEcho(const char* reply, int length, const std::string& echo) {
    if (!reply || length <= 0) return UbraReply::NoEcho;
    // Tested before the echo, because this answer carries none and would otherwise come out as
    // NoEcho.
    if (HasAt(reply, length, 0, kUnknownCommand)) return UbraReply::UnknownCommand;
    if (echo.empty() || !HasAt(reply, length, 0, echo.c_str())) return UbraReply::NoEcho;
    if (HasAt(reply, length, static_cast<int>(echo.size()), kRefusal)) return UbraReply::Refused;
    return UbraReply::Ok;
}

UbraReply UbraReadValue(const char* reply, int length, const std::string& echo, long* value) {
    const UbraReply echoed = UbraCheckEcho(reply, length, echo);
    if (echoed != UbraReply::Ok) return echoed;
    const int end = TextEnd(reply, length);
    int pos = static_cast<int>(echo.size());
    bool negative = false;
    // One sign at most is taken; a lone sign, or an echo with nothing behind it, ends as
    // BadNumber.
    if (pos < end && (reply[pos] == '-' || reply[pos] == '+')) negative = reply[pos++] == '-';
    if (pos >= end) return UbraReply::BadNumber;
    long long number = 0;
    for (; pos < end; ++pos) {
        const char c = reply[pos];
        if (c < '0' || c > '9') return UbraReply::BadNumber;
        // The sum is 64 bits wide and checked after each digit, so the limit stops it long before
        // it can overflow.
        number = number * 10 + (c - '0');
        // The pump's numbers are 32-bit counts: a longer run is noise.
        if (number > static_cast<long long>(INT_MAX)) return UbraReply::BadNumber;
    }
    if (value) *value = static_cast<long>(negative ? -number : number);
    return UbraReply::Ok;
}

bool UbraParseIdentification(const char* reply, int length, UbraIdentity* identity) {
    if (!reply || !HasAt(reply, length, 0, "IDr")) return false;
    const int end = TextEnd(reply, length);
    const CString text(reply + 3, end - 3);
    const bool known = text.Left(5) == L"UBRAS" || text.Left(10) == L"ZORVA010PP" || text.Left(4) == L"UBRA";
    if (!known) return false;
    // Takes the text behind a marker, or from the start without one, up to the next dash; a marker
    // not found gives an empty field. "UBRAS-FW1.2-SN34" splits into "UBRAS", "1.2" and "34".
    auto field = [&](const wchar_t* marker) {
        CString out;
        const int at = marker ? text.Find(marker) : 0;
        if (at < 0) return out;
        const int from = marker ? at + static_cast<int>(std::wcslen(marker)) : 0;
        const int dash = text.Find(L'-', from);
        out = dash < 0 ? text.Mid(from) : text.Mid(from, dash - from);
        out.Trim();
        return out;
    };
    if (identity) {
        identity->model = field(nullptr);
        identity->firmware = field(L"-FW");
        identity->serial = field(L"-SN");
    }
    return true;
}

UbraStatus UbraDecodeStatus(long code) {
    UbraStatus status;
    status.state = code / 1000;
    status.error = (code / 10) % 10;
    // For code 4035 the state is 4, the error 3, and the last digit 5 has bit 2 set, so input1 is
    // 0; 4030 gives 1.
    status.input1 = ((code % 10) & 4) == 0 ? 1 : 0;
    return status;
}

// Divided by the counts per MPa: the nearest double to the decimal the
// counts stand for (3 counts of 0.1 MPa are 0.3, not 0.30000000000000004).
double UbraPressureFromCounts(long model, long counts) {
    return counts / std::round(1.0 / UbraPressureScale(model));
}

double UbraFlowFromCounts(long model, bool fine, long counts) { return counts / FlowCountsPerMl(model, fine); }

double UbraHoursFromSeconds(long seconds) { return seconds / 3600.0; }
