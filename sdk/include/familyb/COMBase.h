// COMBase (family B): the subdevice object of the family-B modules (the
// pumps, the thermostat, the auxiliary signal box and the family-B
// detector). Its methods are the shared ones of COMBaseCore.h, so it answers
// every call as the family-A object does; it differs in its interface list
// only: it has no IVialIdentification, so a query for it fails and IKvoPrint
// follows ISequenceExt. The pump, thermostat and auxiliary kinds fire
// through the generic kind-events proxy over ICOMBaseEvents (five events, no
// data events); the family-B detector keeps the detector proxy.
//
// It lives in the namespace kvo::sdk::familyb so that a module may compile
// family-A templates (the detector proxy) beside it. Created by ATL's class
// factory (CComObject over the module class); called on the station's
// threads (multi-threaded model).
#pragma once

#include "COMBaseCore.h"
#include "COMBaseEventsProxy.h"

// The sink layouts of the pump's and the thermostat's event points.
using I_LCEvents = ILCEvents;
using I_ThermostatEvents = IThermostatEvents;
using I_AuxiliaryEvents = IAuxiliaryEvents;

namespace kvo::sdk::familyb {

// The generic kind-events proxy of a family-B kind: the kind's sinks, its
// events identifier and ICOMBaseEvents as the device model's view.
template <class T, class Sink, const IID* pDiid>
using KindEventsProxy = COMBaseEventsProxy<T, Sink, pDiid, ICOMBaseEvents>;

template <class Itf, class EventsProxy, const IID* pDiid, class T, const CLSID* pclsid>
class COMBase : public COMBaseCore<Itf, EventsProxy, pDiid, T, pclsid> {
public:
    // IConnectionPointContainer is one entry here; a second entry for the
    // same identifier could never be reached.
    BEGIN_COM_MAP(COMBase)
    COM_INTERFACE_ENTRY_IID(kvo::com::uuid_of<Itf>(), Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoBase, Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoPrint, IKvoPrint)
    COM_INTERFACE_ENTRY_IID(IID_IConnectionPointContainer, IConnectionPointContainerImpl<T>)
    COM_INTERFACE_ENTRY_IID(IID_IDigIO, IDigIO)
    COM_INTERFACE_ENTRY_IID(IID_IInfo, IInfo)
    COM_INTERFACE_ENTRY_IID(IID_ISequenceExt, ISequenceExt)
    END_COM_MAP()
};

}  // namespace kvo::sdk::familyb
