// The Qor detector's streamed lines are outside input: the line layer cuts
// any bytes into lines of any length up to its limit, and each line goes to
// the line decoders and to the stream state, as the receive thread hands it.
//
// For any line: nothing is read past it (each is copied to its exact size),
// a spectrum never holds more than its fixed points, a decoded spectrum and
// a line's channel values are finite or a gap (NaN) and their status a
// single digit, the PDA's part of a spectrum and the gap before a line stay
// within their bounds, and a line is taken only when its prefix names a
// stream kind or, behind noise, as a damaged line whose place is a gap.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AsciiLinePipeProtocol.h"
#include "QorStream.h"
#include "QorStreamLines.h"
#include "line_frames.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void checkSpectrum(const QorSpectrum& s) {
    if (s.Count < 0 || s.Count > QOR_SPECTRUM_POINTS) fail();
    for (int k = 0; k < s.Count; ++k)
        if (!std::isfinite(s.Value[k]) || s.Status[k] > 3) fail();
}

void decodeLine(const std::vector<BYTE>& line) {
    const int n = static_cast<int>(line.size());
    static QorSALine sa;
    static QorSZLine sz;
    if (DecodeSALine(line.data(), n, sa) != QOR_LINE_OK && sa.Spectrum.Count != 0) fail();
    checkSpectrum(sa.Spectrum);
    if (DecodeSZLine(line.data(), n, sz) != QOR_LINE_OK && sz.Spectrum.Count != 0) fail();
    checkSpectrum(sz.Spectrum);
    QorStatusRecord record;
    DecodeSYLine(line.data(), n, record);
    QorChannelReadings readings;
    for (bool checked : {false, true}) {
        DecodeChannelLine(line.data(), n, checked, readings);
        for (int k = 0; k < 4; ++k)
            if (readings.Present[k] && (!std::isfinite(readings.Value[k]) || readings.Status[k] > 9)) fail();
    }
}

void takeLine(CQorStream& stream, const std::vector<BYTE>& line, double now) {
    static QorStreamOutput out;
    stream.Take(line.data(), static_cast<int>(line.size()), now, out);
    const QorLineKind kind = GetQorLineKind(line.data(), static_cast<int>(line.size()));
    // A line whose prefix names no stream kind is taken only as a data line
    // behind noise, and then its place is a gap: nothing of it is read.
    if (out.Taken && kind == QOR_LINE_UNKNOWN) {
        if (!(out.Losses & QOR_LOSS_DAMAGED)) fail();
        for (double c : out.Channel)
            if (out.Write && !std::isnan(c)) fail();
    }
    // Gap places come from a sync gap (at most the lines it lost) or from a
    // silence of the lines, never more than the bound either way.
    if (out.GapPlaces > QOR_MAX_GAP_PLACES || (out.SyncGap && out.GapPlaces > out.Lost)) fail();
    if (out.Spectrum.size() > static_cast<size_t>(QOR_SPECTRUM_POINTS)) fail();
    if (out.GapSpectrumPoints < 0 || out.GapSpectrumPoints > 0x10000) fail();
    for (double v : out.Spectrum)
        if (std::isinf(v)) fail();
    for (double c : out.Channel)
        if (out.Write && std::isinf(c)) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // The first bytes set the stream up as a method would: the line limit,
    // the sample rate, the D function and the model. Byte 3 says how many
    // bytes after it are the lines' arrival steps (in 10 ms), taken in turn:
    // lines come in bursts, at their pace, or after silences of seconds.
    const int maxLine = data[0] == 0 ? CAsciiLinePipeProtocol::kMaxLineLength : data[0] * 8;
    CQorStream stream(0.5);
    stream.SetSampleRate(data[1] % 6);
    stream.SetDFunction(data[2] % 10, 1.0);
    stream.SetSeries18(data[2] & 0x80);
    stream.SetChannelCount(1 + (data[2] >> 4) % 4);
    const std::size_t stepCount = std::min<std::size_t>(data[3] % 17, size - 4);
    const std::vector<BYTE> steps(data + 4, data + 4 + stepCount);
    std::vector<BYTE> bytes(data + 4 + stepCount, data + size);
    if (bytes.empty()) return 0;

    CAsciiLinePipeProtocol layer(maxLine);
    double now = 0;
    std::size_t lineNumber = 0;
    ForEachReceivedLine(layer, bytes, [&](const std::vector<BYTE>& line) {
        decodeLine(line);
        now += steps.empty() ? 50.0 : 10.0 * steps[lineNumber++ % steps.size()];
        takeLine(stream, line, now);
    });
    return 0;
}
