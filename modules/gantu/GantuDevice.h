// CGantuDevice: the Gantu pump as the station and the runtime see it - one
// indivisible instrument with one pump channel (CGantu_LC, A to D) per user
// channel record, reached over one pipe: TCP when the user configuration's
// interface is LAN, else the serial line.
//
// Made by the module factory when the station adds the device, owned by the
// runtime. It embeds the device protocol and keeps the images of the digital
// lines (the inputs active high, the output; the status poll keeps them,
// demo mode simulates them) and the first-poll flag (atomics: the polling
// thread writes them, the station's thread reads them). The
// configurations are guarded by the device lock.
#pragma once

#include <atomic>
#include <mutex>

#include "Device.h"
#include "GantuProtocol.h"
#include "SubDevice.h"

class CGantuROConfig;
class CGantuRWConfig;

class CGantuDevice : public CIndivisibleDevice {
public:
    CGantuDevice();
    ~CGantuDevice() override;

    // The runtime's initialisation, then a first poll to come with the
    // inputs inactive and the output off.
    void Init(long devNo) override;
    long IsIndivisible() override { return TRUE; }
    // One channel per user record, the read-only records brought to the
    // same count first; each channel named from its user record, the
    // digital lines bound to the channels' kind.
    void CreateSubDevices() override;
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CGantuProtocol* GetGantuProtocol() { return &m_Protocol; }
    // Three inputs and one output.
    bool GetInputMask(BYTE* mask) override;
    bool GetOutputMask(BYTE* mask) override;
    // The station's default lines: input 2, no output (-2).
    long GetDefaultInput() override { return 2; }
    long GetDefaultOutput() override { return -2; }
    // The one output (index 0) goes to the pump (0x1A7), or to the
    // simulated line in demo mode; reading it answers the output as the
    // pump last reported or took it, also before the station ever set it.
    bool SetOutput(long index, BYTE value) override;
    bool GetOutputValue(long index, BYTE* value) override;
    // An input (0 to 2) as the pump last reported it, active as 1: also one
    // that was active when the pump connected.
    bool GetInputValue(long index, BYTE* value) override;
    // Channel title (2): the pump's name, with " (SN <serial>)" once the
    // pump told its serial number; the runtime's for the others.
    bool GetInfoText(CSubDevice* sub, int kind, CString& text) override;

    CGantuRWConfig* GetRWConfig() const;
    CGantuROConfig* GetROConfig() const;

    // The user configuration's KeepLCRunningOnInstrumentClose, under the
    // device lock; false without a configuration.
    bool KeepsRunningOnClose();

    bool IsFirstPoll() const { return m_bFirstPoll.load(); }
    void SetFirstPoll(bool on) { m_bFirstPoll.store(on); }
    BYTE GetSimulatedInputs() const { return m_bySimInputs.load(); }
    void SetSimulatedInputs(BYTE value) { m_bySimInputs.store(value); }
    BYTE GetSimulatedOutput() const { return m_bySimOutput.load(); }
    void SetSimulatedOutput(BYTE value) { m_bySimOutput.store(value); }

    // ---- a reconnected pump ------------------------------------------------------------
    // The pump's device time (the seconds counter of its diagnostics) as a
    // connection's identification read it, at `nowMs` on the host's clock.
    // Each connection begins its read with BeginDeviceTimeRead: the reading
    // of the connection before becomes the reference, and a read that fails
    // leaves this connection's unknown.
    void BeginDeviceTimeRead();
    void NoteDeviceTime(DWORD seconds, double nowMs);
    // Whether the pump restarted between the reference and this
    // connection's reading (CSubDevice::JudgeInstrumentSeconds).
    long JudgeDeviceTime() const;
    // The master channel's verdict on this connection, which the other
    // channels take (they send nothing of their own); unknown until the
    // master judged, and again from the next connection's read.
    void SetRestartVerdict(long verdict) { m_nRestartVerdict.store(verdict); }
    long GetRestartVerdict() const { return m_nRestartVerdict.load(); }

protected:
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;
    // Each channel takes the name of its user record.
    void BindSubDevices() override;

private:
    CGantuProtocol m_Protocol{this};
    std::atomic<bool> m_bFirstPoll{true};
    std::atomic<BYTE> m_bySimInputs{0};
    std::atomic<BYTE> m_bySimOutput{0};

    mutable std::mutex m_DeviceTimeLock;
    CSubDevice::InstrumentSeconds m_ReferenceTime, m_LatestTime;
    std::atomic<long> m_nRestartVerdict{0};
};
