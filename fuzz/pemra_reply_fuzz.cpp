// The Pemra collector's replies as the module reads them: the status record
// with the texts of its state, errors and tube position, the rack
// definitions and the rack types the collector reports, the diagnostic
// record with its travel per axis, the calibration and motion records and
// the Ethernet record, each into the lines of the information report.
//
// Input: a first byte choosing the reply (its value modulo 6), then the
// reply's payload as the exchange hands it over (the fixed records take
// their size from the front and are skipped when shorter).
//
// Each reader reads nothing past the payload (the copy has exactly its
// length); a rack definition is taken exactly when it is long enough for its
// kind, with at most the positions the host keeps and the volumes a 16-bit
// field of tenths carries; the travel of an axis is known exactly when its
// coefficient is a positive number, and then finite; each record gives its
// report lines in full, and "---" for each when it was not read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BitMask64.h"
#include "InfoItemList.h"
#include "PemraDeviceInfoReport.h"
#include "PemraMonitorPanel.h"
#include "PemraProtocol.h"
#include "PemraProtocolInfo.h"
#include "PemraRacks.h"
#include "PemraTexts.h"
#include "keytree_input.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

DWORD word32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]); }
int int16(const BYTE* p) { return static_cast<std::int16_t>(p[0] << 8 | p[1]); }

void expectLines(const InfoItemList& list, std::size_t count) {
    if (list.size() != count) fail();
}

void checkStatus(const BYTE* p, int n) {
    if (n < PEMRA_STATUS_SIZE + 6) return;
    const PEMRA_STATUS s = CPemraProtocol::DecodeStatus(p);
    if (s.State != p[0] || s.PrevState != p[1] || s.ErrorMask >> 32 != word32(p + 24) ||
        s.WarningMask >> 32 != word32(p + 32))
        fail();
    const CBitMask64 errors(static_cast<DWORD>(s.ErrorMask), static_cast<DWORD>(s.ErrorMask >> 32));
    const CBitMask64 warnings(static_cast<DWORD>(s.WarningMask), static_cast<DWORD>(s.WarningMask >> 32));
    InfoItemList list;
    AddPemraStatusLines(s, errors, warnings, L"user", L"adv", list);
    expectLines(list, 18);
    for (int code = 0; code < 64; ++code) {
        if (errors.IsSet(code)) (void)ErrorText(code), (void)ErrorSeverity(code);
        if (warnings.IsSet(code)) (void)WarningText(code);
    }
    (void)StateText(s.State);
    (void)IsReadyState(s.State), (void)IsIdleState(s.State), (void)IsCollectingFlag(s.ValveFlags);
    const BYTE* t = p + PEMRA_STATUS_SIZE;
    (void)FormatPemraTubePosition(s, int16(t), int16(t + 2), int16(t + 4));
}

// A rack type as the collector's GetRacks reply gives it, and the tubes over
// both positions.
void checkRacks(const BYTE* p, int n) {
    if (n < 4) return;
    const int rackA = CPemraProtocol::RackFromWire(p[0]), rackB = CPemraProtocol::RackFromWire(p[1]);
    if (CPemraProtocol::RackToWire(rackA) != p[0]) fail();
    const int total = TotalTubes(rackA, rackB);
    if (total != TubeCount(rackA) + TubeCount(rackB) || total < 0) fail();
    const double smallest = MinTubeVolume(rackA, rackB);
    if (!(smallest >= 0.0) || std::isinf(smallest)) fail();
    (void)TubeName(rackA, rackB, int16(p + 2));
    (void)RackTypeText(rackA), (void)TubeVolume(rackB);
    InfoItemList list;
    AddPemraRackParameterLines(rackA, rackB, list);
    expectLines(list, 5);
}

void checkRackDefinition(const BYTE* p, int n) {
    const auto definition = CPemraProtocol::DecodeRackDefinition(p, n);
    const bool listKind = n > 2 && p[2] == 1;
    const bool expected = n >= PEMRA_RACK_HEADER_SIZE && n >= (listKind ? PEMRA_RACK_LIST_MIN_SIZE : PEMRA_RACK_GRID_SIZE);
    if (definition.has_value() != expected) fail();
    if (!definition) return;
    const RackRecord& r = definition->Record;
    if (r.Tubes < 0 || (listKind && r.Tubes > PEMRA_MAX_RACK_POSITIONS)) fail();
    if (!listKind && r.Tubes != static_cast<int>(r.Columns * r.Rows)) fail();
    for (double v : {r.Volume, r.Height})
        if (!(v >= 0.0 && v <= 6553.5)) fail();
    if (r.Name.GetLength() > 12) fail();
    (void)r.GetText();
    InfoItemList list;
    AddPemraRackTypeLines({r}, {r, r}, list);
    expectLines(list, 2 + 3);
}

void checkDiagnostics(const BYTE* p, int n) {
    if (n < PEMRA_DIAGNOSTICS_SIZE + 8) return;
    PEMRA_DIAGNOSTICS d = DecodePemraDiagnostics(p);
    const float coefficients[2] = {PemraFloatAt(p + PEMRA_DIAGNOSTICS_SIZE), PemraFloatAt(p + PEMRA_DIAGNOSTICS_SIZE + 4)};
    ApplyPemraStepsPerMm(d, coefficients);
    for (int axis = 0; axis < 2; ++axis) {
        const bool usable = std::isfinite(coefficients[axis]) && coefficients[axis] > 0.0f;
        if (d.TravelKnown[axis] != usable) fail();
        if (usable ? !std::isfinite(d.Travel[axis]) || d.Travel[axis] < 0.0 : d.Travel[axis] != 0.0) fail();
    }
    InfoItemList list;
    AddPemraDiagnosticsLines(&d, list);
    expectLines(list, 13);
}

// The calibration chain's replies (positions, then millimetre values) and
// the motion chain's (speeds and accelerations), as each chain decodes them.
void checkCalibrationAndMotion(const BYTE* p, int n) {
    if (n < 48) return;
    PEMRA_CALIBRATION c;
    for (int axis = 0; axis < 2; ++axis) {
        c.MinPos[axis] = static_cast<LONG>(word32(p + 4 * axis));
        c.MaxPos[axis] = static_cast<LONG>(word32(p + 8 + 4 * axis));
        c.RefPos[axis] = PemraFloatAt(p + 16 + 4 * axis);
        c.HomePos[axis] = PemraFloatAt(p + 24 + 4 * axis);
        c.StepsPerMm[axis] = PemraFloatAt(p + 32 + 4 * axis);
    }
    c.RackGapX = PemraFloatAt(p + 40);
    PEMRA_MOTION m;
    for (int axis = 0; axis < 2; ++axis) {
        m.MinSpeed[axis] = PemraFloatAt(p + 4 * axis);
        m.MaxSpeed[axis] = PemraFloatAt(p + 8 + 4 * axis);
        m.Acceleration[axis] = PemraFloatAt(p + 16 + 4 * axis);
        m.Deceleration[axis] = PemraFloatAt(p + 24 + 4 * axis);
    }
    InfoItemList list;
    AddPemraCalibrationLines(&c, list);
    expectLines(list, 6);
    AddPemraMotionLines(&m, list);
    expectLines(list, 10);
    AddPemraCalibrationLines(nullptr, list);
    AddPemraMotionLines(nullptr, list);
    expectLines(list, 20);
    for (std::size_t i = 10; i < list.size(); ++i)
        if (list[i].GetValue() != kPemraInfoUnknown) fail();
}

void checkEthernet(const BYTE* p, int n) {
    InfoItemList list;
    const bool added = AddPemraEthernetLines(p, n, list);
    if (added != (n >= PEMRA_ETHERNET_SIZE)) fail();
    expectLines(list, added ? 7 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    if (size == 0 || size > 4096) return 0;
    const std::vector<BYTE> reply(data + 1, data + size);
    const BYTE* p = reply.data();
    const int n = static_cast<int>(reply.size());
    switch (data[0] % 6) {
    case 0: checkStatus(p, n); break;
    case 1: checkRacks(p, n); break;
    case 2: checkRackDefinition(p, n); break;
    case 3: checkDiagnostics(p, n); break;
    case 4: checkCalibrationAndMotion(p, n); break;
    default: checkEthernet(p, n); break;
    }
    return 0;
}
