// The Ulvo module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "UlvoApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMUlvo_Detector.h"
#include "COMUlvo_DetectorMonitor.h"
#include "COMUlvo_DetectorProperty.h"
#include "KvoVakuUlvo_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsUlvo_Detector, COMUlvo_Detector)
    OBJECT_ENTRY(CLSID_CclsUlvo_DetectorMonitor, COMUlvo_DetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsUlvo_DetectorProperty, COMUlvo_DetectorProperty)
END_OBJECT_MAP()

CUlvoApp::CUlvoApp() : CModuleApp(L"KvoVakuUlvo", _Module, ObjectMap, LIBID_LibVakuUlvo) {}

CUlvoApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
