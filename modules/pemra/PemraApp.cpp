// The Pemra module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "PemraApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMPemra_FRC.h"
#include "COMPemra_FRCMonitor.h"
#include "COMPemra_FRCProperty.h"
#include "KvoVakuPemra_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsPemra_FRC, COMPemra_FRC)
    OBJECT_ENTRY(CLSID_CclsPemra_FRCMonitor, COMPemra_FRCMonitor)
    OBJECT_ENTRY(CLSID_CclsPemra_FRCProperty, COMPemra_FRCProperty)
END_OBJECT_MAP()

CPemraApp::CPemraApp() : CModuleApp(L"KvoVakuPemra", _Module, ObjectMap, LIBID_LibVakuPemra) {}

CPemraApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
