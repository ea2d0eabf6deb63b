// The UlmarDAD detector's lines are outside input: the line layer cuts any
// bytes into lines, and each line goes to the absorbance stream decoder (as
// the receive thread hands it over), to the scan-reply decoder (as a scan
// request takes it) and to the channel-item and status decoders of the
// replies.
//
// For any line: nothing is read past it (each is copied to its exact size);
// each "ABs" in a line is one stream line, and its values are those an item can
// carry (7 signed digits in hundredths, or the two range values); a scan is
// taken whole (three equal arrays, finite values, flags of its kind) or not
// at all; item decoders never report more items than were asked for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "DADScan.h"
#include "UlmarDADLines.h"
#include "UlmarDADPipeProtocol.h"
#include "line_frames.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void checkStream(const CAsciiLine& line) {
    int content = line.Length();
    while (content > 0 && (line.At(content - 1) == '\n' || line.At(content - 1) == '\r')) --content;
    const std::string_view text(line.Data() ? line.Data() : "", static_cast<size_t>(content));
    // One stream line for each "ABs" before the line feed.
    size_t starts = 0;
    for (size_t at = text.find("ABs"); at != std::string_view::npos; at = text.find("ABs", at + 3)) ++starts;
    for (int channels = 0; channels <= 5; ++channels) {
        const std::vector<UlmarDADStreamLine> decoded = ParseUlmarDADStream(line, channels);
        if (decoded.size() != starts) fail();
        for (const UlmarDADStreamLine& one : decoded)
            for (int i = 0; i < 4; ++i) {
                if (!one.present[i]) continue;
                if (i >= channels || one.kind != ULMARDAD_STREAM_VALUES) fail();
                const double v = one.value[i];
                if (!(std::fabs(v) <= 99999.99 + 1e-6)) fail();
            }
    }
}

void checkScan(const std::vector<BYTE>& bytes) {
    for (int kind : {DAD_SCAN_ABSORBANCE, DAD_SCAN_INTENSITY}) {
        CScanData scan;
        scan.m_Value = {1.0};
        if (!ParseDADScanReply(bytes.data(), static_cast<int>(bytes.size()), kind, &scan)) {
            if (scan.m_Value.size() != 1 || !scan.m_Wavelength.empty()) fail();
            continue;
        }
        const size_t points = scan.m_Value.size();
        if (points == 0 || points > 4096 || scan.m_Wavelength.size() != points || scan.m_Flag.size() != points) fail();
        // The samples and their checksum lie inside what was received.
        if (bytes.size() < points + 21) fail();
        for (size_t i = 0; i < points; ++i) {
            if (!std::isfinite(scan.m_Value[i]) || scan.m_Flag[i] < 0) fail();
            if (scan.m_Flag[i] > (kind == DAD_SCAN_ABSORBANCE ? 3 : 1)) fail();
        }
    }
}

void checkReplies(const CAsciiLine& line) {
    int wavelengths[4] = {};
    if (ParseUlmarDADWavelengths(line, 4, wavelengths) > 4) fail();
    double intensities[4] = {};
    if (ParseUlmarDADIntensities(line, 4, intensities) > 4) fail();
    for (double v : intensities)
        if (!std::isfinite(v)) fail();
    UlmarDADStatus status;
    if (ParseUlmarDADStatus(line, &status) && (status.deviceState < 0 || status.deviceState > 255)) fail();
    double lo = 0, hi = 0;
    ParseUlmarDADRange(line, 'L', 'U', &lo, &hi);
    CString hours;
    ParseUlmarDADLampHours(line, &hours);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte sets the line limit: the module's own at 0, shorter ones
    // that drive the layer's dropping of noise.
    const int maxLine = data[0] == 0 ? CAsciiLinePipeProtocol::kMaxLineLength : data[0] * 8;
    std::vector<BYTE> bytes(data + 1, data + size);
    if (bytes.empty()) return 0;
    CUlmarDADPipeProtocol layer;
    CAsciiLinePipeProtocol limited(maxLine);
    ForEachReceivedLine(data[0] == 0 ? static_cast<CAsciiLinePipeProtocol&>(layer) : limited, bytes,
                        [&](const std::vector<BYTE>& line) {
                            const CAsciiLine view(line.data(), static_cast<int>(line.size()));
                            checkStream(view);
                            checkScan(line);
                            checkReplies(view);
                        });
    return 0;
}
