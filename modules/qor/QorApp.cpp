// The Qor module's library object: its ATL module with the object map, the
// application, and the four entry points the station calls.
#include "QorApp.h"

#include <clocale>

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMQor_Detector.h"
#include "COMQor_DetectorProperty.h"
#include "COMQor_PDADetector.h"
#include "COMQor_PDADetectorMonitor.h"
#include "COMQor_PDADetectorProperty.h"
#include "HiResTimer.h"
#include "KvoVakuQor_h.h"
#include "QorFactory.h"
#include "TypeLibMarks.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsQor_Detector, COMQor_Detector)
    OBJECT_ENTRY(CLSID_CclsQor_PDADetector, COMQor_PDADetector)
    OBJECT_ENTRY(CLSID_CclsQor_PDADetectorMonitor, COMQor_PDADetectorMonitor)
    OBJECT_ENTRY(CLSID_CclsQor_DetectorProperty, COMQor_DetectorProperty)
    OBJECT_ENTRY(CLSID_CclsQor_PDADetectorProperty, COMQor_PDADetectorProperty)
END_OBJECT_MAP()

CQorApp::CQorApp() : CCtrlApp(L"KvoVakuQor") {
    // The protocols time their exchanges from the first call on.
    InitHiResTimer();
}

CQorApp::~CQorApp() = default;

BOOL CQorApp::InitInstance() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    _Module.Init(ObjectMap, m_hInstance, &LIBID_LibVakuQor);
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

int CQorApp::ExitInstance() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    _Module.Term();
    return CCtrlApp::ExitInstance();
}

CControlModuleFactory* CQorApp::GetFactory() {
    // The factory holds no data, so one object serves every thread.
    static CQorFactory factory;
    return &factory;
}

CQorApp theApp;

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
    return kvo::sdk::WriteTypeLibMarks(LIBID_LibVakuQor);
}

STDAPI DllUnregisterServer(void) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    kvo::sdk::DeleteTypeLibMarks(LIBID_LibVakuQor);
    return _Module.UnregisterServer(TRUE);
}
