// CUbraDevice: the Ubra pump as the station and the runtime see it - one
// indivisible instrument with one pump subdevice (CUbra_LC) per user record
// (one by default), reached over one serial line.
//
// Made by the module factory when the station adds the device, owned by the
// runtime. It embeds the device protocol and keeps the demo pump: the
// simulated state code and flow that demo mode applies and polls (atomics:
// the gradient runner writes them, the polling thread reads them). The
// configurations are guarded by the device lock.
#pragma once

#include <atomic>

#include "Device.h"
#include "UbraProtocol.h"

class CUbraROConfig;
class CUbraRWConfig;

class CUbraDevice : public CIndivisibleDevice {
public:
    // The runtime's poll period of the device (ms).
    static constexpr long kCycleMs = 200;

    CUbraDevice();
    ~CUbraDevice() override;

    // The runtime's initialisation, then the demo pump idle at no flow.
    void Init(long devNo) override;
    long IsIndivisible() override { return TRUE; }
    // One pump per user record, each bound to its records of both
    // configurations; the pipes last.
    void CreateSubDevices() override;
    // Names the pump after its user record.
    void BindSubDevices() override;
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CUbraProtocol* GetUbraProtocol() { return &m_Protocol; }
    // The station's texts of the pump: title (2), names (5-7, 10-12), serial
    // number (14, 15; read afresh while the device runs), the channel line
    // (118); 319-322 keep the station's text. Others are the runtime's.
    bool GetDeviceText(CSubDevice* sub, long value, CString& text) override;
    // The station's vendor text, else "Ubra".
    bool GetDeviceName(CString& text) override;
    // The pump's one digital input.
    bool GetInputMask(BYTE* mask) override;
    // Only input 0 exists; other indexes are dropped.
    void OnInputChanged(int index, bool state) override;

    CUbraRWConfig* GetRWConfig() const;
    CUbraROConfig* GetROConfig() const;
    // The user configuration's KeepLCRunningOnInstrumentClose, under the
    // device lock; false without a configuration.
    bool KeepsRunningOnClose();

    long GetSimulatedState() const { return m_nSimState.load(); }
    void SetSimulatedState(long code) { m_nSimState.store(code); }
    double GetSimulatedFlow() const { return m_dSimFlow.load(); }
    void SetSimulatedFlow(double flow) { m_dSimFlow.store(flow); }

protected:
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;

private:
    CString SerialNumber();

    CUbraProtocol m_Protocol{this};
    std::atomic<long> m_nSimState{0};
    std::atomic<double> m_dSimFlow{0.0};
};
