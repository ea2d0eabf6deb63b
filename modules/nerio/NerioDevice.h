// CNerioDevice: the device object of one Nerio box - a USB HID input box
// wired to the fraction collector, with the one collector subdevice on
// channel 0. It keeps the box's input state between reports (the counter
// and time base of the debounce, the raw and debounced input bits, the
// input-3 voltage and its thresholds, the filter times, whether a report was
// seen since the last identification), names the box's three inputs to the
// station, answers the station's device texts and fills the read-only
// configuration from the box's identification.
//
// The box's input state is the shared HID unit's CHIDInputSignals; the
// embedded device protocol (CNerioProtocol) hands it every report, and the
// inputs that changed go out through DispatchInputEdges. The box is
// identified through the HID pipe the factory makes.
//
// Made by the module's factory; the runtime owns it. The input state is
// written on the receive thread, read on the polling thread and toggled by
// the monitor in demo mode: it keeps its own lock and hands out copies. The
// configurations are read under the device lock.
#pragma once

#include <atomic>

#include "Device.h"
#include "HIDBoxReports.h"
#include "HIDInputSignals.h"
#include "NerioProtocol.h"
#include "USBHIDPipe.h"
#include "nerio_texts.h"
#include "afxmt.h"

class CNerio_FRC;
class CNerioROConfig;
class CNerioRWConfig;

class CNerioDevice : public CDevice {
public:
    static constexpr int kCycle = 100;  // ms between status polls
    static constexpr int kInputs = 3;
    static constexpr BYTE kInputMask = 0x07;

    CNerioDevice();
    ~CNerioDevice() override;

    // The runtime's initialisation, then the input state's start values and
    // a 100 ms poll.
    void Init(long devNo) override;
    long IsIndivisible() override { return 0; }
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CNerioProtocol* GetNerioProtocol() { return &m_Protocol; }
    // The collector on channel 0, its records element 0 of each
    // configuration's vector; then the input settings of the user
    // configuration. A user configuration without a collector record builds
    // nothing (reported).
    void CreateSubDevices() override;
    // Names the collector from its record and takes the user
    // configuration's thresholds and filter times (each configuration step).
    void BindSubDevices() override;
    // The runtime's read, then the box's identity; remembers whether the
    // device's own configuration was read.
    bool LoadROConfig(CROConfig* config) override;
    // A new connection reads the box anew.
    bool OpenPipe() override;

    // ---- digital inputs ----------------------------------------------------------------
    bool GetInputMask(BYTE* mask) override;
    bool GetOutputMask(BYTE* mask) override;
    long GetDefaultInput() override { return 0; }
    bool GetInputName(long index, CString& name) override;
    bool SetInputName(long index, LPCTSTR name) override;
    bool GetOutputName(long, CString&) override { return false; }
    bool SetOutputName(long, LPCTSTR) override { return false; }
    // Inputs 0 to 2 go to the station's digital-input notification.
    void OnInputChanged(int index, bool state) override;

    // ---- texts ---------------------------------------------------------------------------
    bool GetDeviceText(CSubDevice* sub, long value, CString& text) override;
    // The serial number: the read-only configuration's, or while the device
    // communicates the box's own ("Error" when it cannot be read).
    CString GetSerialText();

    // ---- identity ------------------------------------------------------------------------
    // The box's serial number and firmware ("%X.%02X" of its version) from
    // the HID pipe; false when no input box is open. Either pointer may be
    // null.
    virtual bool IdentifyBox(CString* serial, CString* firmware);
    // The identity into `config` (a CNerioROConfig; the device's own for
    // null): "DemoSN" in demo mode, else the box's serial number. False (and
    // nothing changed) when the box cannot be identified.
    bool FillROConfig(CROConfig* config);
    // Serial number, the firmware when given, and the user configuration's
    // LC model and collector type into `target` (the device's own for null).
    void TakeIdentity(CNerioROConfig* target, const CString& serial, const CString* firmware);
    // What a failed identification leaves: the identity's defaults.
    void ResetROIdentity();
    bool IsROConfigRead() const { return m_bROConfigRead.load(); }

    // ---- input state -----------------------------------------------------------------------
    long GetLastCounter() const { return m_InputSignals.GetState().lastCounter; }
    double GetTimeBase() const { return m_InputSignals.GetState().timeBase; }
    long GetRawSignals() const { return m_InputSignals.GetState().rawSignals; }
    long GetFilteredSignals() const { return m_InputSignals.GetState().filteredSignals; }
    void SetFilteredSignals(long bits) { m_InputSignals.SetFilteredSignals(bits); }
    // Flips the debounced inputs in `bits` in one step (the monitor's demo
    // toggles, which may meet a report) and answers the new bits.
    long ToggleFilteredSignals(long bits) { return m_InputSignals.ToggleFilteredSignals(bits); }
    void SetInput3Voltage(double millivolts) { m_InputSignals.SetInput3Voltage(millivolts); }
    double GetInput3Voltage() const { return m_InputSignals.GetState().input3Voltage; }
    double GetInput3UpThreshold() const { return m_InputSignals.GetState().input3UpThreshold; }
    double GetInput3DownThreshold() const { return m_InputSignals.GetState().input3DownThreshold; }
    double GetFilterTime(int input) const { return m_InputSignals.GetFilterTime(input); }
    bool IsReportSeen() const { return m_InputSignals.GetState().reportSeen; }
    // After a (re)identification the next report only records the levels.
    void ClearReportSeen() { m_InputSignals.ClearReportSeen(); }
    HIDInputState GetInputState() const { return m_InputSignals.GetState(); }
    // One received frame (the receive thread): decoded, debounced and its
    // edges dispatched; false, nothing changed, for a frame that is no input
    // report.
    bool ProcessReport(const BYTE* frame, int length);
    // The inputs in `changed` took the levels of `filtered`: each goes to the
    // station's notification (input 0 first); while a run is in progress an
    // edge of input 2 (bit 1) ends (set) or starts (cleared) a recycle
    // interval and then an edge of input 3 (bit 2) ends or starts a fraction.
    void DispatchInputEdges(long changed, long filtered);

    // The collector subdevice (channel 0); null before it was built.
    CNerio_FRC* GetCollector() const;

    // ---- the box going and coming ----------------------------------------------------------
    // The pipe of the connection made now tells the station of the box lost
    // and back and of a read that was no whole report (polling thread).
    void WatchPipe() { m_BoxReports.WatchPipe(); }

private:
    CNerioRWConfig* GetNerioRWConfig() const;
    CNerioROConfig* GetNerioROConfig() const;
    void ApplyInputSettings();

    std::atomic<bool> m_bROConfigRead{false};
    // Declared before the protocol, which reaches it from the receive thread.
    CHIDInputSignals m_InputSignals{HiResClock()};
    CNerioProtocol m_Protocol{this};
    CHIDBoxReports m_BoxReports{*this, {IDS_NERIO_BOX_LOST, IDS_NERIO_BOX_BACK, IDS_NERIO_REPORT_DROPPED}};
};
