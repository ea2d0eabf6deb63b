// COMBase (family A): the subdevice object of the family-A modules, whose
// interface list carries IVialIdentification between ISequenceExt and
// IKvoPrint. Every method but IdentifyVial is the shared one of
// COMBaseCore.h; the family-B object (familyb/COMBase.h) differs only in
// leaving IVialIdentification out. Created by ATL's class factory; called on
// the station's threads (multi-threaded model).
#pragma once

#include "COMBaseCore.h"

template <class Itf, class EventsProxy, const IID* pDiid, class T, const CLSID* pclsid>
class COMBase : public COMBaseCore<Itf, EventsProxy, pDiid, T, pclsid, IVialIdentification> {
public:
    BEGIN_COM_MAP(COMBase)
    COM_INTERFACE_ENTRY_IID(kvo::com::uuid_of<Itf>(), Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoBase, Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoPrint, IKvoPrint)
    COM_INTERFACE_ENTRY_IID(IID_IVialIdentification, IVialIdentification)
    COM_INTERFACE_ENTRY_IID(IID_IConnectionPointContainer, IConnectionPointContainerImpl<T>)
    COM_INTERFACE_ENTRY_IID(IID_IDigIO, IDigIO)
    COM_INTERFACE_ENTRY_IID(IID_IInfo, IInfo)
    COM_INTERFACE_ENTRY_IID(IID_ISequenceExt, ISequenceExt)
    END_COM_MAP()

    // The modules identify no vials.
    HRESULT IdentifyVial(LONG, LONG, LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
};
