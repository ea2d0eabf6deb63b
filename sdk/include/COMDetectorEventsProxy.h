// The kind's event point of a detector subdevice object (IDetectorEvents,
// or IPDAEvents for spectral detectors): the base events plus the data
// events. See COMBaseEventsProxy.h for the cookie rule and the firing.
#pragma once

#include "COMBaseEventsProxy.h"
#include "kvobase.h"

template <class T, class Sink, const IID* piid>
class COMDetectorEventsProxy : public COMBaseEventsProxy<T, Sink, piid, ICOMDetectorEvents> {
public:
    void OnData(long DevNo, long ChannelNo, long Count, long Cookie) override {
        kvo::sdk::SinkSnapshot<Sink> sinks(this->Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnData(DevNo, ChannelNo, Count);
    }
    // The station's driver-started event is never fired by a module; a call
    // here is a fault of the device model.
    void OnDriverStarted(long State, long Cookie) override { KvoAssertFailed(L"COMDetectorEventsProxy", 49, L"false"); }
    void OnEndData(long DevNo, long ChannelNo, long State, long Cookie) override {
        kvo::sdk::SinkSnapshot<Sink> sinks(this->Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnEndData(DevNo, ChannelNo, State);
    }
};
