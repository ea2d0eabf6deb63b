// The UlmarDAD module's library object: its ATL module with the object map,
// the application, and the four entry points the station calls.
#include "UlmarDADApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMUlmarDAD_Detector.h"
#include "COMUlmarDAD_DetectorProperty.h"
#include "KvoVakuUlmarDAD_h.h"

#include "COMUlmarDAD_DetectorMonitor.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsUlmarDAD_Detector, COMUlmarDAD_Detector)
    OBJECT_ENTRY(CLSID_CclsUlmarDAD_DetectorProperty, COMUlmarDAD_DetectorProperty)
    OBJECT_ENTRY(CLSID_CclsUlmarDAD_DetectorMonitor, COMUlmarDAD_DetectorMonitor)
END_OBJECT_MAP()

CUlmarDADApp::CUlmarDADApp() : CModuleApp(L"KvoVakuUlmarDAD", _Module, ObjectMap, LIBID_LibVakuUlmarDAD) {}

CUlmarDADApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
