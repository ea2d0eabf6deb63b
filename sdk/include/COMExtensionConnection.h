// What an object of a station extension keeps of the station while it is
// connected: the extension and the instrument window it was given, one
// reference on each. A new connection gives the earlier windows back; so do
// a disconnection (also one without a connection, which finds nothing) and
// the object's end, should the station never disconnect. Not locked: the
// station makes one call at a time per object.
#pragma once

#include "KvoExtensionHost_h.h"

class COMExtensionConnection {
public:
    COMExtensionConnection() = default;
    ~COMExtensionConnection() { Release(); }
    COMExtensionConnection(const COMExtensionConnection&) = delete;
    COMExtensionConnection& operator=(const COMExtensionConnection&) = delete;

    // Either may be null.
    void Keep(IExtension* extension, IInstrument* instrument) {
        if (extension) extension->AddRef();
        if (instrument) instrument->AddRef();
        Release();
        m_pExtension = extension;
        m_pInstrument = instrument;
    }
    void Release() {
        IExtension* extension = m_pExtension;
        IInstrument* instrument = m_pInstrument;
        m_pExtension = nullptr;
        m_pInstrument = nullptr;
        if (extension) extension->Release();
        if (instrument) instrument->Release();
    }

    IExtension* GetExtension() const { return m_pExtension; }
    IInstrument* GetInstrument() const { return m_pInstrument; }

private:
    IExtension* m_pExtension = nullptr;
    IInstrument* m_pInstrument = nullptr;
};
