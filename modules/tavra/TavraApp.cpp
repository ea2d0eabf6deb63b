// The Tavra module's library object: its ATL module with the object map,
// the application, and the four entry points the station calls.
#include "TavraApp.h"

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMTavra_Detector.h"
#include "COMTavra_DetectorMonitor.h"
#include "COMTavra_DetectorProperty.h"
#include "COMTavra_MathDetector.h"
#include "COMTavra_MathDetectorMonitor.h"
#include "COMTavra_MathDetectorProperty.h"
#include "COMTavra_PDADetector.h"
#include "COMTavra_PDADetectorMonitor.h"
#include "COMTavra_PDADetectorProperty.h"
#include "HiResTimer.h"
#include "KvoVakuTavra_h.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsTavra_Detector, COMTavra_Detector)
    OBJECT_ENTRY(CLSID_CclsTavra_MathDetector, COMTavra_MathDetector)
    OBJECT_ENTRY(CLSID_CclsTavra_PDADetector, COMTavra_PDADetector)
    OBJECT_ENTRY(CLSID_CclsTavra_DetectorMonitor, COMTavra_DetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsTavra_MathDetectorMonitor, COMTavra_MathDetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsTavra_PDADetectorMonitor, COMTavra_PDADetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsTavra_DetectorProperty, COMTavra_DetectorProperty)
    OBJECT_ENTRY(CLSID_CclsTavra_MathDetectorProperty, COMTavra_MathDetectorProperty)
    OBJECT_ENTRY(CLSID_CclsTavra_PDADetectorProperty, COMTavra_PDADetectorProperty)
END_OBJECT_MAP()

CTavraApp::CTavraApp() : CModuleApp(L"KvoVakuTavra", _Module, ObjectMap, LIBID_LibVakuTavra) {
    // The protocols time their exchanges from the first call on.
    InitHiResTimer();
}

CTavraApp theApp;

STDAPI DllCanUnloadNow(void) { return theApp.CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return theApp.GetClassObject(rclsid, riid, ppv); }

STDAPI DllRegisterServer(void) { return theApp.RegisterServer(); }

STDAPI DllUnregisterServer(void) { return theApp.UnregisterServer(); }
