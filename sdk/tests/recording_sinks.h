// Station-side sinks for the event tests: each records the calls it gets
// (name and arguments as text) and counts its references.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "COMDetectorEventsProxy.h"
#include "COMErrorsEventsProxy.h"

namespace sdktest {

// Captures the events that the connection point proxies fire, so that tests can compare them as
// text. An event arrives at an override, which joins its arguments with commas and hands them to
// record; that stores a Call, runs the test's hook and returns the result the test has chosen. The
// sinks are layered: reference counting and recording at the base, then the events both layouts
// share, then those of one interface. CEventSource is the other end, an object on which sinks are
// advised and events fired.
struct Call {
    std::string name;
    std::wstring args;        // the numbers and texts, comma separated
    // Good for comparing addresses only, since the string belongs to the caller and may be gone
    // once the event has returned.
    BSTR text = nullptr;      // the string pointer the sink received (not owned)
};

// The base of all sinks here. It answers for one event interface, given by its IID at
// construction, and starts with one reference, which stands for the test itself.
template <class Sink>
class RecordingSink : public Sink {
public:
    explicit RecordingSink(const IID& iid) : m_iid(iid) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // IDispatch is accepted as well, because event interfaces of this kind derive from it. All
        // three requests give the same pointer.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, m_iid)) {
            *ppv = static_cast<Sink*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    // Reaching zero deletes nothing, so the test must keep the sink alive for as long as a source
    // holds it.
    ULONG Release() override { return static_cast<ULONG>(--m_refs); }  // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The proxies must never come this way.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Recorded rather than only refused, so a call that comes this way shows up in names() and
        // fails a comparison.
        record("Invoke", L"");
        return E_NOTIMPL;
    }

    long refs() const { return m_refs.load(); }
    // Returns a copy made under the lock, so a test can walk through it while other threads still
    // fire events.
    std::vector<Call> calls() const {
        std::lock_guard g(m_lock);
        return m_calls;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls()) out.push_back(c.name);
        return out;
    }
    // Runs inside every call after it is recorded (to throw, to advise, ...).
    std::function<void()> onCall;
    // What the recorded events return; a test sets a failure code here to see how the source
    // reacts.
    HRESULT result = S_OK;

protected:
    HRESULT record(const char* name, std::wstring args, BSTR text = nullptr) {
        {
            // The lock ends before onCall runs. The mutex is not recursive, so a hook that reads
            // calls() or fires another event would otherwise block on it. A hook that throws still
            // leaves its call recorded.
            std::lock_guard g(m_lock);
            m_calls.push_back({name, std::move(args), text});
        }
        if (onCall) onCall();
        return result;
    }
    static std::wstring n(long v) { return std::to_wstring(v); }
    // A null string gets its own text, so it can be told from an empty one.
    static std::wstring s(BSTR b) { return b ? std::wstring(b) : std::wstring(L"<null>"); }

private:
    IID m_iid;
    std::atomic<long> m_refs{1};
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
};

// The five events both layouts share.
template <class Layout>
class BaseEventsSink : public RecordingSink<Layout> {
public:
    using RecordingSink<Layout>::RecordingSink;
    HRESULT OnError(LONG d, LONG c, LONG sev, LONG err, BSTR msg) override {
        // The message is passed twice: as text for comparing contents, and as the pointer itself.
        return this->record("OnError", n(d) + L"," + n(c) + L"," + n(sev) + L"," + n(err) + L"," + s(msg), msg);
    }
    HRESULT OnStart(LONG d, LONG c, LONG type, LONG pin, LONG value) override {
        return this->record("OnStart", n(d) + L"," + n(c) + L"," + n(type) + L"," + n(pin) + L"," + n(value));
    }
    HRESULT OnEvent(LONG d, LONG c, LONG type, LONG id, LONG occ, DOUBLE time, BSTR remark, LONG flags,
                    LONG color) override {
        // to_wstring writes six decimals, so a time of 1.5 is recorded as 1.500000.
        return this->record("OnEvent", n(d) + L"," + n(c) + L"," + n(type) + L"," + n(id) + L"," + n(occ) + L"," +
                                           std::to_wstring(time) + L"," + s(remark) + L"," + n(flags) + L"," + n(color),
                            remark);
    }
    HRESULT OnAuxiliarySignal(LONG d, LONG c, LONG signal, LONG count) override {
        return this->record("OnAuxiliarySignal", n(d) + L"," + n(c) + L"," + n(signal) + L"," + n(count));
    }
    HRESULT OnStateChanged(LONG d, LONG c, LONG param) override {
        return this->record("OnStateChanged", n(d) + L"," + n(c) + L"," + n(param));
    }

protected:
    using RecordingSink<Layout>::n;
    using RecordingSink<Layout>::s;
};

// A sink of a kind's event point, implementing only that point's interface.
template <class Layout, const IID* piid>
class DataEventsSink final : public BaseEventsSink<Layout> {
public:
    // The IID comes from the template argument unless a test passes another, which changes what
    // QueryInterface accepts but not the methods.
    explicit DataEventsSink(const IID& iid = *piid) : BaseEventsSink<Layout>(iid) {}
    HRESULT OnData(LONG d, LONG c, LONG count) override {
        return this->record("OnData", n(d) + L"," + n(c) + L"," + n(count));
    }
    HRESULT OnDriverStarted(LONG state) override { return this->record("OnDriverStarted", n(state)); }
    HRESULT OnEndData(LONG d, LONG c, LONG state) override {
        return this->record("OnEndData", n(d) + L"," + n(c) + L"," + n(state));
    }

private:
    using BaseEventsSink<Layout>::n;
};
using DetectorSink = DataEventsSink<I_DetectorEvents, &DIID_IDetectorEvents>;
using PDASink = DataEventsSink<IPDAEvents, &DIID_IPDAEvents>;

// The sink for the errors interface: the shared events and the barcode event, without the data
// events.
class ErrorsSink : public BaseEventsSink<I_Errors> {
public:
    ErrorsSink() : BaseEventsSink(DIID_IErrors) {}
    HRESULT OnBarcodeID(LONG d, LONG c, LONG vial, BSTR barcode) override {
        return record("OnBarcodeID", n(d) + L"," + n(c) + L"," + n(vial) + L"," + s(barcode), barcode);
    }
};

// A subdevice-object stand-in made of the two proxies, as the framework's
// COMBase combines them.
class CEventSource : public CComObjectRootEx<CComMultiThreadModel>,
                     public COMDetectorEventsProxy<CEventSource, I_DetectorEvents, &DIID_IDetectorEvents>,
                     public IConnectionPointContainerImpl<CEventSource>,
                     public COMErrorsEventsProxy<CEventSource, I_Errors, &DIID_IErrors, ICOMErrors> {
public:
    // QueryInterface offers the connection point container only. That is how sinks get advised;
    // the test fires events through kind() and errors() instead.
    BEGIN_COM_MAP(CEventSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CEventSource)
    CONNECTION_POINT_ENTRY(DIID_IDetectorEvents)
    CONNECTION_POINT_ENTRY(DIID_IErrors)
    END_CONNECTION_POINT_MAP()

    ICOMDetectorEvents* kind() { return this; }
    // Together with kind() this lets the test choose through which of the two proxies an event is
    // fired.
    ICOMErrors* errors() { return this; }
};

}  // namespace sdktest
