// COrvexDADDetectorObject: the layer both OrvexDAD subdevice objects share
// between the framework's detector object (Base, over the kind interface
// Itf) and the module's class T: the framework's interfaces without
// IVialIdentification. The station asks a channel that answers it for
// vials, and this detector has none. Station's thread.
#pragma once

#include <atlcom.h>

template <class T, class Itf, class Base>
class COrvexDADDetectorObject : public Base {
public:
    BEGIN_COM_MAP(COrvexDADDetectorObject)
    COM_INTERFACE_ENTRY_IID(kvo::com::uuid_of<Itf>(), Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoBase, Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoPrint, IKvoPrint)
    COM_INTERFACE_ENTRY_IID(IID_IConnectionPointContainer, IConnectionPointContainerImpl<T>)
    COM_INTERFACE_ENTRY_IID(IID_IDigIO, IDigIO)
    COM_INTERFACE_ENTRY_IID(IID_IInfo, IInfo)
    COM_INTERFACE_ENTRY_IID(IID_ISequenceExt, ISequenceExt)
    END_COM_MAP()
};
