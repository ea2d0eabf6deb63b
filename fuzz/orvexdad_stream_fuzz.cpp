// The OrvexDAD detector's spectrum texts are outside input: the line layer
// cuts any bytes into lines of any length up to its limit, and each line goes
// to the stream-line decoder, the scan-reply decoder and the device's stream,
// as the receive thread and a scan request hand them over.
//
// For any line: nothing is read past it (each is copied to its exact size);
// a refused line leaves the scan exactly as it was; an accepted one holds at
// most the scan's 608 values, each within the 13 bits a sample carries, with
// flags of two bits; a scan reply is taken whole (three equal arrays, finite
// values, flags of its kind) or not at all; the stream hands on a scan only
// for a line that begins as a stream line, holds (or calls junk) a line that
// holds a stream line behind noise, and writes a gap only for a refusal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "OrvexDADPipeProtocol.h"
#include "OrvexDADStream.h"
#include "OrvexDADStreamLines.h"
#include "line_frames.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

bool SameScan(const CStreamScan& a, const CStreamScan& b) {
    return a.m_nState == b.m_nState && a.m_dwErrors == b.m_dwErrors && a.m_nStart == b.m_nStart &&
           a.m_nCount == b.m_nCount && a.m_nStep == b.m_nStep &&
           std::memcmp(a.m_dRaw, b.m_dRaw, sizeof a.m_dRaw) == 0 &&
           std::memcmp(a.m_nFlag, b.m_nFlag, sizeof a.m_nFlag) == 0;
}

void checkValues(const CStreamScan& scan) {
    if (scan.m_nCount < 0 || scan.m_nCount > ORVEXDAD_SCAN_POINTS) fail();
    for (int i = 0; i < scan.m_nCount; ++i) {
        if (!(std::fabs(scan.m_dRaw[i]) <= 8191.0) || scan.m_nFlag[i] < 0 || scan.m_nFlag[i] > 3) fail();
        if (!std::isfinite(scan.m_dValue[i])) fail();
    }
}

void decodeLine(const std::vector<BYTE>& line) {
    const int n = static_cast<int>(line.size());
    static CStreamScan scan, before;
    before = scan;
    const int count = ParseStreamPacket(line.data(), n, &scan);
    if (count < 0) {
        if (!SameScan(scan, before)) fail();
    } else {
        if (count != scan.m_nCount || n < 3 || std::memcmp(line.data(), "SAs", 3) != 0) fail();
        checkValues(scan);
    }
    for (int kind : {ORVEXDAD_SCAN_ABSORBANCE, ORVEXDAD_SCAN_INTENSITY}) {
        CScanData data;
        data.m_Value = {1.0};
        if (!ParseScanReply(line.data(), n, kind, &data)) {
            if (data.m_Value.size() != 1 || !data.m_Wavelength.empty()) fail();
            continue;
        }
        const size_t points = data.m_Value.size();
        if (points == 0 || points > 4096 || data.m_Wavelength.size() != points || data.m_Flag.size() != points) fail();
        for (size_t i = 0; i < points; ++i) {
            if (!std::isfinite(data.m_Value[i]) || data.m_Flag[i] < 0) fail();
            if (data.m_Flag[i] > (kind == ORVEXDAD_SCAN_ABSORBANCE ? 3 : 1)) fail();
        }
    }
}

void takeLine(COrvexDADStream& stream, const std::vector<BYTE>& line, double nowMs) {
    static OrvexDADStreamPacket packet;
    stream.Take(line.data(), static_cast<int>(line.size()), nowMs, packet);
    const std::string_view text(reinterpret_cast<const char*>(line.data()), line.size());
    const bool streamLine = text.substr(0, 3) == "SAs";
    // A line that does not begin as a stream line is at most one behind
    // noise: held or junk, never a value; without a stream line's prefix in
    // it nothing changes and nothing held is settled.
    if (!streamLine && packet.outcome == OrvexDADStreamPacket::TAKEN) fail();
    if (!streamLine && packet.due && !packet.gap) fail();
    if (text.find("SAs") == std::string_view::npos &&
        (packet.outcome != OrvexDADStreamPacket::NOT_STREAM || packet.due ||
         packet.held != OrvexDADStreamPacket::NOT_STREAM))
        fail();
    if (packet.gap && packet.outcome != OrvexDADStreamPacket::REFUSED) fail();
    if (packet.heldDue && packet.held != OrvexDADStreamPacket::DROPPED) fail();
    if (packet.due && !packet.gap) checkValues(packet.scan);
    if (stream.GetJunkCount() > stream.GetDroppedCount()) fail();
    for (int wavelength : {-1, 0, 200, 254, 807, 100000})
        if (!std::isfinite(stream.GetChannelValue(wavelength))) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first bytes set the stream up as a method would: the line limit,
    // the rate mode and the time constant.
    const int maxLine = data[0] == 0 ? CAsciiLinePipeProtocol::kMaxLineLength : data[0] * 8;
    COrvexDADStream stream;
    stream.SetRateMode(data[1] % 4);
    stream.SetTimeConstant((data[1] >> 2) % 9);
    std::vector<BYTE> bytes(data + 2, data + size);
    if (bytes.empty()) return 0;

    // The module's own frame layer at the line instruments' limit, the unit's
    // at shorter limits that drive its dropping of noise.
    COrvexDADPipeProtocol layer;
    CAsciiLinePipeProtocol limited(maxLine);
    // Lines 40 ms apart: some within half a line period of the one before
    // (junk), some a period apart (places).
    double nowMs = 0.0;
    ForEachReceivedLine(data[0] == 0 ? layer : limited, bytes, [&](const std::vector<BYTE>& line) {
        decodeLine(line);
        nowMs += 40.0 * (1 + line.size() % 5);
        takeLine(stream, line, nowMs);
    });
    return 0;
}
