// CRiloHIDDevice: the RiloHID box as the station and the runtime see it - a
// USB HID box with two digital inputs and one analog input, presented as one
// device (not indivisible) with four auxiliary signal subdevices on channels
// 0 to 3. The box's three debounced inputs are the device's three digital
// inputs; the analog input is the signal its first subdevice records.
// Polled every 100 ms.
//
// Made by the module's factory, owned by the runtime. It embeds the device
// protocol and the input state of the shared HID unit (counter and time
// base of the debounce, raw and debounced input bits, the input-3 voltage
// and its thresholds, the filters, whether a report was seen), which keeps
// them under a lock of its own: reports are applied on the receive thread,
// the poll and the monitor read copies, and edges reach the station after
// that lock is released. The configurations are guarded by the device lock.
#pragma once

#include "Device.h"
#include "HIDBoxReports.h"
#include "HIDInputSignals.h"
#include "RiloHIDProtocol.h"
#include "rilohid_texts.h"

class CRiloHIDROConfig;
class CRiloHIDRWConfig;

class CRiloHIDDevice : public CDevice, private IHIDInputEdges {
public:
    static constexpr int kCycleMs = 100;  // between status polls
    static constexpr int kInputs = 3;
    static constexpr int kSignals = 4;
    static constexpr BYTE kInputMask = 0x07;

    CRiloHIDDevice();
    ~CRiloHIDDevice() override;

    // The runtime's initialisation, the input state's start values (counter
    // 0, all inputs on, 2500 mV, no report seen) and a 100 ms poll.
    void Init(long devNo) override;
    long IsIndivisible() override { return 0; }
    // The signal subdevices, one per user record up to four, each on the
    // channel of its record; then the thresholds and filter times of the
    // user configuration. A configuration with fewer than four records is
    // reported and builds only the subdevices it has records for.
    void CreateSubDevices() override;
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CRiloHIDProtocol* GetRiloProtocol() { return &m_Protocol; }
    // The identity into `config` through the device protocol (a fresh
    // serial-number read).
    bool LoadROConfig(CROConfig* config) override;
    // The station's vendor text (10000), or "RiloHID".
    bool GetModelName(CString& text) override;

    // ---- digital inputs
    // -------------------------------------------------------------
    bool GetInputMask(BYTE* mask) override;
    // Names of inputs 1 to 3 (index 0 to 2) in the user configuration.
    bool GetInputName(long index, CString& name) override;
    bool SetInputName(long index, LPCTSTR name) override;
    // A debounced input changed: inputs 0 to 2 go to the station's
    // digital-input notification; other indexes are ignored.
    void OnSignalChanged(int index, bool level);

    // ---- texts
    // ---------------------------------------------------------------------- 14,
    // 15: the serial number (read afresh while the device runs, "Error" when that
    // fails); 118: "SN <serial>, Channel <n>[, Disabled]". The others are the
    // runtime's.
    bool GetDeviceText(CSubDevice* sub, long value, CString& text) override;
    CString GetSerialText();

    // ---- input state
    // ---------------------------------------------------------------- One report
    // (see CHIDInputSignals::ProcessReport): false, nothing changed, for a frame
    // that is no input report.
    bool ApplyReport(const BYTE* frame, int length);
    HIDInputState GetInputState() const { return m_Signals.GetState(); }
    double GetFilterTime(int input) const { return m_Signals.GetFilterTime(input); }
    // After a (re)identification the next report only records levels.
    void ClearReportSeen() { m_Signals.ClearReportSeen(); }

    // The pipe of the connection made now tells the station of the box lost
    // (unplugged or silent) and back and of a read that was no whole report
    // (polling thread).
    void WatchPipe() { m_BoxReports.WatchPipe(); }

    CRiloHIDRWConfig* GetRiloRWConfig() const;
    CRiloHIDROConfig* GetRiloROConfig() const;

protected:
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;

private:
    void OnInputEdge(int index, bool level) override { OnSignalChanged(index, level); }
    void ApplyInputSettings();

    CRiloHIDProtocol m_Protocol{this};
    CHIDInputSignals m_Signals;
    CHIDBoxReports m_BoxReports{*this, {IDS_RILOHID_BOX_LOST, IDS_RILOHID_BOX_BACK, IDS_RILOHID_REPORT_DROPPED}};
};
