/*
 * Asks the collector for its calibration, motion and diagnostic values and turns the big-endian
 * replies into host-order records. The three readers send their commands one after another into a
 * local record and assign it to the caller's only at the end, so a chain that returns false leaves
 * the caller's record as it was. Diagnostics take two steps: decoding gives travel in motor steps,
 * then the steps-per-mm coefficients turn it into millimetres.
 */
#include "PemraProtocolInfo.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "PemraFormat.h"
#include "PemraProtocol.h"

namespace {

// Wire codes of the information commands, in the order each chain asks them.
enum : WORD {
    kCmdReference = 0x0201,
    kCmdMinSpeed = 0x0250,
    kCmdMaxSpeed = 0x0252,
    kCmdAcceleration = 0x0254,
    kCmdDeceleration = 0x0256,
    kCmdMinPosition = 0x0258,
    kCmdMaxPosition = 0x025A,
    kCmdHome = 0x025C,
    kCmdRackGap = 0x025E,
    kCmdStepsPerMm = 0x0260,
    kCmdDiagnostics = 0x02E0,
};

// The high half comes first on the wire: bytes 00 00 00 01 00 00 00 02 give 4294967298. It is
// widened before the shift because shifting a 32-bit value by 32 is undefined.
ULONGLONG QWordAt(const BYTE* p) { return ULONGLONG(SyncDWordAt(p)) << 32 | SyncDWordAt(p + 4); }

void FloatPair(const BYTE* p, float (&out)[2]) {
    out[0] = PemraFloatAt(p);
    out[1] = PemraFloatAt(p + 4);
}

}  // namespace

// Reuses the bit pattern instead of converting the number: 0x43D20000 becomes 420.0. A NaN or an
// infinity passes through, so callers that divide by the result must check it.
float PemraFloatAt(const BYTE* p) { return std::bit_cast<float>(static_cast<std::uint32_t>(SyncDWordAt(p))); }

PEMRA_DIAGNOSTICS DecodePemraDiagnostics(const BYTE* r) {
    PEMRA_DIAGNOSTICS d;
    d.SupplyMv = SyncWordAt(r);
    d.TemperatureC = r[2];
    // The four leak words lie at offsets 8, 10, 12 and 14. The last byte this decoder reads is 51,
    // within the 56 of a record.
    for (int i = 0; i < 4; ++i) d.LeakMv[i] = SyncWordAt(r + 8 + 2 * i);
    d.ValvesMv = SyncWordAt(r + 20);
    d.ValvesMa = SyncWordAt(r + 22);
    d.Opto = r[24];
    d.Travel[0] = static_cast<double>(QWordAt(r + 28));
    d.Travel[1] = static_cast<double>(QWordAt(r + 36));
    d.ValveSwitches = SyncDWordAt(r + 44);
    d.RunTimeS = SyncDWordAt(r + 48);
    return d;
}

void ApplyPemraStepsPerMm(PEMRA_DIAGNOSTICS& d, const float stepsPerMm[2]) {
    for (int axis = 0; axis < 2; ++axis) {
        const double coefficient = stepsPerMm[axis];
        // The finite test also rejects NaN and infinity. With 420 steps per mm, 84210 steps are
        // 200.5 mm and are cut to 200; a coefficient of 0 gives travel 0 marked unknown. Travel is
        // overwritten in place, so a second call would divide millimetres again.
        d.TravelKnown[axis] = std::isfinite(coefficient) && coefficient > 0.0;
        d.Travel[axis] = d.TravelKnown[axis] ? std::trunc(d.Travel[axis] / coefficient) : 0.0;
    }
}

bool CPemraProtocol::ReadCalibration(PEMRA_CALIBRATION& calibration) {
    BYTE b[8] = {};
    PEMRA_CALIBRATION c;
    if (!Exchange(kCmdMinPosition, nullptr, 0, b, 8)) return false;
    // Positions are signed: 0xFFFFFF9C is -100 steps.
    c.MinPos[0] = static_cast<LONG>(SyncDWordAt(b)), c.MinPos[1] = static_cast<LONG>(SyncDWordAt(b + 4));
    if (!Exchange(kCmdMaxPosition, nullptr, 0, b, 8)) return false;
    c.MaxPos[0] = static_cast<LONG>(SyncDWordAt(b)), c.MaxPos[1] = static_cast<LONG>(SyncDWordAt(b + 4));
    if (!Exchange(kCmdReference, nullptr, 0, b, 8)) return false;
    FloatPair(b, c.RefPos);
    if (!Exchange(kCmdHome, nullptr, 0, b, 8)) return false;
    FloatPair(b, c.HomePos);
    if (!Exchange(kCmdRackGap, nullptr, 0, b, 4)) return false;
    c.RackGapX = PemraFloatAt(b);
    if (!Exchange(kCmdStepsPerMm, nullptr, 0, b, 8)) return false;
    FloatPair(b, c.StepsPerMm);
    calibration = c;
    return true;
}

bool CPemraProtocol::ReadMotion(PEMRA_MOTION& motion) {
    BYTE b[8] = {};
    PEMRA_MOTION m;
    if (!Exchange(kCmdMinSpeed, nullptr, 0, b, 8)) return false;
    FloatPair(b, m.MinSpeed);
    if (!Exchange(kCmdMaxSpeed, nullptr, 0, b, 8)) return false;
    FloatPair(b, m.MaxSpeed);
    if (!Exchange(kCmdAcceleration, nullptr, 0, b, 8)) return false;
    FloatPair(b, m.Acceleration);
    if (!Exchange(kCmdDeceleration, nullptr, 0, b, 8)) return false;
    FloatPair(b, m.Deceleration);
    motion = m;
    return true;
}

bool CPemraProtocol::ReadDiagnostics(PEMRA_DIAGNOSTICS& diagnostics) {
    // A longer record from a later firmware is cut to the fields known here.
    BYTE record[PEMRA_DIAGNOSTICS_SIZE] = {};
    if (!ExchangeAll(kCmdDiagnostics, nullptr, 0, record, sizeof record, sizeof record)) return false;
    PEMRA_DIAGNOSTICS d = DecodePemraDiagnostics(record);
    BYTE b[8] = {};
    // The defaults stay only if the exchange fails, which does not fail the whole read. A
    // coefficient that was answered as 0 is kept and makes that axis unknown.
    float coefficients[2] = {PEMRA_DEFAULT_STEPS_PER_MM, PEMRA_DEFAULT_STEPS_PER_MM};
    if (Exchange(kCmdStepsPerMm, nullptr, 0, b, 8)) FloatPair(b, coefficients);
    ApplyPemraStepsPerMm(d, coefficients);
    diagnostics = d;
    return true;
}
