// CQorDevice: the Qor detector as the station and the runtime see it - one
// indivisible instrument with up to four Detector channels (A to D) and a
// PDA channel.
//
// It creates its channels from the configurations, embeds the device
// protocol, and owns the record (CQorDeviceRecord) in which the protocol,
// the stream parser and the polls keep what the instrument reported: the
// receive thread, the poll thread, the station's threads and the windows'
// all reach it, its scalars atomic and its status pages and stream under
// their own locks. The configurations are guarded by the device lock.
#pragma once

#include <atomic>

#include "Device.h"
#include "QorDeviceRecord.h"
#include "QorProtocol.h"

class CQorROConfig;
class CQorRWConfig;

class CQorDevice : public CIndivisibleDevice, public IQorDeviceSite {
public:
    CQorDevice();
    ~CQorDevice() override;

    // Runtime initialisation, cycle 200 ms, and the record's initial values
    // (model flags of an older instrument, not of series 18, of four
    // channels, stream state at its start with the "1 s" time constant's
    // weight).
    void Init(long devNo) override;
    // Detector channels as the user configuration counts them and the PDA
    // channel when it is enabled, each bound to its records; counts beyond
    // the read-only records are cut to them.
    void CreateSubDevices() override;
    // Any non-zero value means indivisible; this instrument answers 3.
    long IsIndivisible() override { return 3; }
    bool IsMonitor() override { return false; }
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CQorProtocol* GetQorProtocol() { return &m_Protocol; }
    CQorDeviceRecord& GetQorRecord() override { return m_Record; }
    // The runtime's identification; for the device's own configuration its
    // result becomes the RO-valid flag.
    bool LoadROConfig(CROConfig* config) override;
    bool IsROValid() const { return m_bROValid.load(); }

    // Serial texts (kinds 14, 15), the subdevice's description (118), none
    // for 10021 and 10037, the runtime's for the others.
    bool GetInfoText(CSubDevice* sub, int kind, CString& text) override;
    // Inputs 0 and 1 when the user uses them or on a series-18 instrument;
    // outputs 0 and 1 on a series-18 instrument only.
    bool GetInputMask(BYTE* mask) override;
    bool GetOutputMask(BYTE* mask) override;

    CQorRWConfig* GetRWConfig() const;
    CQorROConfig* GetROConfig() const;

protected:
    // Each channel takes the name of its user record (the kind's default
    // name when the record has none), since the station shows channels by
    // name; the record takes the configuration's PDA and input switches.
    void BindSubDevices() override;
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;

private:
    CString GetSerialText();
    bool DigitalMask(bool inputs, BYTE* mask);

    std::atomic<bool> m_bROValid{false};
    CQorDeviceRecord m_Record;
    CQorProtocol m_Protocol;
};
