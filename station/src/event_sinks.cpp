/*
 * Turns the callbacks of modules into records of one journal, which the station's reading side
 * waits on and drains. A callback packs its arguments into an EventRecord and hands it to
 * EventJournal::add, which makes the text printable, dates the record and wakes the waiters.
 * Readers copy the records or take them away. One mutex guards the records, the error count and
 * the flag that says data is pending.
 */
#include "kvo/station/event_sinks.h"

#include "kvo/station/run_output.h"
#include "kvo/station/text.h"

namespace kvo::station {

const char* eventKindName(EventKind kind) {
    switch (kind) {
    case EventKind::Error: return "error";
    case EventKind::Start: return "start";
    case EventKind::Event: return "event";
    case EventKind::Auxiliary: return "auxiliary";
    case EventKind::State: return "state";
    case EventKind::Data: return "data";
    case EventKind::DriverStarted: return "driver-started";
    case EventKind::EndData: return "end-data";
    case EventKind::Barcode: return "barcode";
    case EventKind::Run: return "run";
    case EventKind::RuntimeMessage: return "runtime";
    case EventKind::Assertion: return "assertion";
    }
    // Reached only by a value outside the cases; with no default label a compiler can warn of a
    // kind left out.
    return "?";
}

// The length comes from the BSTR itself, not from a terminator. A null BSTR gives an empty text,
// and the caller keeps ownership of the string.
std::string bstrText(BSTR text) {
    if (!text) return {};
    return narrow(std::wstring_view(text, SysStringLen(text)));
}

EventJournal::EventJournal() : m_start(std::chrono::steady_clock::now()) {}

// Takes no lock, so add can call it while it holds m_lock.
double EventJournal::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

double EventJournal::add(EventRecord record) {
    // Texts of modules and instruments, names from files: each record is
    // one line of events.log and of the terminal, and safe to print.
    if (!record.text.empty()) record.text = printableLine(record.text);
    double stamped;
    {
        std::lock_guard guard(m_lock);
        // Dated as it joins the journal: a reader that read the clock and
        // then took the records has every record dated before that time.
        stamped = elapsedSeconds();
        record.seconds = stamped;
        // Counted apart from the records, so take does not lower it.
        if (record.kind == EventKind::Error) ++m_errors;
        if (record.kind == EventKind::Data) m_dataPending = true;
        m_records.push_back(std::move(record));
    }
    // Wakes all, because waitForData and waitForRecords share this condition with different
    // predicates: waking one thread could pick the one whose condition is still false.
    m_added.notify_all();
    return stamped;
}

std::vector<EventRecord> EventJournal::records() const {
    std::lock_guard guard(m_lock);
    return m_records;
}

// The swap empties the journal under the lock, so a record is handed out by one take only. The
// pending data flag stays as it was.
std::vector<EventRecord> EventJournal::take() {
    std::lock_guard guard(m_lock);
    std::vector<EventRecord> taken;
    taken.swap(m_records);
    return taken;
}

std::size_t EventJournal::errorCount() const {
    std::lock_guard guard(m_lock);
    return m_errors;
}

// Data that came before the call ends the wait at once. Several announcements collapse into one
// flag: after three OnData calls the first wait answers true and the next one sleeps, so the
// caller has to read everything the modules hold.
bool EventJournal::waitForData(std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    const bool arrived = m_added.wait_for(guard, timeout, [this] { return m_dataPending; });
    m_dataPending = false;
    return arrived;
}

// Consumes nothing: until take empties the journal, further calls return true at once.
bool EventJournal::waitForRecords(std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    return m_added.wait_for(guard, timeout, [this] { return !m_records.empty(); });
}

template <class Itf>
HRESULT SinkBase<Itf>::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, m_iid)) {
        *object = static_cast<Itf*>(this);
        // The caller owns this reference and has to release it.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

template <class Itf>
HRESULT SinkBase<Itf>::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    // The DISPID is logged as the record's code.
    record(EventKind::Event, 0, 0, 0, id, "unexpected call through Invoke");
    return E_NOTIMPL;
}

// What severity and code mean depends on the kind: OnStart, for one, passes its Type as severity
// and its Value as code.
template <class Itf>
void SinkBase<Itf>::record(EventKind kind, long devNo, long channel, long severity, long code, std::string text) {
    EventRecord r;
    r.source = m_source;
    r.kind = kind;
    r.devNo = devNo;
    r.channel = channel;
    r.severity = severity;
    r.code = code;
    r.text = std::move(text);
    m_journal.add(std::move(r));
}

template <class Itf>
HRESULT SinkBase<Itf>::OnError(LONG DevNo, LONG ChannelNo, LONG Severity, LONG Error, BSTR Msg) {
    record(EventKind::Error, DevNo, ChannelNo, Severity, Error, bstrText(Msg));
    return S_OK;
}

template <class Itf>
HRESULT SinkBase<Itf>::OnStart(LONG DevNo, LONG ChannelNo, LONG Type, LONG Pin, LONG Value) {
    record(EventKind::Start, DevNo, ChannelNo, Type, Value, "pin " + std::to_string(Pin));
    return S_OK;
}

template <class Itf>
HRESULT SinkBase<Itf>::OnEvent(LONG DevNo, LONG ChannelNo, LONG Type, LONG ID, LONG NumberOfOccurrence, DOUBLE Time,
                               BSTR Remark, LONG, LONG) {
    std::string text = bstrText(Remark);
    // The time in the text is written as the log's times are, so that a line
    // dated by it reads the same.
    text += " (occurrence " + std::to_string(NumberOfOccurrence) + ", at " + formatMinutes(Time) + " min)";
    // Built here rather than through record, which has no parameter for ownMinutes. That field
    // keeps the module's own time in minutes, beside the journal's stamp in seconds.
    EventRecord r;
    r.source = m_source;
    r.kind = EventKind::Event;
    r.devNo = DevNo;
    r.channel = ChannelNo;
    r.severity = Type;
    r.code = ID;
    r.text = std::move(text);
    r.ownMinutes = Time;
    m_journal.add(std::move(r));
    return S_OK;
}

template <class Itf>
HRESULT SinkBase<Itf>::OnAuxiliarySignal(LONG DevNo, LONG ChannelNo, LONG Signal, LONG Count) {
    record(EventKind::Auxiliary, DevNo, ChannelNo, Signal, Count, {});
    return S_OK;
}

template <class Itf>
HRESULT SinkBase<Itf>::OnStateChanged(LONG DevNo, LONG ChannelNo, LONG Param) {
    record(EventKind::State, DevNo, ChannelNo, 0, Param, {});
    return S_OK;
}

// Carries only the count, no samples. Its Data record is what ends waitForData.
template <class Itf>
HRESULT DataSink<Itf>::OnData(LONG DevNo, LONG ChannelNo, LONG Count) {
    this->record(EventKind::Data, DevNo, ChannelNo, 0, Count, {});
    return S_OK;
}

template <class Itf>
HRESULT DataSink<Itf>::OnDriverStarted(LONG State) {
    this->record(EventKind::DriverStarted, 0, 0, 0, State, {});
    return S_OK;
}

template <class Itf>
HRESULT DataSink<Itf>::OnEndData(LONG DevNo, LONG ChannelNo, LONG State) {
    this->record(EventKind::EndData, DevNo, ChannelNo, 0, State, {});
    return S_OK;
}

HRESULT ErrorsSink::OnBarcodeID(LONG DevNo, LONG ChannelNo, LONG Vial, BSTR BarcodeID) {
    record(EventKind::Barcode, DevNo, ChannelNo, 0, Vial, bstrText(BarcodeID));
    return S_OK;
}

// The templates' members are defined in this source file, so other units can link only to the
// instantiations listed here. A sink for a further interface needs its line, and a data sink needs
// both, since instantiating DataSink does not instantiate the members of its base.
template class SinkBase<IDetectorEvents>;
template class SinkBase<IPDAEvents>;
template class SinkBase<IErrors>;
template class SinkBase<IFRCEvents>;
template class SinkBase<ILCEvents>;
template class SinkBase<IThermostatEvents>;
template class SinkBase<IAuxiliaryEvents>;
template class DataSink<IDetectorEvents>;
template class DataSink<IPDAEvents>;

}  // namespace kvo::station
