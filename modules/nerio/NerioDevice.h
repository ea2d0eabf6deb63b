// CNerioDevice: the device object of one Nerio box - a USB HID input box
// wired to the fraction collector, with the one collector subdevice on
// channel 0. It keeps the box's input state between reports (the counter
// and time base of the debounce, the raw and debounced input bits, the
// input-3 voltage and its thresholds, the filter times, whether a report was
// seen since the last identification), names the box's three inputs to the
// station, answers the station's device texts and fills the read-only
// configuration from the box's identification.
//
// The HID device protocol (report decoding, debouncing, identification over
// the HID pipe) is built on the shared HID unit and embedded here next; it
// reads and writes the input state below and calls DispatchInputEdges with
// the inputs that changed. Until then IdentifyBox finds no box.
//
// Made by the module's factory; the runtime owns it. The input state is
// written on the receive thread, read on the polling thread and toggled by
// the monitor in demo mode: every member of it is atomic. The
// configurations are read under the device lock.
#pragma once

#include <atomic>

#include "Device.h"
#include "afxmt.h"

class CNerio_FRC;
class CNerioROConfig;
class CNerioRWConfig;

class CNerioDevice : public CDevice {
public:
    static constexpr int kCycle = 100;  // ms between status polls
    static constexpr int kInputs = 3;
    static constexpr BYTE kInputMask = 0x07;
    static constexpr long kInitialSignals = 0x07;
    static constexpr double kInitialVoltage = 2500.0;  // mV
    static constexpr double kDefaultFilterTime = 40.0;  // ms

    CNerioDevice();
    ~CNerioDevice() override;

    // The runtime's initialisation, then the input state's start values and
    // a 100 ms poll.
    void Init(long devNo) override;
    long IsIndivisible() override { return 0; }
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
    // The box's serial number and firmware ("%X.%02X" of its version); false
    // when no input box answers. Either pointer may be null.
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
    long GetLastCounter() const { return m_nLastCounter.load(); }
    double GetTimeBase() const { return m_dTimeBase.load(); }
    long GetRawSignals() const { return m_nRawSignals.load(); }
    long GetFilteredSignals() const { return m_nFilteredSignals.load(); }
    void SetFilteredSignals(long bits) { m_nFilteredSignals.store(bits); }
    // Flips the debounced inputs in `bits` in one step (the monitor's demo
    // toggles, which may meet a report's store) and answers the new bits.
    long ToggleFilteredSignals(long bits) { return m_nFilteredSignals.fetch_xor(bits) ^ bits; }
    double GetInput3Voltage() const { return m_dInput3Voltage.load(); }
    void SetInput3Voltage(double millivolts) { m_dInput3Voltage.store(millivolts); }
    double GetInput3UpThreshold() const { return m_dInput3UpThreshold.load(); }
    double GetInput3DownThreshold() const { return m_dInput3DownThreshold.load(); }
    double GetFilterTime(int input) const;
    bool IsReportSeen() const { return m_bReportSeen.load(); }
    void SetReportSeen(bool seen) { m_bReportSeen.store(seen); }
    // What one decoded report leaves: the counter and time base, the raw and
    // debounced bits and the voltage.
    void StoreReport(long counter, double timeBase, long raw, long filtered, double voltage);
    // The inputs in `changed` took the levels of `filtered`: each goes to the
    // station's notification (input 0 first); while a run is in progress an
    // edge of input 2 (bit 1) ends (set) or starts (cleared) a recycle
    // interval and then an edge of input 3 (bit 2) ends or starts a fraction.
    void DispatchInputEdges(long changed, long filtered);

    // The collector subdevice (channel 0); null before it was built.
    CNerio_FRC* GetCollector() const;

private:
    CNerioRWConfig* GetNerioRWConfig() const;
    CNerioROConfig* GetNerioROConfig() const;
    void ApplyInputSettings();

    std::atomic<bool> m_bROConfigRead{false};
    std::atomic<long> m_nLastCounter{0};
    std::atomic<double> m_dTimeBase{0.0};
    std::atomic<long> m_nRawSignals{kInitialSignals};
    std::atomic<long> m_nFilteredSignals{kInitialSignals};
    std::atomic<double> m_dInput3Voltage{kInitialVoltage};
    std::atomic<double> m_dInput3UpThreshold{800.0};
    std::atomic<double> m_dInput3DownThreshold{600.0};
    // The debounce times of the three inputs' filters (ms).
    std::atomic<double> m_dFilterTime[kInputs] = {kDefaultFilterTime, kDefaultFilterTime, kDefaultFilterTime};
    std::atomic<bool> m_bReportSeen{false};
};
