// CUlvoDevice: the Ulvo detector as the station and the runtime see it - one
// indivisible instrument with one absorbance channel (CUlvo_Detector) per
// detector record of its configurations.
//
// Made by the module factory when the station adds the device, owned by the
// runtime. It embeds the device protocol and keeps the digital-output state
// (CUlvoOutputState, atomic: the polling thread mirrors it from the status).
// The configurations are guarded by the device lock; the station's threads
// ask the texts, the connecting thread sets the identified flag.
#pragma once

#include <atomic>

#include "Device.h"
#include "UlvoOutputState.h"
#include "UlvoProtocol.h"

class CUlvoROConfig;
class CUlvoRWConfig;

class CUlvoDevice : public CIndivisibleDevice, public CUlvoOutputState {
public:
    CUlvoDevice();
    ~CUlvoDevice() override;

    // Runtime initialisation, cycle 100 ms; the first status poll takes the
    // instrument's output over.
    void Init(long devNo) override;
    // One detector per user record (cut to the read-only records), each
    // named from its user record and its digital lines bound.
    void CreateSubDevices() override;
    bool IsMonitor() override { return false; }
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CUlvoProtocol* GetUlvoProtocol() { return &m_Protocol; }
    // The runtime's identification; for the device's own configuration its
    // result becomes the identified flag.
    bool LoadROConfig(CROConfig* config) override;
    bool IsIdentified() const { return m_bIdentified.load(); }

    // Channel title (2), names (5-7, 10-12), serial (14, 15), description
    // (118), none for 10021 and 10037, the runtime's for the others.
    bool GetInfoText(CSubDevice* sub, int kind, CString& text) override;
    // The station's name of the device, the module's name without one.
    bool GetModelName(CString& text) override;

    CUlvoRWConfig* GetRWConfig() const;
    CUlvoROConfig* GetROConfig() const;

protected:
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;
    // Each channel takes the name of its user record.
    void BindSubDevices() override;

private:
    CString GetSerialText();

    std::atomic<bool> m_bIdentified{false};
    CUlvoProtocol m_Protocol;
};
