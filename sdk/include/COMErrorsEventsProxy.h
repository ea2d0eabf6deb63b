// The IErrors point of a subdevice object: errors, events and barcodes of
// the device. See COMBaseEventsProxy.h for the cookie rule and the firing.
#pragma once

#include "COMBaseEventsProxy.h"

template <class T, class Sink, const IID* piid, class Events = ICOMErrors>
class COMErrorsEventsProxy : public COMBaseEventsProxy<T, Sink, piid, Events> {
public:
    // Every sink receives the same string, which is freed after the last one.
    void OnBarcodeID(long DevNo, long ChannelNo, long Vial, LPCTSTR BarcodeID, long Cookie) override {
        CComBSTR barcode(BarcodeID);
        if (BarcodeID && !barcode) _com_issue_error(E_OUTOFMEMORY);
        kvo::sdk::SinkSnapshot<Sink> sinks(this->Owner(), this->m_vec, Cookie);
        for (Sink* s : sinks) s->OnBarcodeID(DevNo, ChannelNo, Vial, barcode.m_str);
    }
};
