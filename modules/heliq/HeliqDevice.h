// CHeliqDevice: the Heliq column thermostat as the station and the runtime
// see it - one indivisible instrument with one thermostat subdevice
// (CHeliq_Thermostat) per user record, reached over one pipe: TCP when the
// user configuration's interface is LAN, else the serial line. Polled every
// 100 ms.
//
// Made by the module factory when the station adds the device, owned by the
// runtime. It embeds the device protocol and keeps the images of the two
// digital inputs and the output and the first-poll flag (atomics: the
// polling thread writes them, the station's and window threads read them).
// The configurations are guarded by the device lock.
#pragma once

#include <atomic>

#include "Device.h"
#include "HeliqProtocol.h"

class CHeliqROConfig;
class CHeliqRWConfig;

class CHeliqDevice : public CIndivisibleDevice {
public:
    // The thermostat's poll period.
    static constexpr int kCycleMs = 100;

    CHeliqDevice();
    ~CHeliqDevice() override;

    // The runtime's initialisation, the 100 ms period, and a first poll to
    // come that takes the input and output images without reporting edges.
    void Init(long devNo) override;
    long IsIndivisible() override { return TRUE; }
    // One thermostat per user record; the records of the two configurations
    // must pair up.
    void CreateSubDevices() override;
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    // The instrument's facts into `config` through the device protocol's
    // read (identification and temperature range).
    bool LoadROConfig(CROConfig* config) override;
    // The station's vendor text (10000), or the model's name "Heliq".
    bool GetModelName(CString& text) override;
    CHeliqProtocol* GetHeliqProtocol() { return &m_Protocol; }
    // Two inputs and one output.
    bool GetInputMask(BYTE* mask) override;
    bool GetOutputMask(BYTE* mask) override;
    // The lines' names are the user configuration's (inputs 0 and 1, output
    // 0), so that what the station names stays with the instrument's setup;
    // another index answers false, and without a configuration "pConfig" is
    // reported.
    bool GetInputName(long index, CString& name) override;
    bool SetInputName(long index, LPCTSTR name) override;
    bool GetOutputName(long index, CString& name) override;
    bool SetOutputName(long index, LPCTSTR name) override;
    // 2: the thermostat's name with " (SN <serial>)" once the serial number
    // is known; 14 and 15: the serial number (asked afresh while the device
    // runs, "Error" when that fails); 118: the channel description
    // "<model>-<code>, SN <serial>, Channel <n>[, Disabled]"; 10021 and
    // 10037: none. The others are the runtime's.
    bool GetDeviceText(CSubDevice* sub, long value, CString& text) override;

    CHeliqRWConfig* GetRWConfig() const;
    CHeliqROConfig* GetROConfig() const;
    // The user configuration's DB_KeepRunning under the device lock; false
    // without a configuration.
    bool KeepsRunning();

    bool IsFirstPoll() const { return m_bFirstPoll.load(); }
    void SetFirstPoll(bool on) { m_bFirstPoll.store(on); }
    // Bit 0 input 1, bit 1 input 2; a set bit is an active input.
    BYTE GetInputImage() const { return m_byInputImage.load(); }
    void SetInputImage(BYTE value) { m_byInputImage.store(value); }
    BYTE GetOutputImage() const { return m_byOutputImage.load(); }
    void SetOutputImage(BYTE value) { m_byOutputImage.store(value); }

protected:
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;
    // Each thermostat takes the name of its user record.
    void BindSubDevices() override;

private:
    CString SerialNumber();
    // `use` on the stored name of the line, under the device lock; false
    // for another index or without a configuration.
    template <class Use>
    bool OnLineName(bool input, long index, Use use);

    CHeliqProtocol m_Protocol{this};
    std::atomic<bool> m_bFirstPoll{true};
    std::atomic<BYTE> m_byInputImage{0};
    std::atomic<BYTE> m_byOutputImage{0};
};
