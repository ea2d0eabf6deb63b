// The Qor module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "QorApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMQor_Detector.h"
#include "COMQor_DetectorMonitor.h"
#include "COMQor_DetectorProperty.h"
#include "COMQor_PDADetector.h"
#include "COMQor_PDADetectorMonitor.h"
#include "COMQor_PDADetectorProperty.h"
#include "HiResTimer.h"
#include "KvoVakuQor_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsQor_Detector, COMQor_Detector)
    OBJECT_ENTRY(CLSID_CclsQor_PDADetector, COMQor_PDADetector)
    OBJECT_ENTRY(CLSID_CclsQor_DetectorMonitor, COMQor_DetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsQor_PDADetectorMonitor, COMQor_PDADetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsQor_DetectorProperty, COMQor_DetectorProperty)
    OBJECT_ENTRY(CLSID_CclsQor_PDADetectorProperty, COMQor_PDADetectorProperty)
END_OBJECT_MAP()

CQorApp::CQorApp() : CModuleApp(L"KvoVakuQor", _Module, ObjectMap, LIBID_LibVakuQor) {
    // The protocols time their exchanges from the first call on.
    InitHiResTimer();
}

CQorApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
