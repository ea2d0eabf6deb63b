// CUlvoStatus: the Ulvo instrument's status record as the detector's poll
// reads it (command 0x0080) and the state object keeps it: state codes,
// lamps and their operating times, wavelength, time constant, rate, the
// analog and digital inputs and output, the active error and warning masks
// and the reference and sample energies. DecodeUlvoStatus turns the reply's
// bytes into it. Plain data and a pure function; the state object guards the
// copy it keeps, callers work on copies. Any thread.
#pragma once

#include "BitMask64.h"
#include "kvo/win/types.h"

enum : int {
    // The reply carries at least this much; the energies follow only in
    // replies of the full length.
    ULVO_STATUS_MIN_BYTES = 52,
    ULVO_STATUS_BYTES = 60,
};

struct CUlvoStatus {
    int m_nState = 2;      // instrument state code (UlvoTexts.h); 8 ready
    int m_nPrevState = 2;  // the state code before it
    CBitMask64 m_Errors;   // bit n: error n active
    CBitMask64 m_Warnings;
    int m_nD2Lamp = 0;  // lamp codes: 0 off, 1 on, 2 init, 3 deinit, 4 unstable, 5 unknown
    int m_nWLamp = 0;
    int m_nD2Time = 0;      // s
    int m_nWTime = 0;       // s
    int m_nDeviceTime = 0;  // s the instrument has run
    double m_dValue12 = 0.0;  // kept, not interpreted
    double m_dValue14 = 0.0;
    int m_nTimeConst = 0;  // ms
    int m_nRate = 0;       // Hz
    double m_dWavelength = 254.0;  // nm
    double m_dAnalogIn = 0.0;      // V
    BYTE m_nDigIn = 0;   // bits 0, 1: inputs 1, 2; a set bit means the input is 0
    BYTE m_nDigOut = 0;  // bit 0: the output
    bool m_bReferenceValid = false;
    bool m_bSampleValid = false;
    double m_dReference = 0.0;  // %
    double m_dSample = 0.0;     // %

    // Takes every field of `other` but the two lamp states: a state copied
    // for another view keeps the lamps it already shows.
    void AssignKeepingLamps(const CUlvoStatus& other) {
        const int d2Lamp = m_nD2Lamp, wLamp = m_nWLamp;
        *this = other;
        m_nD2Lamp = d2Lamp;
        m_nWLamp = wLamp;
    }
};

// Decodes the status reply's `length` bytes (big-endian fields). False, and
// `status` untouched, for a null reply or one shorter than
// ULVO_STATUS_MIN_BYTES. Bytes past ULVO_STATUS_BYTES are not read; an
// energy counts only in a reply of ULVO_STATUS_BYTES or more and when it is
// a number (else 0, not valid).
bool DecodeUlvoStatus(const BYTE* reply, int length, CUlvoStatus& status);
