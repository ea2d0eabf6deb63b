// The Tavra module's library object: its ATL module with the object map,
// the application, and the four entry points the station calls.
#include "TavraApp.h"

#include <clocale>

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
#include "TavraFactory.h"
#include "TypeLibMarks.h"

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

CTavraApp::CTavraApp() : CCtrlApp(L"KvoVakuTavra") {
    // The protocols time their exchanges from the first call on.
    InitHiResTimer();
}

CTavraApp::~CTavraApp() = default;

BOOL CTavraApp::InitInstance() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    _Module.Init(ObjectMap, m_hInstance, &LIBID_LibVakuTavra);
    // Numbers, money and times shown and typed follow the user's settings;
    // the other categories (character classes, collation) stay as they are.
    setlocale(LC_NUMERIC, "");
    setlocale(LC_MONETARY, "");
    setlocale(LC_TIME, "");
    RuntimeSetup();
    DWORD out1 = 0;
    DWORD out2 = 0;
    DWORD out3 = 0;
    RuntimeInstanceSetup(m_hInstance, &out1, &out2, &out3);
    return CCtrlApp::InitInstance();
}

int CTavraApp::ExitInstance() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    _Module.Term();
    return CCtrlApp::ExitInstance();
}

CControlModuleFactory* CTavraApp::GetFactory() {
    // The factory holds no data, so one object serves every thread.
    static CTavraFactory factory;
    return &factory;
}

CTavraApp theApp;

STDAPI DllCanUnloadNow(void) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return (AfxDllCanUnloadNow() == S_OK && _Module.GetLockCount() == 0) ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer(void) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const HRESULT hr = _Module.RegisterServer(TRUE);
    if (hr != S_OK) return hr;
    return kvo::sdk::WriteTypeLibMarks(LIBID_LibVakuTavra);
}

STDAPI DllUnregisterServer(void) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    kvo::sdk::DeleteTypeLibMarks(LIBID_LibVakuTavra);
    return _Module.UnregisterServer(TRUE);
}
