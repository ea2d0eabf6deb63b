// The Tavra module's library object: its ATL module with the object map,
// the application, and the four entry points the station calls.
#include "TavraApp.h"

#include <clocale>

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMTavra_Detector.h"
#include "COMTavra_MathDetector.h"
#include "COMTavra_PDADetector.h"
#include "HiResTimer.h"
#include "KvoVakuTavra_h.h"
#include "TavraFactory.h"
#include "kvo/win/guid.h"

// Constructed before the application and destroyed after it.
CComModule _Module;

// The order is the order registration walks. The property and monitor
// controls are described in the type library but not made here yet: asking
// for one answers CLASS_E_CLASSNOTAVAILABLE.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_CclsTavra_Detector, COMTavra_Detector)
    OBJECT_ENTRY(CLSID_CclsTavra_MathDetector, COMTavra_MathDetector)
    OBJECT_ENTRY(CLSID_CclsTavra_PDADetector, COMTavra_PDADetector)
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

namespace {

// The marks by which the station recognises the library as an SDK
// instrument module.
struct TypeLibMark {
    const wchar_t* name;
    const wchar_t* value;
};
constexpr TypeLibMark kMarks[] = {{L"CONTROLLER", L"SDK"}, {L"Kvo", L"Control"}};
// Every mark that a version of the module ever wrote; all go at
// unregistration so that the type library's key can go with them.
constexpr const wchar_t* kAllMarks[] = {L"CONTROLLER", L"QNB", L"Kvo", L"ZRT"};

CString TypeLibKeyPath() {
    CString path = L"TypeLib\\";
    path += kvo::win::guidToString(LIBID_LibVakuTavra).c_str();
    return path;
}

// The type library's registration made the key: it is opened, never
// created, so that a failed registration leaves no half-made key behind.
// A mark that cannot be written fails the registration: the station would
// not recognise a module registered without them.
HRESULT WriteTypeLibMarks() {
    HKEY libKey = nullptr;
    LONG rc = RegOpenKeyEx(HKEY_CLASSES_ROOT, TypeLibKeyPath(), 0, KEY_READ | KEY_WRITE, &libKey);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const TypeLibMark& mark : kMarks) {
        HKEY markKey = nullptr;
        rc = RegCreateKeyEx(libKey, mark.name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                            &markKey, nullptr);
        if (rc != ERROR_SUCCESS) break;
        const DWORD bytes = static_cast<DWORD>((wcslen(mark.value) + 1) * sizeof(wchar_t));
        rc = RegSetValueEx(markKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(mark.value), bytes);
        RegCloseKey(markKey);
        if (rc != ERROR_SUCCESS) break;
    }
    RegCloseKey(libKey);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

void DeleteTypeLibMarks() {
    HKEY libKey = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, TypeLibKeyPath(), 0, KEY_READ | KEY_WRITE, &libKey) != ERROR_SUCCESS) return;
    for (const wchar_t* name : kAllMarks) RegDeleteKey(libKey, name);  // a missing mark is fine
    RegCloseKey(libKey);
}

}  // namespace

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
    return WriteTypeLibMarks();
}

STDAPI DllUnregisterServer(void) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    DeleteTypeLibMarks();
    return _Module.UnregisterServer(TRUE);
}
