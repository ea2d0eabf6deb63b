// CPemraDevice: the device object of the Pemra fraction collector, one per
// instrument the station configures. It owns the device protocol and keeps
// what the collector last reported - the status record with the remembered
// mode and the input-report flag, the active error and warning codes - and
// the first-poll flag and the simulated digital output of demo mode.
//
// Made by the module's factory; the runtime owns it. The poll (polling
// thread) writes the status block and the masks, the collection worker, the
// monitor panel and the information report read them, so they are kept
// behind the device's status lock and handed out as copies.
#pragma once

#include <atomic>
#include <mutex>

#include "BitMask64.h"
#include "Device.h"
#include "PemraProtocol.h"
#include "SubDevice.h"
#include "afxmt.h"

// The collector status block: the last status record, the mode found on
// entering remote control (given back on leaving it) and whether the next
// poll reports all inputs once.
struct PEMRA_STATUS_BLOCK {
    PEMRA_STATUS Status;
    int RememberedMode = 0;
    bool ReportInputs = false;
};

class CPemraDevice : public CIndivisibleDevice {
public:
    // The runtime's device property that the collector sets at start.
    static constexpr int kDeviceProperty = 100;

    CPemraDevice();
    ~CPemraDevice() override;

    // The runtime's initialisation, then an idle collector under remote
    // control, inputs to be reported, a first poll to come.
    void Init(long devNo) override;
    long IsIndivisible() override { return 3; }
    // The one collector subdevice, made by the module's factory.
    void CreateSubDevices() override;
    // The collector is named by its record of the user configuration, as
    // the station shows and asks every channel by its name.
    void BindSubDevices() override;
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    // Inputs 0, 1 and 2; one output.
    bool GetInputMask(BYTE* mask) override;
    bool GetOutputMask(BYTE* mask) override;

    PEMRA_STATUS_BLOCK GetStatusBlock() const;
    void SetStatusBlock(const PEMRA_STATUS_BLOCK& block);
    // Status record only; the mode and flag stay.
    void SetStatus(const PEMRA_STATUS& status);
    void SetRememberedMode(int mode);
    CBitMask64 GetErrorMask() const;
    CBitMask64 GetWarningMask() const;
    void SetMasks(const CBitMask64& errors, const CBitMask64& warnings);

    bool IsFirstPoll() const { return m_bFirstPoll.load(); }
    void SetFirstPoll(bool on) { m_bFirstPoll.store(on); }
    BYTE GetSimulatedOutput() const { return m_bySimOutput.load(); }
    void SetSimulatedOutput(BYTE value) { m_bySimOutput.store(value); }
    int GetDeviceProperty() const { return m_nDeviceProperty; }

    // Whether the collector subdevice is in a run: from the run start to
    // its end, and on while valve and tube commands of the run are due.
    bool IsRunInProgress() const;

    // ---- a reconnected collector --------------------------------------------------------
    // The device time of the status record (seconds) as a status read
    // brought it, at `nowMs` on the host's clock: the poll notes each one.
    void NoteDeviceTime(DWORD seconds, double nowMs);
    // Whether the collector restarted since the last reading noted
    // (CSubDevice::JudgeInstrumentSeconds, and a counter that ran ahead of
    // the host's clock), by this reading, which is noted in its place;
    // unknown without a reading before.
    long JudgeDeviceTime(DWORD seconds, double nowMs);

    // ---- when the collector was last heard ----------------------------------------------
    // Every exchange the collector answered notes the host's clock (ms):
    // the collection measures what it saw of a valve by it. -1 before any.
    void NoteAnswer(double nowMs) { m_dLastAnswerMs.store(nowMs); }
    double LastAnswerMs() const { return m_dLastAnswerMs.load(); }

private:
    CPemraProtocol m_Protocol{this};
    mutable CCriticalSection m_StatusLock;
    PEMRA_STATUS_BLOCK m_StatusBlock;
    CBitMask64 m_ErrorMask;
    CBitMask64 m_WarningMask;
    std::atomic<bool> m_bFirstPoll{true};
    std::atomic<BYTE> m_bySimOutput{0};
    int m_nDeviceProperty = 0;
    std::mutex m_DeviceTimeLock;
    CSubDevice::InstrumentSeconds m_LastDeviceTime;
    std::atomic<double> m_dLastAnswerMs{-1.0};
};
