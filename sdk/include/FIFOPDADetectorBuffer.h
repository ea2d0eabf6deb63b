// The data buffer of a spectral (PDA) subdevice: complete spectra in order,
// with a gap of missed spectra filled by spectra interpolated linearly
// between the last queued spectrum and the one being completed.
//
// Whoever feeds the buffer sets m_nMissedSpectra before the AddData call
// that starts the next spectrum; that call inserts the interpolated spectra
// ahead of the completed one.
#pragma once

#include <atomic>

#include "FIFOArrayBuffer.h"

class CFIFOPDADetectorBuffer : public CFIFOArrayBuffer<SP_ARRAY_DATA<SPDA_DATA>, SPDA_DATA> {
public:
    using Base = CFIFOArrayBuffer<SP_ARRAY_DATA<SPDA_DATA>, SPDA_DATA>;
    // A gap is filled with at most this many spectra and at most this many
    // bytes of them: a miscounted gap (a frame counter that jumped) must not
    // exhaust the memory or the reader's patience.
    static constexpr int kMaxInserted = 1000;
    static constexpr long long kMaxInsertedBytes = 64ll << 20;

    CFIFOPDADetectorBuffer();
    ~CFIFOPDADetectorBuffer() override;

    bool AddData(int count, const double* values, bool newArray) override;
    // Queues the interpolated spectra for m_nMissedSpectra; false (the gap
    // kept for the next call) when there is no spectrum to interpolate to.
    bool InsertInterpolatedSpectra();

    std::atomic<int> m_nMissedSpectra{0};
    std::atomic<int> m_nInsertedSpectra{0};

private:
    bool InsertInterpolatedLocked();
};
