// One connection point of a subdevice object joined with the module-side
// event interface through which the device model fires into it.
//
// Cookie rule: cookie 0 reaches every sink connected at the point, in
// position order; any other cookie only the sink at that position (the
// cookie Advise gave it). A cookie that names no sink reaches nobody.
//
// Sinks are called straight through their interface tables (never Invoke)
// on the firing thread. The point's list may change at any time (Advise and
// Unadvise on other threads, or a sink that connects or disconnects from
// inside its call), so a firing takes a snapshot of the sinks under the
// object's lock with a reference on each, leaves the lock, calls them, and
// releases them afterwards: no lock is held while a sink runs, and a sink
// unadvised meanwhile stays alive until its call returns. A sink connected
// during a firing gets the next event, not this one. Sink results are
// ignored; an exception out of a sink reaches the firing code after the
// references and the event's strings are released.
#pragma once

#include <cstddef>
#include <vector>

#include "Device.h"  // ICOMBaseEvents, ICOMDetectorEvents, ICOMErrors
#include "KvoHost_h.h"
#include "atlbase.h"
#include "atlcom.h"
#include "comutil.h"

// The sink layouts the proxies call: the kind's event point (IDetectorEvents
// and IPDAEvents share one table) and the IErrors point.
using I_DetectorEvents = IDetectorEvents;
using I_Errors = IErrors;

namespace kvo::sdk {

// The sinks one firing calls, each held by a reference for the walk.
template <class Sink>
class SinkSnapshot {
public:
    template <class Owner, class Array>
    SinkSnapshot(Owner* owner, Array& sinks, long cookie) {
        owner->Lock();
        if (cookie != 0) {
            // A negative cookie converts to a position beyond every list.
            if (IUnknown* p = sinks.GetUnknown(static_cast<DWORD>(cookie))) take(p);
        } else {
            for (IUnknown** pp = sinks.begin(); pp < sinks.end(); ++pp)
                if (*pp) take(*pp);
        }
        owner->Unlock();
    }
    ~SinkSnapshot() {
        for (Sink* s : m_sinks) s->Release();
    }
    SinkSnapshot(const SinkSnapshot&) = delete;
    SinkSnapshot& operator=(const SinkSnapshot&) = delete;

    auto begin() const { return m_sinks.begin(); }
    auto end() const { return m_sinks.end(); }
    std::size_t size() const { return m_sinks.size(); }

private:
    // The list holds what the sink answered for the point's identifier, so
    // the pointer is the sink's table for that interface.
    void take(IUnknown* p) {
        p->AddRef();
        try {
            m_sinks.push_back(static_cast<Sink*>(p));
        } catch (...) {
            p->Release();
            throw;
        }
    }
    std::vector<Sink*> m_sinks;
};

}  // namespace kvo::sdk

// T: the object class (a CComObjectRootEx in the multi-threaded model);
// Sink: the sink layout; piid: the point's interface identifier; Events: the
// module-side interface (ICOMBaseEvents, ICOMDetectorEvents or ICOMErrors).
template <class T, class Sink, const IID* piid, class Events>
class COMBaseEventsProxy : public IConnectionPointImpl<T, piid, CComDynamicUnkArray>, public Events {
public:
    using EventsInterface = Events;

    void OnError(long DevNo, long ChannelNo, long Severity, long Error, LPCTSTR Msg, long Cookie) override {
        CComBSTR msg(Msg);
        if (Msg && !msg) _com_issue_error(E_OUTOFMEMORY);
        kvo::sdk::SinkSnapshot<Sink> sinks(Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnError(DevNo, ChannelNo, Severity, Error, msg.m_str);
    }
    void OnStart(long DevNo, long ChannelNo, long Type, long Pin, long Value, long Cookie) override {
        kvo::sdk::SinkSnapshot<Sink> sinks(Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnStart(DevNo, ChannelNo, Type, Pin, Value);
    }
    void OnEvent(long DevNo, long ChannelNo, long Type, long ID, long NumberOfOccurrence, double Time,
                 LPCTSTR Remark, long Flags, long Color, long Cookie) override {
        CComBSTR remark(Remark);
        if (Remark && !remark) _com_issue_error(E_OUTOFMEMORY);
        kvo::sdk::SinkSnapshot<Sink> sinks(Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnEvent(DevNo, ChannelNo, Type, ID, NumberOfOccurrence, Time, remark.m_str, Flags, Color);
    }
    void OnAuxiliarySignal(long DevNo, long ChannelNo, long Signal, long Count, long Cookie) override {
        kvo::sdk::SinkSnapshot<Sink> sinks(Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnAuxiliarySignal(DevNo, ChannelNo, Signal, Count);
    }
    void OnStateChanged(long DevNo, long ChannelNo, long Param, long Cookie) override {
        kvo::sdk::SinkSnapshot<Sink> sinks(Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnStateChanged(DevNo, ChannelNo, Param);
    }

protected:
    T* Owner() { return static_cast<T*>(this); }
};
