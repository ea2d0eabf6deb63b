// CQorDeviceRecord: what the Qor device keeps of its instrument for the
// protocol, the polls, the monitor and the subdevices: the state number, the
// time of the last data line, the autozero retry countdown, the digital
// input and output bytes, the first-status flag, the capability flags found
// at connection, the options the user configuration sets, and the last
// status header with one page slot per page type.
//
// The device owns one (IQorDeviceSite hands it to every protocol object
// built over the device). The receive and polling threads write it while the
// monitor, the subdevices and the station read it: scalars are atomics, the
// status header and pages are copied in and out under the record's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "QorStatus.h"
#include "QorStream.h"

class CQorDeviceRecord {
public:
    std::atomic<int> m_nState{0};
    std::atomic<double> m_dLastLineTime{0.0};  // GetHiResTimeMs of the last data line
    std::atomic<int> m_nAutozeroRetry{0};
    // The lamp as this station last asked it (1 on, 0 off: a method, a
    // monitor switch, the close), -1 before any: what a reconnected detector
    // that kept its state shows.
    std::atomic<int> m_nLampAsked{-1};
    // The lamp as the Detector poll saw it during the run (1 lit, 0 dark;
    // -1 before a poll of this run saw it, and while a restarted detector
    // shows its power-on lamp): what the run had where neither the method
    // nor this station switched it.
    std::atomic<int> m_nLampInRun{-1};
    // The lamp the run had: as this station last asked it, else as a poll of
    // the run saw it; -1 when neither tells.
    int LampOfRun() const {
        const int asked = m_nLampAsked.load();
        return asked >= 0 ? asked : m_nLampInRun.load();
    }
    // The run start's autozero got no reply: the detector may have zeroed or
    // not. Told once the run goes (the Detector poll), not before its start.
    std::atomic<bool> m_bStartAutozeroUnanswered{false};
    std::atomic<BYTE> m_byDigitalInputs{0};   // bit set while the input is on
    std::atomic<BYTE> m_byDigitalOutputs{0};  // output 1 in bit 0, output 2 in bit 1
    std::atomic<bool> m_bFirstStatus{true};   // set by each connection, cleared by the first record
    std::atomic<bool> m_bSeries18{true};
    std::atomic<bool> m_bExtended{true};
    std::atomic<bool> m_bFix{false};
    std::atomic<bool> m_bZet{false};
    std::atomic<int> m_nChannelCount{4};
    // From the user configuration: spectra wanted, CTS/DSR used as inputs.
    std::atomic<bool> m_bPdaEnabled{false};
    std::atomic<bool> m_bUseDigitalInputs{false};
    // Set up for streaming (OpenStream) until CloseStream: the connection
    // then leaves a streaming instrument alone and the poll restarts a
    // stalled stream.
    std::atomic<bool> m_bStreaming{false};
    // The connection sequence whose own Connect read the identification into
    // the device's RO configuration (kvo::sdk::runningConnectionSequence;
    // 0: none): the stream's set-up and the master's refresh of that
    // sequence take it as read.
    std::atomic<std::uint64_t> m_nIdentifiedInSequence{0};
    // The stream's line count when the stream was last switched on: a stall
    // after lines came is a loss to report.
    std::atomic<int> m_nLinesAtStreamStart{0};
    // The wavelength range the connection found (nm, within 200 to 800).
    std::atomic<int> m_nWLMin{200};
    std::atomic<int> m_nWLMax{400};
    // The page type the next "#SYr" asks for, 0 to 7.
    std::atomic<unsigned> m_nNextPage{0};
    // The Detector poll: its count (every tenth poll of a streaming
    // series-18 instrument sends "#HCw"), and the line rate it measures from
    // the stream's written count.
    std::atomic<unsigned> m_nPollCounter{0};
    std::atomic<int> m_nCountAtLastRate{0};
    std::atomic<double> m_dLastRateTime{0.0};
    std::atomic<double> m_dLineRate{0.0};  // lines per second
    // What the stream delivered, and its settings (its own lock).
    CQorStream m_Stream;

    // Takes a decoded record: the header always, the page into its slot when
    // there is one. Answers the digital I/O byte of the record before.
    BYTE ApplyStatus(const QorStatusRecord& record);
    std::array<BYTE, QOR_STATUS_HEADER_BYTES> GetHeader() const;
    std::array<BYTE, QOR_STATUS_PAGE_BYTES> GetPage(int type) const;
    BYTE GetStatusIO() const;

private:
    mutable std::mutex m_Lock;
    std::array<BYTE, QOR_STATUS_HEADER_BYTES> m_Header{};
    std::array<std::array<BYTE, QOR_STATUS_PAGE_BYTES>, QOR_STATUS_PAGE_TYPES> m_Pages{};
};

// What a device offers the Qor protocol objects built over it.
class IQorDeviceSite {
public:
    virtual ~IQorDeviceSite() = default;
    virtual CQorDeviceRecord& GetQorRecord() = 0;
};
