// CUlvo_DetectorProtocol's pure part: the data blocks and the method items
// as bytes, apart from the link (any thread).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "SyncFrame.h"
#include "Units.h"
#include "UlvoCommonDetectorMethod.h"
#include "Ulvo_DetectorProtocol.h"

namespace {

// Data reply: header fields, then the points.
constexpr int kDataHeader = 8;
// Bytes 2 and 3 of the reply must hold these two values, or DecodeDataBlock refuses the whole
// block before it reads a count or a point.
constexpr BYTE kDataFormat0 = 6, kDataFormat1 = 4;

// A method value as a whole number, truncated toward zero. The method check
// refuses what the instrument cannot take; this only keeps a value it never
// saw (NaN, 1e300) from an undefined conversion.
long Truncated(double value) {
    // This test has to come before the clamp: a NaN would pass through std::clamp unchanged.
    // Infinities also give 0 here, while a finite 1e300 ends at 2147483647.
    if (!std::isfinite(value)) return 0;
    return static_cast<long>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}
// Keeps the low eight bits only: 256 becomes 0 and -1 becomes 255.
BYTE ByteOf(long value) { return static_cast<BYTE>(value); }
// Keeps the low 16 bits of the truncated value, so 70000 goes out as 4464.
WORD WordOf(double value) { return static_cast<WORD>(Truncated(value)); }

// Copies the bit pattern instead of converting the number, so NaN and infinity reach ConvertPoints
// intact.
float FloatAt(const BYTE* p) {
    const DWORD bits = SyncDWordAt(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// ---- decoding ---------------------------------------------------------------------------------

bool CUlvo_DetectorProtocol::DecodeDataBlock(const BYTE* reply, int length, ULVO_DATA_BLOCK& block) {
    // The header must be complete before its fields at bytes 0 to 7 are read.
    if (!reply || length < kDataHeader) return false;
    if (reply[2] != kDataFormat0 || reply[3] != kDataFormat1) return false;
    // The cap keeps the loop below inside Raw. An announced count of 250 becomes 200, and the
    // reply then needs 8 + 4 * 200 = 808 bytes.
    const int count = std::min<int>(SyncWordAt(reply + 4), ULVO_DATA_POINTS);
    // A block cut short holds no trustworthy point at all.
    if (length < kDataHeader + 4 * count) return false;
    // The block is written only after every check has passed, so a refused reply leaves it as it
    // was.
    block.Sequence = SyncWordAt(reply);
    // A divisor of 0 is stored as 1.
    block.Divisor = std::max<WORD>(SyncWordAt(reply + 6), 1);
    block.Count = count;
    // Entries of Raw from Count on keep their earlier contents; read no further than Count.
    for (int i = 0; i < count; ++i) block.Raw[i] = FloatAt(reply + kDataHeader + 4 * i);
    return true;
}

// `values` needs room for block.Count entries. The status describes the last point alone: a NaN in
// the middle followed by a finite last point still answers ULVO_DATA_OK.
int CUlvo_DetectorProtocol::ConvertPoints(const ULVO_DATA_BLOCK& block, double* values) {
    // An empty block leaves `values` untouched, and returning here keeps the index Count - 1 below
    // from becoming -1.
    if (block.Count <= 0) return ULVO_DATA_OK;
    for (int i = 0; i < block.Count; ++i) {
        const float raw = block.Raw[i];
        double value;
        // A point the instrument could not measure is a gap, never the
        // previous value again: a flat repeat it never measured.
        if (std::isnan(raw))
            value = raw;
        else if (std::isinf(raw))
            value = raw > 0 ? ULVO_OVERFLOW_VALUE : -ULVO_OVERFLOW_VALUE;
        else
            value = KvoScaledFloat(raw, 1000.0);  // milli-units, the digits the instrument sent
        values[i] = value;
    }
    // Judged on the raw point, because in `values` an infinity has already become a finite 6000 or
    // -6000.
    const double last = block.Raw[block.Count - 1];
    if (std::isnan(last)) return ULVO_DATA_NAN;
    if (std::isinf(last)) return last < 0 ? ULVO_DATA_NEG_OVERFLOW : ULVO_DATA_POS_OVERFLOW;
    return ULVO_DATA_OK;
}

// EncodeItem clears this many bytes, so the length must cover the highest byte either switch
// touches for the item. An unknown code gives 0.
int CUlvo_DetectorProtocol::ItemLength(WORD readCode) {
    switch (readCode) {
        case ULVO_CMD_ITEM_DETECTOR: return 10;
        case ULVO_CMD_ITEM_LAMPS:
        case ULVO_CMD_ITEM_FANS:
        case ULVO_CMD_ITEM_INOUT: return 8;
        case ULVO_CMD_ITEM_DISPLAY:
        case ULVO_CMD_ITEM_ANALOG: return 4;
        default: return 0;
    }
}

void CUlvo_DetectorProtocol::EncodeItem(WORD readCode, const CUlvoCommonDetectorMethod& c, LONG firmware,
                                        bool leakSensor, BYTE* p) {
    // Bytes the switch does not set, such as byte 5 of the detector item, thus go out as 0 rather
    // than as leftovers of the buffer.
    std::memset(p, 0, static_cast<size_t>(ItemLength(readCode)));
    switch (readCode) {
        case ULVO_CMD_ITEM_DETECTOR:
            // Sent in thousandths: 0.5 becomes 500, which DecodeItem divides back to 0.5.
            SyncPutWord(p, WordOf(c.m_dTimeConst * 1000.0));
            // The fraction is lost: a rate of 2.5 is sent as 2.
            p[2] = ByteOf(Truncated(c.m_dRate));
            p[3] = ByteOf(c.m_nNegativeRange);
            // Below firmware 110 the byte stays 0 even when the method sets the option.
            p[4] = firmware >= kWlChgAutozeroFirmware && c.m_bWlChgAutozero ? 1 : 0;
            // Thresholds travel as signed 16-bit numbers: -5 is sent as 0xFFFB.
            SyncPutWord(p + 6, static_cast<WORD>(static_cast<SHORT>(c.m_nThresholdA)));
            SyncPutWord(p + 8, static_cast<WORD>(static_cast<SHORT>(c.m_nThresholdB)));
            break;
        case ULVO_CMD_ITEM_LAMPS:
            SyncPutWord(p, static_cast<WORD>(c.m_nLampsPreheatTime));
            // Shifted by one so that -1 fits an unsigned byte as 0; DecodeItem subtracts it again.
            p[2] = ByteOf(c.m_nLampUse + 1);
            p[3] = ByteOf(c.m_nLampsTurnMode);
            p[4] = ByteOf(c.m_nOptFilterUse);
            break;
        case ULVO_CMD_ITEM_DISPLAY:
            p[0] = ByteOf(c.m_nBrightness + 1);
            p[1] = ByteOf(c.m_nAbsUnits);
            p[2] = ByteOf(c.m_nAbsPrecision);
            break;
        case ULVO_CMD_ITEM_FANS:
            SyncPutWord(p, WordOf(c.m_dFanVoltage * 1000.0));
            SyncPutWord(p + 2, static_cast<WORD>(c.m_nFanSpeed));
            // Sent in tenths: 35.5 becomes 355.
            SyncPutWord(p + 4, WordOf(c.m_dIlluminatorTemper * 10.0));
            p[6] = ByteOf(c.m_nFanMode);
            break;
        case ULVO_CMD_ITEM_ANALOG:
            p[0] = ByteOf(c.m_nARange);
            p[1] = ByteOf(c.m_nARatio);
            SyncPutWord(p + 2, static_cast<WORD>(c.m_nAOffset));
            break;
        case ULVO_CMD_ITEM_INOUT:
            p[0] = ByteOf(c.m_nBeepMask);
            // Without a sensor the instrument has no leakage to watch.
            p[1] = leakSensor ? ByteOf(c.m_nLeakMode) : 0;
            p[2] = ByteOf(c.m_nKeyLock);
            p[4] = ByteOf(c.m_nAInCfg);
            p[5] = ByteOf(c.m_nDIn1Cfg);
            p[6] = ByteOf(c.m_nDIn2Cfg);
            p[7] = ByteOf(c.m_nDOutCfg);
            break;
        default:
            break;
    }
}

// Mirrors EncodeItem and must change together with it. `p` must hold ItemLength bytes; values are
// taken without a range check, and an unknown code leaves the method unchanged.
void CUlvo_DetectorProtocol::DecodeItem(WORD readCode, const BYTE* p, LONG firmware, CUlvoCommonDetectorMethod& c) {
    switch (readCode) {
        case ULVO_CMD_ITEM_DETECTOR:
            c.m_dTimeConst = SyncWordAt(p) / 1000.0;
            c.m_dRate = p[2];
            c.m_nNegativeRange = p[3];
            // For older firmware the byte is ignored and the option is cleared, whatever the
            // method held before.
            c.m_bWlChgAutozero = firmware >= kWlChgAutozeroFirmware && p[4] != 0;
            // The cast restores the sign: without it 0xFFFB would read as 65531 instead of -5.
            c.m_nThresholdA = static_cast<SHORT>(SyncWordAt(p + 6));
            c.m_nThresholdB = static_cast<SHORT>(SyncWordAt(p + 8));
            break;
        case ULVO_CMD_ITEM_LAMPS:
            c.m_nLampsPreheatTime = SyncWordAt(p);
            c.m_nLampUse = static_cast<long>(p[2]) - 1;
            c.m_nLampsTurnMode = p[3];
            c.m_nOptFilterUse = p[4];
            break;
        case ULVO_CMD_ITEM_DISPLAY:
            c.m_nBrightness = static_cast<long>(p[0]) - 1;
            c.m_nAbsUnits = p[1];
            c.m_nAbsPrecision = p[2];
            break;
        case ULVO_CMD_ITEM_FANS:
            c.m_dFanVoltage = SyncWordAt(p) / 1000.0;
            c.m_nFanSpeed = SyncWordAt(p + 2);
            c.m_dIlluminatorTemper = SyncWordAt(p + 4) / 10.0;
            c.m_nFanMode = p[6];
            break;
        case ULVO_CMD_ITEM_ANALOG:
            c.m_nARange = p[0];
            c.m_nARatio = p[1];
            c.m_nAOffset = SyncWordAt(p + 2);
            break;
        case ULVO_CMD_ITEM_INOUT:
            c.m_nBeepMask = p[0];
            c.m_nLeakMode = p[1];
            c.m_nKeyLock = p[2];
            // Byte 3 is skipped here, as in EncodeItem, where it stays 0.
            c.m_nAInCfg = p[4];
            c.m_nDIn1Cfg = p[5];
            c.m_nDIn2Cfg = p[6];
            c.m_nDOutCfg = p[7];
            break;
        default:
            break;
    }
}
