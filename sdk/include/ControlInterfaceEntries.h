// The COM map entries every control of the framework answers after its own
// interface, in the order the station's container asks for them: drawing,
// in-place activation, the control and object, persistence, property
// pages, quick activation, data and class information; and the framework's
// implementations of those interfaces, one base for a control's class.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

// T: the control's final class; its type library and class identifier for
// the class information.
template <class T, const GUID* plibid, const CLSID* pclsid>
class ATL_NO_VTABLE CKvoControlInterfaces : public IPersistStreamInitImpl<T>,
                                            public IOleControlImpl<T>,
                                            public IOleObjectImpl<T>,
                                            public IOleInPlaceActiveObjectImpl<T>,
                                            public IViewObjectExImpl<T>,
                                            public IOleInPlaceObjectWindowlessImpl<T>,
                                            public IPersistStorageImpl<T>,
                                            public ISpecifyPropertyPagesImpl<T>,
                                            public IQuickActivateImpl<T>,
                                            public IDataObjectImpl<T>,
                                            public IProvideClassInfo2Impl<pclsid, nullptr, plibid> {};

#define KVO_CONTROL_INTERFACE_ENTRIES                             \
    COM_INTERFACE_ENTRY(IViewObjectEx)                            \
    COM_INTERFACE_ENTRY(IViewObject2)                             \
    COM_INTERFACE_ENTRY(IViewObject)                              \
    COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)              \
    COM_INTERFACE_ENTRY(IOleInPlaceObject)                        \
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless) \
    COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)                  \
    COM_INTERFACE_ENTRY(IOleControl)                              \
    COM_INTERFACE_ENTRY(IOleObject)                               \
    COM_INTERFACE_ENTRY(IPersistStreamInit)                       \
    COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)            \
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)                    \
    COM_INTERFACE_ENTRY(IQuickActivate)                           \
    COM_INTERFACE_ENTRY(IPersistStorage)                          \
    COM_INTERFACE_ENTRY(IDataObject)                              \
    COM_INTERFACE_ENTRY(IProvideClassInfo)                        \
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
