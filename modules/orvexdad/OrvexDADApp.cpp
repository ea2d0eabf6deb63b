// The OrvexDAD module's library object: its ATL module with the object map,
// the application, and the four entry points the station calls.
#include "OrvexDADApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMOrvexDAD_Detector.h"
#include "COMOrvexDAD_DetectorMonitor.h"
#include "COMOrvexDAD_DetectorProperty.h"
#include "COMOrvexDAD_PDADetector.h"
#include "COMOrvexDAD_PDADetectorMonitor.h"
#include "COMOrvexDAD_PDADetectorProperty.h"
#include "HiResTimer.h"
#include "KvoVakuOrvexDAD_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsOrvexDAD_Detector, COMOrvexDAD_Detector)
    OBJECT_ENTRY(CLSID_CclsOrvexDAD_PDADetector, COMOrvexDAD_PDADetector)
    OBJECT_ENTRY(CLSID_CclsOrvexDAD_DetectorMonitor, COMOrvexDAD_DetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsOrvexDAD_PDADetectorMonitor, COMOrvexDAD_PDADetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsOrvexDAD_DetectorProperty, COMOrvexDAD_DetectorProperty)
    OBJECT_ENTRY(CLSID_CclsOrvexDAD_PDADetectorProperty, COMOrvexDAD_PDADetectorProperty)
END_OBJECT_MAP()

COrvexDADApp::COrvexDADApp() : CModuleApp(L"KvoVakuOrvexDAD", _Module, ObjectMap, LIBID_LibVakuOrvexDAD) {
    // The protocols time their exchanges from the first call on.
    InitHiResTimer();
}

COrvexDADApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
