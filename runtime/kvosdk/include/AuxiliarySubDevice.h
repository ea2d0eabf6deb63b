// Auxiliary signal channels: samples (run time, value) that an instrument
// delivers besides detector data. The samples are appended on the receive
// or polling thread and taken by the station on its own thread, so they are
// kept behind a lock; the station is told of new samples through the
// signal-data event (NotifySignalData, alias FireAuxiliarySignal), fired on
// the appending thread after the lock is released.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "KindProtocol.h"
#include "SubDevice.h"

// The auxiliary view of a subdevice protocol (no operations of its own).
class KVO_API IAuxiliaryProtocol {
public:
    virtual ~IAuxiliaryProtocol() = default;
};

class KVO_API CAuxiliaryProtocol : public CKindProtocolBase, public IAuxiliaryProtocol {
public:
    explicit CAuxiliaryProtocol(CSubDevice* subDevice);
    ~CAuxiliaryProtocol() override;
};

class KVO_API CAuxiliarySubDevice : public CSubDevice {
public:
    // Samples kept at most; the oldest go first (a station that stopped
    // reading must not make the module grow without bound).
    static constexpr std::size_t kMaxSamples = 1u << 20;

    CAuxiliarySubDevice();
    ~CAuxiliarySubDevice() override;

    long GetKind() const override { return KIND_AUXILIARY; }

    // The station describes its signals anew: no signal is open.
    bool PrepareSignals() override;
    long GetSignalCount() override;
    // The identifier the station gave the channel's signal (-1: none).
    long GetSignalID() const { return m_nSignalID.load(); }
    void SetSignalID(long id) { m_nSignalID.store(id); }

    // Appends a sample at the current run time; with an open signal the
    // station is told of one new sample.
    void AddSample(double value);
    void AddSample(double time, double value);
    // Takes up to *count samples (oldest first) of signal `id`; false for
    // another id or null arguments.
    bool GetSignalData(long id, long* count, double* time, double* value) override;
    int GetSampleCount() const;
    void ClearSignalData();

private:
    std::atomic<long> m_nSignalID{-1};
    mutable std::mutex m_SignalLock;
    std::deque<double> m_Times;
    std::deque<double> m_Values;
};
