// The Heliq module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "HeliqApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMHeliq_Thermostat.h"
#include "COMHeliq_ThermostatMonitor.h"
#include "COMHeliq_ThermostatProperty.h"
#include "KvoVakuHeliq_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsHeliq_Thermostat, COMHeliq_Thermostat)
    OBJECT_ENTRY(CLSID_CclsHeliq_ThermostatMonitor, COMHeliq_ThermostatMonitor)
    OBJECT_ENTRY(CLSID_CclsHeliq_ThermostatProperty, COMHeliq_ThermostatProperty)
END_OBJECT_MAP()

CHeliqApp::CHeliqApp() : CModuleApp(L"KvoVakuHeliq", _Module, ObjectMap, LIBID_LibVakuHeliq) {}

CHeliqApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
