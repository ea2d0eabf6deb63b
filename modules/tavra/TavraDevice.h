// CTavraDevice: the Tavra detector as the station and the runtime see it -
// one indivisible instrument with up to eight Detector channels, two
// MathDetector channels and a PDADetector.
//
// It creates its subdevices from the configurations, holds the device
// protocol, and owns the record (TAVRA_ALL_DATA) in which the protocol, the
// frame handlers and the status poll keep what the instrument reported. The
// record is written on the receive thread and read on the poll thread, the
// station's threads and the monitor's: every access goes through the record
// lock (WithAllData) or a snapshot copy (GetAllData). The active error and
// warning sets live under the same lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "BitMask64.h"
#include "Device.h"
#include "TavraAllData.h"
#include "TavraDemoInstrument.h"
#include "TavraProtocol.h"

class CTavraROConfig;
class CTavraRWConfig;

class CTavraDevice : public CIndivisibleDevice {
public:
    CTavraDevice();
    ~CTavraDevice() override;

    // Runtime initialisation, cycle 200 ms, the record cleared to its
    // initial values (rates 10 Hz, lamps off, wavelengths 254 nm), firmware
    // number 104.
    void Init(long devNo) override;
    // Detector, MathDetector and PDADetector subdevices as the user
    // configuration asks, each bound to its user and RO record.
    void CreateSubDevices() override;
    // Clears the RO-valid flag (the instrument may have changed), then opens.
    bool OpenPipe() override;
    bool IsMonitor() override { return false; }
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CTavraProtocol* GetTavraProtocol() { return &m_Protocol; }
    // The runtime's identification; for the device's own RO configuration
    // its result becomes the RO-valid flag.
    bool LoadROConfig(CROConfig* config) override;

    bool GetModelName(CString& text) override;
    bool GetInfoText(CSubDevice* sub, int kind, CString& text) override;

    // Digital I/O: inputs 0 and 1, output 0.
    bool GetInputMask(BYTE* mask) override;
    bool GetOutputMask(BYTE* mask) override;
    long GetDefaultInput() override { return 0; }
    long GetDefaultOutput() override { return -2; }
    bool GetOutputName(long index, CString& name) override;
    bool SetOutputName(long index, LPCTSTR name) override;
    bool GetInputName(long index, CString& name) override;
    bool SetInputName(long index, LPCTSTR name) override;
    // Inputs 0 and 1 reach the station; others are ignored.
    void OnInputChanged(int index, bool state) override;

    // The typed configurations (null when missing).
    CTavraRWConfig* GetRWConfig() const;
    CTavraROConfig* GetROConfig() const;

    // ---- the record ------------------------------------------------------------------
    // Runs `fn(TAVRA_ALL_DATA&)` under the record lock and answers its result.
    // Keep it short: the receive thread waits meanwhile. Never send a command
    // from inside (the reply comes on the receive thread).
    template <class Fn>
    decltype(auto) WithAllData(Fn&& fn) {
        std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
        return fn(m_AllData);
    }
    template <class Fn>
    decltype(auto) WithAllData(Fn&& fn) const {
        std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
        return fn(static_cast<const TAVRA_ALL_DATA&>(m_AllData));
    }
    // A consistent copy of the whole record.
    TAVRA_ALL_DATA GetAllData() const;
    void GetAllData(TAVRA_ALL_DATA& copy) const;

    CBitMask64 GetActiveErrors() const;
    CBitMask64 GetActiveWarnings() const;
    void SetActiveErrors(const CBitMask64& errors);
    void SetActiveWarnings(const CBitMask64& warnings);

    // The digital output as simulated in demo mode (seeded by the first status
    // frame after the stream opens).
    BYTE GetSimulatedOutput() const { return m_bySimOutput.load(); }
    void SetSimulatedOutput(BYTE value) { m_bySimOutput.store(value); }
    bool IsROValid() const { return m_bROValid.load(); }
    // The identified firmware version without its dots (1.04 -> 104).
    LONG GetFirmwareNumber() const { return m_nFirmware.load(); }
    void SetFirmwareNumber(LONG firmware) { m_nFirmware.store(firmware); }
    // The connection sequence whose own identification filled the RO
    // configuration (kvo::sdk::runningConnectionSequence; 0: none).
    std::uint64_t GetIdentifiedInSequence() const { return m_nIdentifiedInSequence.load(); }
    void SetIdentifiedInSequence(std::uint64_t sequence) { m_nIdentifiedInSequence.store(sequence); }

    // The lamps this station last asked of the instrument (bit 0 D2, bit 1
    // W: a method sent, a monitor switch, the close), -1 before any: what a
    // reconnected instrument that kept its state shows.
    int GetLampsAsked() const { return m_nLampsAsked.load(); }
    void SetLampsAsked(int flags) { m_nLampsAsked.store(flags); }

    // The instrument demo mode simulates (run by the Detector's demo poll).
    CTavraDemoInstrument& GetDemoInstrument() { return m_DemoInstrument; }

    // Formats and appends to `text`, with `separator` when `text` is not empty.
    static void AppendFormat(CString& text, LPCTSTR separator, LPCTSTR format, ...);

protected:
    long GetConfiguredChannelCount(REFCLSID kind) override;
    // All three kinds follow the user configuration.
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;
    // Each channel takes the name of its user record.
    void BindSubDevices() override;

private:
    // The serial text (info kinds 14 and 15).
    CString GetSerialText();
    // The user configuration's name of digital input 0-1 or output 0; null
    // for another line or without a configuration. Under the device lock.
    CString* LineName(bool input, long index);
    bool ReadLineName(bool input, long index, CString& name);
    bool WriteLineName(bool input, long index, LPCTSTR name);
    void ResetAllData();

    std::atomic<BYTE> m_bySimOutput{0};
    std::atomic<bool> m_bROValid{false};
    CTavraProtocol m_Protocol;
    mutable std::recursive_mutex m_RecordLock;
    TAVRA_ALL_DATA m_AllData{};
    CBitMask64 m_ActiveErrors;
    CBitMask64 m_ActiveWarnings;
    std::atomic<LONG> m_nFirmware{TAVRA_CONFIG_FIRMWARE};
    std::atomic<std::uint64_t> m_nIdentifiedInSequence{0};
    std::atomic<int> m_nLampsAsked{-1};
    CTavraDemoInstrument m_DemoInstrument;
};
