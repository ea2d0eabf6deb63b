// COrvexDADDevice: the OrvexDAD diode-array detector as the station and the
// runtime see it - one indivisible instrument with up to four absorbance
// channels (A to D) and an optional spectral (PDA) channel, all fed from the
// one spectrum stream the detector sends by itself.
//
// It creates its channels from the configurations, embeds the device
// protocol, owns the stream (COrvexDADStream: decoding, smoothing, thinning)
// and hands every place the stream lets through to its channels: each
// channel its value at its wavelength, the spectral channel its slice. A
// damaged line's place and a stream that fell silent become gaps, so every
// later value keeps its time.
//
// Threads: the receive thread delivers places (DeliverStreamPacket); the
// polling thread and the station's threads run the subdevice protocols and
// the texts; the configurations are guarded by the device lock, the stream
// by its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <array>
#include <mutex>

#include "Device.h"
#include "OrvexDADProtocol.h"
#include "StreamClock.h"

class COrvexDADROConfig;
class COrvexDADRWConfig;

// The places are counted by the stream clock (units/StreamClock) at the
// method's rate. When a full-width spectrum line is longer than the serial
// line carries in one period, the lines come slower: each is dated at its
// own time and the places between are gaps, told once. The stream carries
// no line number, so the clock is the only witness of lines that never
// came.

class COrvexDADDevice : public CIndivisibleDevice, public IOrvexDADDeviceSite {
public:
    COrvexDADDevice();
    ~COrvexDADDevice() override;

    // Runtime initialisation, cycle 400 ms, the stream reset (first
    // wavelength 200 nm, time constant "1 s", rate mode 0, nothing primed).
    void Init(long devNo) override;
    // The channels the user configuration counts (bound to the records both
    // configurations hold) and the spectral channel when it is enabled.
    void CreateSubDevices() override;
    long IsIndivisible() override { return 3; }
    bool IsMonitor() override { return false; }
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    COrvexDADProtocol* GetOrvexDADProtocol() { return &m_Protocol; }
    // For the device's own configuration the result becomes the identified
    // flag the serial-number text relies on.
    bool LoadROConfig(CROConfig* config) override;
    bool IsIdentified() const { return m_bIdentified.load(); }
    // The connection sequence (kvo::sdk::runningConnectionSequence) whose
    // Connect identified the instrument into the device's own read-only
    // configuration; 0: none. The channels' refreshes of that sequence take
    // the identification as read.
    std::uint64_t GetIdentifiedInSequence() const { return m_nIdentifiedInSequence.load(); }
    COrvexDADLampRecord* GetLampRecord() override { return &m_Lamp; }

    // 14, 15 the serial number; 16 the input block's name; 118 the
    // subdevice's description; none for 10021 and 10037; the runtime's for
    // the others.
    bool GetInfoText(CSubDevice* sub, int kind, CString& text) override;
    // Two inputs on the serial line's modem lines, always present.
    bool GetInputMask(BYTE* mask) override;
    long GetDefaultInput() override { return -1; }

    COrvexDADRWConfig* GetRWConfig() const;
    COrvexDADROConfig* GetROConfig() const;
    // The configured model's wavelength range (nm); 200-800 without a
    // configuration.
    void GetWavelengthRange(long& minimum, long& maximum) const;

    // Index 0 .. 7 of the time-constant table: stored, true; otherwise false
    // and nothing changes.
    bool SetTimeConstant(int index) { return m_Stream.SetTimeConstant(index); }
    int GetTimeConstant() const { return m_Stream.GetTimeConstant(); }
    void SetRateMode(int mode) { m_Stream.SetRateMode(mode); }
    int GetRateMode() const { return m_Stream.GetRateMode(); }

    // ---- IOrvexDADDeviceSite ------------------------------------------------------------------
    COrvexDADStream& GetOrvexDADStream() override { return m_Stream; }
    int GetConfiguredModel() override;
    bool StoreIdentity(CROConfig* config, const OrvexDADIdentity& identity) override;
    bool StoreDemoIdentity(CROConfig* config) override;
    // Receive thread: the place goes to the stream clock, which writes it
    // (or holds the one that ended a silence until the next shows whether
    // it came late) with the gap places of the silence before it.
    void DeliverStreamPacket(const OrvexDADStreamPacket& packet, double nowMs) override;
    double StreamNowMs() override;
    // No line was taken, nor the stream switched on, for longer than the
    // stream clock's silence at the method's rate (or neither since the
    // reset): the status poll may switch the stream off and on again. A
    // shorter pause is no silence: a restart then would lose what the
    // instrument measured meanwhile without a gap, or keep a stream just
    // switched on from its first line.
    bool IsStreamSilent();
    // The stream's close: the held place and the gaps still owed.
    void FlushStreamPlaces() override;
    // Places of silence written as gaps since Init (tests and the monitor).
    unsigned GetSilenceGapPlaces() const { return m_nSilenceGaps.load(); }
    // Places a stream slower than the method's rate skipped, written as gaps
    // since Init.
    unsigned GetPaceGapPlaces() const { return m_nPaceGaps.load(); }

    // The clock the silence is measured on; tests move it.
    void SetClock(double (*nowMs)()) { m_pNowMs = nowMs; }

protected:
    void BindSubDevices() override;
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;

private:
    CString GetSerialText();
    // Writes `places` gap places to every channel and the spectral channel.
    void WriteGaps(unsigned places);
    // One place to the channels: each its value at its wavelength and the
    // spectral slice, or a gap for a dropped line.
    void WritePlace(const OrvexDADStreamPacket& packet);
    // The stream clock's gap places written as one silence: counted, told.
    void NoteSilence(const StreamClockStep& step);

    std::atomic<bool> m_bIdentified{false};
    std::atomic<std::uint64_t> m_nIdentifiedInSequence{0};
    COrvexDADLampRecord m_Lamp;
    COrvexDADStream m_Stream;
    COrvexDADProtocol m_Protocol;
    double (*m_pNowMs)() = nullptr;
    // The receive thread takes places, the thread closing the stream flushes
    // them; the lock keeps the clock and the writes it orders together.
    std::mutex m_PlacesLock;
    CStreamPlaces<OrvexDADStreamPacket> m_Places;
    std::atomic<unsigned> m_nSilenceGaps{0};
    std::atomic<unsigned> m_nPaceGaps{0};
    bool m_bSlowPaceTold = false;  // under m_PlacesLock
};
