// The Gantu pump's replies as the module decodes them: the status record,
// the identification, the limits block, the pump settings of both firmware
// generations, the gradient configuration and calibration, and the board
// record of the information report.
//
// Input: a first byte choosing the decoder (its value modulo 8) and, for the
// status and the pump settings, the firmware generation (bit 3: firmware
// 5.00, else 1.47), then the reply's payload.
//
// Each decoder reads nothing past the payload (the copy has exactly its
// length), accepts exactly the payloads long enough for its record and, when
// it accepts, gives back what the bytes say: the masks' words, the flags and
// inputs as sent, the program state only from firmware 3.67, the shares
// within what a 16-bit field can carry, an identification only with the
// "GANT" prefix, a channel count of a real mask, the optional calibration
// values only where the payload has them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GantuWire.h"
#include "keytree_input.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

DWORD Word32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]); }

void checkStatus(const BYTE* p, int n, LONG firmware) {
    PumpStatus s;
    const bool ok = GantuDecodeStatus(p, n, firmware, s);
    if (ok != (n >= GANTU_STATUS_SIZE)) fail();
    if (!ok) return;
    if (s.Errors.GetWord(0) != Word32(p) || s.Errors.GetWord(1) != Word32(p + 4)) fail();
    if (s.Warnings.GetWord(0) != Word32(p + 8) || s.Warnings.GetWord(1) != Word32(p + 12)) fail();
    if (s.Flags != p[32] || s.DigitalInputs != p[33] || s.DigitalOutput != p[34]) fail();
    if (s.ProgramState != (firmware >= GANTU_FW_PROGRAM_STATE ? p[35] : 0)) fail();
    for (double share : s.Shares)
        if (!(share >= 0.0 && share <= 6553.5)) fail();
    if (!(std::fabs(s.Pressure) <= 327.68) || !(s.TotalFlow >= 0.0)) fail();
}

void checkIdentity(const BYTE* p, int n) {
    const auto id = GantuDecodeIdentity(p, n);
    const bool expected = n >= GANTU_IDENT_SIZE && std::memcmp(p, "GANT", 4) == 0;
    if (id.has_value() != expected) fail();
    if (id && (id->DevName.Left(4) != L"GANT" || id->Serial.GetLength() > 16 || id->Model.GetLength() > 4)) fail();
}

void checkLimits(const BYTE* p, int n) {
    PumpLimits limits;
    limits.MaxValves = 77;
    const bool ok = GantuDecodeLimits(p, n, limits);
    if (ok != (n >= GANTU_LIMITS_SIZE) || limits.MaxValves != 77) fail();
}

void checkPumpSettings(const BYTE* p, int n, LONG firmware) {
    GantuPumpSettings s;
    const bool ok = GantuDecodePumpSettings(p, n, firmware, s);
    if (ok != (n >= GantuPumpSettingsSize(firmware))) fail();
    if (ok && firmware < GANTU_FW_LONG_PUMP_SETTINGS && (s.SolventLimit != 0.0 || s.AutoValveClosing)) fail();
}

void checkGradientConfig(const BYTE* p, int n) {
    int count = -1, cycles = -1;
    const bool ok = GantuDecodeGradientConfig(p, n, count, cycles);
    if (ok != (n >= GANTU_GRADIENT_CONFIG_SIZE)) fail();
    if (ok && (count < 1 || count > 8 || cycles < 0 || cycles > 3)) fail();
}

void checkGradientCalibration(const BYTE* p, int n) {
    double a5 = 0, a95 = 0, e1 = -1, e2 = -1;
    const bool ok = GantuDecodeGradientCalibration(p, n, a5, a95, e1, e2);
    if (ok != (n >= GANTU_GRADIENT_CALIBRATION_MIN)) fail();
    if (!ok) return;
    if (std::fabs(a5) > 180.0 || std::fabs(a95) > 180.0) fail();
    if ((n < 6 && e1 != 0.0) || (n < 8 && e2 != 0.0)) fail();
}

void checkBoardRecord(const BYTE* p, int n) {
    BYTE record[GANTU_BOARD_RECORD_SIZE] = {};
    const bool ok = GantuDecodeBoardRecord(p, n, record);
    if (ok != (n >= GANTU_BOARD_RECORD_SIZE)) fail();
    if (ok && std::memcmp(record, p, 44) != 0) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    if (size == 0 || size > 9000) return 0;
    const std::vector<BYTE> reply(data + 1, data + size);
    const BYTE* p = reply.data();
    const int n = static_cast<int>(reply.size());
    const LONG firmware = (data[0] & 0x08) ? 500 : 147;
    switch (data[0] % 8) {
        case 0:
            checkStatus(p, n, firmware);
            break;
        case 1:
            checkStatus(p, n, 366);
            break;
        case 2:
            checkIdentity(p, n);
            break;
        case 3:
            checkLimits(p, n);
            break;
        case 4:
            checkPumpSettings(p, n, firmware);
            break;
        case 5:
            checkGradientConfig(p, n);
            break;
        case 6:
            checkGradientCalibration(p, n);
            break;
        default:
            checkBoardRecord(p, n);
            break;
    }
    return 0;
}
