/*
 * Fills gaps in a stream of spectra with linearly interpolated ones before new data is added. Both
 * public methods take m_DataLock and then call the Locked variant, which expects the lock to be
 * held already.
 */
#include "FIFOPDADetectorBuffer.h"

#include <algorithm>
#include <vector>

CFIFOPDADetectorBuffer::CFIFOPDADetectorBuffer() : Base(1.0) {}
CFIFOPDADetectorBuffer::~CFIFOPDADetectorBuffer() = default;

bool CFIFOPDADetectorBuffer::AddData(int count, const double* values, bool newArray) {
    std::lock_guard g(m_DataLock);
    // The gap is closed first because the interpolation reads m_Current as it stands before the
    // new array is added.
    if (newArray) InsertInterpolatedLocked();
    return AddDataLocked(count, values, newArray);
}

bool CFIFOPDADetectorBuffer::InsertInterpolatedSpectra() {
    std::lock_guard g(m_DataLock);
    return InsertInterpolatedLocked();
}

bool CFIFOPDADetectorBuffer::InsertInterpolatedLocked() {
    int missed = m_nMissedSpectra.load();
    if (missed < 1) {
        m_nMissedSpectra = 0;
        return true;
    }
    // Without a valid last spectrum both ends of the gap are m_Current, so the step is zero and
    // plain copies are inserted.
    const SP_ARRAY_DATA<SPDA_DATA>& previous = m_bLastValid ? m_Last : m_Current;
    const int n = std::min(previous.m_nCount, m_Current.m_nCount);
    // The missed count is kept here, so a later call can still fill the gap.
    if (n < 1) return false;

    // The j-th spectrum of the gap is p + j (c - p) / (N + 1); the step uses
    // the whole gap even when fewer are inserted.
    const double parts = static_cast<double>(missed) + 1.0;
    const long long perSpectrum = static_cast<long long>(n) * static_cast<long long>(sizeof(SPDA_DATA));
    missed = static_cast<int>(std::min<long long>({missed, kMaxInserted, kMaxInsertedBytes / perSpectrum}));
    std::vector<double> step(static_cast<std::size_t>(n));
    std::vector<double> value(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double p = previous.GetAt(i);
        // With p = 10, c = 40 and two missed spectra there are three parts, the step is 10 and the
        // inserted values are 20 and 30.
        step[static_cast<std::size_t>(i)] = (m_Current.GetAt(i) - p) / parts;
        value[static_cast<std::size_t>(i)] = p;
    }
    for (int k = 0; k < missed; ++k) {
        // The step is added before anything can fail, so a spectrum that is skipped does not shift
        // the values of those after it.
        for (int i = 0; i < n; ++i) value[static_cast<std::size_t>(i)] += step[static_cast<std::size_t>(i)];
        auto* spectrum = new (std::nothrow) SP_ARRAY_DATA<SPDA_DATA>;
        if (!spectrum) continue;
        spectrum->Reset(true);
        if (!spectrum->Append(n, value.data())) {
            delete spectrum;
            continue;
        }
        m_Queue.push_back(spectrum);
        ++m_nInsertedSpectra;
    }
    m_nMissedSpectra = 0;
    return true;
}
