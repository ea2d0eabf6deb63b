/*
 * Queues the time and value samples of one signal until the station fetches them. AddSample
 * appends under m_SignalLock and announces the new sample after releasing it; GetSignalData hands
 * out the oldest samples and removes them, so a sample is delivered once. The two queues change
 * together under the lock, which keeps equal indexes paired.
 */
#include "AuxiliarySubDevice.h"

#include <algorithm>

CAuxiliaryProtocol::CAuxiliaryProtocol(CSubDevice* subDevice) : CKindProtocolBase(subDevice) {}
CAuxiliaryProtocol::~CAuxiliaryProtocol() = default;

CAuxiliarySubDevice::CAuxiliarySubDevice() = default;
CAuxiliarySubDevice::~CAuxiliarySubDevice() = default;

bool CAuxiliarySubDevice::PrepareSignals() {
    // With -1 here samples are still queued, but neither announced nor handed out.
    m_nSignalID.store(-1);
    return true;
}

long CAuxiliarySubDevice::GetSignalCount() { return 1; }

void CAuxiliarySubDevice::AddSample(double value) { AddSample(GetRunTime(), value); }

void CAuxiliarySubDevice::AddSample(double time, double value) {
    {
        std::lock_guard g(m_SignalLock);
        if (m_Times.size() >= kMaxSamples) {
            m_Times.pop_front();
            m_Values.pop_front();
        }
        m_Times.push_back(time);
        m_Values.push_back(value);
    }
    // The station may read back inside its handler: no lock is held here.
    const long id = m_nSignalID.load();
    if (id >= 0) NotifySignalData(id, 1);
}

bool CAuxiliarySubDevice::GetSignalData(long id, long* count, double* time, double* value) {
    if (!count || !time || !value || id < 0 || id != m_nSignalID.load()) {
        if (count) *count = 0;
        return false;
    }
    std::lock_guard g(m_SignalLock);
    // On entry *count is the room in the caller's arrays: with five samples queued and *count 3,
    // three are copied and two stay; zero or less copies none and still succeeds.
    const std::size_t n = std::min<std::size_t>(*count > 0 ? static_cast<std::size_t>(*count) : 0, m_Times.size());
    std::copy_n(m_Times.begin(), n, time);
    std::copy_n(m_Values.begin(), n, value);
    m_Times.erase(m_Times.begin(), m_Times.begin() + static_cast<std::ptrdiff_t>(n));
    m_Values.erase(m_Values.begin(), m_Values.begin() + static_cast<std::ptrdiff_t>(n));
    *count = static_cast<long>(n);
    return true;
}

int CAuxiliarySubDevice::GetSampleCount() const {
    std::lock_guard g(m_SignalLock);
    return static_cast<int>(m_Times.size());
}

void CAuxiliarySubDevice::ClearSignalData() {
    std::lock_guard g(m_SignalLock);
    m_Times.clear();
    m_Values.clear();
}
