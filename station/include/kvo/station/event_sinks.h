// The station's event sinks and the journal they write into.
//
// A module calls the sinks on its own threads (receive, polling), directly
// through their tables. Each call is recorded with its time in the journal;
// data events also wake the station's run loop, which then reads the data
// on its own thread: calling back into the module from inside its event
// would run module code under whatever the firing thread holds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FRCHost_h.h"
#include "KvoHost_h.h"

namespace kvo::station {

enum class EventKind {
    Error, Start, Event, Auxiliary, State, Data, DriverStarted, EndData, Barcode,
    // The station's own records: the run's start, end and summary; the
    // runtime's messages (exception information with its codes) and
    // assertion reports, taken from the runtime's process-wide sinks.
    Run, RuntimeMessage, Assertion,
};
const char* eventKindName(EventKind kind);

struct EventRecord {
    double seconds = 0.0;  // since the journal began
    std::string source;    // the sink: a subdevice class name, or "Errors"
    EventKind kind = EventKind::Event;
    long devNo = 0;
    long channel = 0;
    long severity = 0;  // errors: severity; events: type; start: type
    long code = 0;      // errors: error code; events: id; state: parameter; data: count
    std::string text;   // error message, event remark, barcode
    // An event that names its own time (a collector's mark): minutes of the
    // run, as its sender gives it.
    std::optional<double> ownMinutes{};
};

class EventJournal {
public:
    EventJournal();
    double add(EventRecord record);  // stamps the time and answers it
    std::vector<EventRecord> records() const;
    // Takes the records added since the last take out of the journal: a run
    // writes them as they come, so the journal never holds a whole run.
    std::vector<EventRecord> take();
    std::size_t errorCount() const;

    // Waits until a data event arrived since the last call, or the time is
    // up; answers whether one arrived.
    bool waitForData(std::chrono::milliseconds timeout);
    // Waits until a record waits to be taken, or the time is up; answers
    // whether one does.
    bool waitForRecords(std::chrono::milliseconds timeout);
    double elapsedSeconds() const;

private:
    const std::chrono::steady_clock::time_point m_start;
    mutable std::mutex m_lock;
    std::condition_variable m_added;  // any record; data set m_dataPending too
    bool m_dataPending = false;
    std::size_t m_errors = 0;
    std::vector<EventRecord> m_records;
};

// The common part of the three sinks: identity, reference count, the five
// events every sink interface starts with.
template <class Itf>
class SinkBase : public Itf {
public:
    SinkBase(EventJournal& journal, std::string source, const IID& iid)
        : m_journal(journal), m_source(std::move(source)), m_iid(iid) {}
    virtual ~SinkBase() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Modules call the table; a call through Invoke is recorded so that it shows.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    HRESULT STDMETHODCALLTYPE OnError(LONG DevNo, LONG ChannelNo, LONG Severity, LONG Error, BSTR Msg) override;
    HRESULT STDMETHODCALLTYPE OnStart(LONG DevNo, LONG ChannelNo, LONG Type, LONG Pin, LONG Value) override;
    HRESULT STDMETHODCALLTYPE OnEvent(LONG DevNo, LONG ChannelNo, LONG Type, LONG ID, LONG NumberOfOccurrence,
                                      DOUBLE Time, BSTR Remark, LONG Flags, LONG Color) override;
    HRESULT STDMETHODCALLTYPE OnAuxiliarySignal(LONG DevNo, LONG ChannelNo, LONG Signal, LONG Count) override;
    HRESULT STDMETHODCALLTYPE OnStateChanged(LONG DevNo, LONG ChannelNo, LONG Param) override;

protected:
    void record(EventKind kind, long devNo, long channel, long severity, long code, std::string text);

    EventJournal& m_journal;
    std::string m_source;

private:
    IID m_iid;
    std::atomic<long> m_refs{1};
};

// IDetectorEvents or IPDAEvents: the base events and the data events.
template <class Itf>
class DataSink : public SinkBase<Itf> {
public:
    using SinkBase<Itf>::SinkBase;
    HRESULT STDMETHODCALLTYPE OnData(LONG DevNo, LONG ChannelNo, LONG Count) override;
    HRESULT STDMETHODCALLTYPE OnDriverStarted(LONG State) override;
    HRESULT STDMETHODCALLTYPE OnEndData(LONG DevNo, LONG ChannelNo, LONG State) override;
};

class ErrorsSink : public SinkBase<IErrors> {
public:
    explicit ErrorsSink(EventJournal& journal) : SinkBase(journal, "Errors", DIID_IErrors) {}
    HRESULT STDMETHODCALLTYPE OnBarcodeID(LONG DevNo, LONG ChannelNo, LONG Vial, BSTR BarcodeID) override;
};


using DetectorEventsSink = DataSink<IDetectorEvents>;
// A fraction collector's events: the five every sink starts with, no data.
using CollectorEventsSink = SinkBase<IFRCEvents>;
using SpectralEventsSink = DataSink<IPDAEvents>;
// A pump channel's events: the five every sink starts with, no data.
using PumpEventsSink = SinkBase<ILCEvents>;
// A thermostat's events: the five every sink starts with, no data.
using ThermostatEventsSink = SinkBase<IThermostatEvents>;
// A signal box's events: the five every sink starts with, no data.
using AuxiliaryEventsSink = SinkBase<IAuxiliaryEvents>;

// A BSTR as UTF-8 (null: empty).
std::string bstrText(BSTR text);

extern template class SinkBase<IDetectorEvents>;
extern template class SinkBase<IPDAEvents>;
extern template class SinkBase<IErrors>;
extern template class SinkBase<IFRCEvents>;
extern template class SinkBase<ILCEvents>;
extern template class DataSink<IDetectorEvents>;
extern template class DataSink<IPDAEvents>;

}  // namespace kvo::station
