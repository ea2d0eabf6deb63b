// The RiloHID module's library object: its ATL module with the object map,
// the application, and the four entry points the station calls.
#include "RiloHIDApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMRiloHID_SignalAuxiliary.h"
#include "COMRiloHID_SignalAuxiliaryMonitor.h"
#include "COMRiloHID_SignalAuxiliaryProperty.h"
#include "KvoVakuRiloHID_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsRiloHID_SignalAuxiliary, COMRiloHID_SignalAuxiliary)
    OBJECT_ENTRY(CLSID_CclsRiloHID_SignalAuxiliaryProperty, COMRiloHID_SignalAuxiliaryProperty)
    OBJECT_ENTRY(CLSID_CclsRiloHID_SignalAuxiliaryMonitor, COMRiloHID_SignalAuxiliaryMonitor)
END_OBJECT_MAP()

CRiloHIDApp::CRiloHIDApp() : CModuleApp(L"KvoVakuRiloHID", _Module, ObjectMap, LIBID_LibVakuRiloHID) {}

CRiloHIDApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
