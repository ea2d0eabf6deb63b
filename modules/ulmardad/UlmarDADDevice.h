// CUlmarDADDevice: the UlmarDAD diode-array detector as the station and the
// runtime see it - one indivisible instrument with one channel subdevice
// (CUlmarDAD_Detector, channels A to D) per channel of its model, reached
// over the serial line with CTS/DSR inputs. Polled every 500 ms.
//
// Made by the module factory when the station adds the device, owned by the
// runtime. It embeds the device protocol and keeps the stream's three
// values: whether the stream is wanted, the polls to let pass before the
// next stream request, and the demo lamp state. Atomics: the polling thread,
// the receive thread and the station's threads write them. The
// configurations are guarded by the device lock.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "Device.h"
#include "StreamClock.h"
#include "UlmarDADLines.h"
#include "UlmarDADProtocol.h"

class CUlmarDADROConfig;
class CUlmarDADRWConfig;

class CUlmarDADDevice : public CIndivisibleDevice {
public:
    static constexpr int kCycleMs = 500;
    // Every stream line lets this many status polls pass before the next
    // stream request.
    static constexpr int kStreamWatchdogPolls = 3;

    CUlmarDADDevice();
    ~CUlmarDADDevice() override;

    // The runtime's initialisation, the 500 ms period, the stream values 0.
    void Init(long devNo) override;
    long IsIndivisible() override { return TRUE; }
    // One channel per channel of the configured model; the records of the
    // two configurations must pair up and hold that many.
    void CreateSubDevices() override;
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    // The instrument's facts into `config` through the device protocol.
    bool LoadROConfig(CROConfig* config) override;
    // Two inputs on the serial line's modem lines.
    bool GetInputMask(BYTE* mask) override;
    // 0-2: the channel's name with " (SN <serial>)" once the serial number is
    // known; 14 and 15: the serial number (asked afresh while the device
    // runs, "Error" when that fails); 16: text 8 and " DID"; 118: the channel
    // description "<model>, SN <serial>, Channel <n>[, Disabled]". The
    // others are the runtime's.
    bool GetDeviceText(CSubDevice* sub, long value, CString& text) override;

    CUlmarDADRWConfig* GetRWConfig() const;
    CUlmarDADROConfig* GetROConfig() const;
    CUlmarDADProtocol* GetUlmarDADProtocol() { return &m_Protocol; }
    // The model index of the user configuration; -1 without one.
    int GetConfiguredModel();

    bool IsStreaming() const { return m_bStreaming.load(); }
    void SetStreaming(bool on) { m_bStreaming.store(on); }
    int GetStreamWatchdog() const { return m_nStreamWatchdog.load(); }
    void SetStreamWatchdog(int polls) { m_nStreamWatchdog.store(polls); }
    int GetDemoState() const { return m_nDemoState.load(); }
    void SetDemoState(int state) { m_nDemoState.store(state); }
    // The lamp as this station last asked it (1 on, 0 off: a method, a
    // monitor switch), -1 before any; and as the master channel's poll saw
    // it during the run (-1 before a poll of this run saw it, and while a
    // restarted detector shows its power-on lamp).
    void SetLampAsked(bool on) { m_nLampAsked.store(on ? 1 : 0); }
    void SetLampInRun(int lit) { m_nLampInRun.store(lit); }
    // The lamp the run had: as this station last asked it, else as a poll of
    // the run saw it; -1 when neither tells.
    int GetLampOfRun() const {
        const int asked = m_nLampAsked.load();
        return asked >= 0 ? asked : m_nLampInRun.load();
    }
    // Stream items that came damaged or not at all and became gaps.
    void CountDamagedItem() { ++m_nDamagedItems; }
    unsigned GetDamagedItems() const { return m_nDamagedItems.load(); }

    // ---- the stream's places (receive thread; the flush on the thread that closes it) -------
    // One stream line arrived: the stream clock places it (or holds the one
    // that ended a silence until the next shows whether it came late) and
    // writes the gap places of a silence before it to every channel.
    // Nothing while a channel owes the detector its method
    // (CSubDevice::IsRestoreOwed).
    void TakeStreamLine(const UlmarDADStreamLine& line);
    // The stream's close: the held line and the gaps still owed.
    void FlushStreamPlaces();
    // The rate the instrument was told to stream at (Hz): the places' period.
    void SetStreamRate(double hz) { m_dStreamRate.store(hz); }
    // Places of silence written as gaps since Init.
    unsigned GetSilenceGapPlaces() const { return m_nSilenceGaps.load(); }
    // The clock the silence is measured on; tests move it.
    void SetClock(double (*nowMs)()) { m_pNowMs = nowMs; }

protected:
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;
    // Each channel takes the name of its user record.
    void BindSubDevices() override;

private:
    CString SerialNumber();

    CUlmarDADProtocol m_Protocol{this};
    std::atomic<bool> m_bStreaming{false};
    std::atomic<int> m_nStreamWatchdog{0};
    std::atomic<int> m_nDemoState{0};
    std::atomic<int> m_nLampAsked{-1};
    std::atomic<int> m_nLampInRun{-1};
    std::atomic<unsigned> m_nDamagedItems{0};
    std::atomic<double> m_dStreamRate{0.0};  // 0: not told yet, no silence is counted
    std::atomic<unsigned> m_nSilenceGaps{0};
    double (*m_pNowMs)() = nullptr;
    // The clock and the writes it orders, under one lock.
    std::mutex m_PlacesLock;
    CStreamPlaces<UlmarDADStreamLine> m_Places;

    // A channel's restore is owed: the detector restarted and has not taken
    // the method again.
    bool RestoreOwed();
    void WriteStreamLine(const UlmarDADStreamLine& line);
    void WriteStreamGaps(unsigned places);
    void NoteSilence(const StreamClockStep& step);
};
