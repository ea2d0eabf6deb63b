// The Gantu module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "GantuApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMGantu_LC.h"
#include "COMGantu_LCMonitor.h"
#include "COMGantu_LCProperty.h"
#include "KvoVakuGantu_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsGantu_LC, COMGantu_LC)
    OBJECT_ENTRY(CLSID_CclsGantu_LCMonitor, COMGantu_LCMonitor)
    OBJECT_ENTRY(CLSID_CclsGantu_LCProperty, COMGantu_LCProperty)
END_OBJECT_MAP()

CGantuApp::CGantuApp() : CModuleApp(L"KvoVakuGantu", _Module, ObjectMap, LIBID_LibVakuGantu) {}

CGantuApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
