// The Ubra module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "UbraApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMUbra_LC.h"
#include "COMUbra_LCProperty.h"
#include "COMUbra_LCMonitor.h"
#include "KvoVakuUbra_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsUbra_LC, COMUbra_LC)
    OBJECT_ENTRY(CLSID_CclsUbra_LCMonitor, COMUbra_LCMonitor)
    OBJECT_ENTRY(CLSID_CclsUbra_LCProperty, COMUbra_LCProperty)
END_OBJECT_MAP()

CUbraApp::CUbraApp() : CModuleApp(L"KvoVakuUbra", _Module, ObjectMap, LIBID_LibVakuUbra) {}

CUbraApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
