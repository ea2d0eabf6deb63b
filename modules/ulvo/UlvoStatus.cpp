/*
 * Unpacks the instrument's status reply, a record of big-endian fields at fixed positions, into a
 * status structure. One length check up front covers the fields up to the device time; the two
 * energies behind it are checked on their own, because shorter replies end before them.
 */
#include "UlvoStatus.h"

#include <cmath>
#include <cstring>

namespace {
// Positions in the reply.
enum : int {
    kState = 0,
    kPrevState = 1,
    kD2Lamp = 2,
    kWLamp = 3,
    kD2Time = 4,
    kWTime = 8,
    kValue12 = 12,
    kValue14 = 14,
    kWavelength = 16,
    kTimeConst = 18,
    kRate = 20,
    kAnalogIn = 24,
    kDigIn = 26,
    kDigOut = 27,
    kErrors = 28,
    kWarnings = 36,
    kDeviceTime = 48,
    kReference = 52,
    kSample = 56,
};

// Readers of the big-endian fields; every position passed lies below the
// length the caller checked.
WORD wordAt(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
DWORD dwordAt(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]); }
// In a big-endian field of eight bytes the low half is bytes 4 to 7, so that word is passed first.
CBitMask64 maskAt(const BYTE* p) { return CBitMask64(dwordAt(p + 4), dwordAt(p)); }

// An energy, when the reply has the full length and it is a number.
void readEnergy(const BYTE* reply, int length, int offset, double& value, bool& valid) {
    value = 0.0;
    valid = false;
    // The full length is asked for either energy: a reply of 56 bytes would hold the reference
    // whole, yet both stay not valid.
    if (length < ULVO_STATUS_BYTES) return;
    const DWORD bits = dwordAt(reply + offset);
    float single;
    std::memcpy(&single, &bits, sizeof single);
    if (std::isnan(single)) return;
    value = single;
    valid = true;
}
}  // namespace

bool DecodeUlvoStatus(const BYTE* reply, int length, CUlvoStatus& status) {
    // The minimum of 52 is the end of the device time, four bytes from position 48, the last field
    // read without a check of its own.
    if (!reply || length < ULVO_STATUS_MIN_BYTES) return false;
    CUlvoStatus s;
    s.m_nState = reply[kState];
    s.m_nPrevState = reply[kPrevState];
    s.m_nD2Lamp = reply[kD2Lamp];
    s.m_nWLamp = reply[kWLamp];
    s.m_nD2Time = static_cast<int>(dwordAt(reply + kD2Time));
    s.m_nWTime = static_cast<int>(dwordAt(reply + kWTime));
    // Sent in hundredths: a raw 1234 becomes 12.34.
    s.m_dValue12 = wordAt(reply + kValue12) / 100.0;
    s.m_dValue14 = wordAt(reply + kValue14) / 100.0;
    s.m_dWavelength = wordAt(reply + kWavelength);
    s.m_nTimeConst = wordAt(reply + kTimeConst);
    s.m_nRate = reply[kRate];
    s.m_dAnalogIn = wordAt(reply + kAnalogIn);
    s.m_nDigIn = reply[kDigIn];
    s.m_nDigOut = reply[kDigOut];
    s.m_Errors = maskAt(reply + kErrors);
    s.m_Warnings = maskAt(reply + kWarnings);
    s.m_nDeviceTime = static_cast<int>(dwordAt(reply + kDeviceTime));
    readEnergy(reply, length, kReference, s.m_dReference, s.m_bReferenceValid);
    readEnergy(reply, length, kSample, s.m_dSample, s.m_bSampleValid);
    status = s;
    return true;
}
