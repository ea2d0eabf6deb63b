// ISampleSink: how a module's data handlers hand samples to a channel with
// control over the station's data event. CSampleWriter<Base> gives it to a
// point-buffer channel kind.
//
// One data frame or line of an instrument often carries every channel. The
// runtime announces each write to the station by itself, which woke the
// station once per channel per frame; the station reads every channel when
// it is woken, so the handlers write all but the last channel of a frame
// quietly and let that one announce the frame. Called on the receive thread
// (and the demo poll), under no lock of the module.
#pragma once

#include "SubDevice.h"

class ISampleSink {
public:
    virtual ~ISampleSink() = default;
    // Appends `count` values while the channel is active (`newArray`: as one
    // array, a spectrum). `announce` false leaves the station's data event
    // to another write of the same frame.
    virtual bool AppendSamples(int count, const double* values, bool newArray, bool announce) = 0;
};

template <class Base>
class CSampleWriter : public Base, public ISampleSink {
public:
    bool AppendSamples(int count, const double* values, bool newArray, bool announce) override {
        // The runtime announces a write only while no announcement of this
        // channel is pending; marking one pending keeps this write quiet
        // until the station reads the channel, which it does on the frame's
        // own announcement.
        if (!announce) Base::m_bDataNoticePending.store(true);
        return Base::AppendData(count, values, newArray);
    }
};
