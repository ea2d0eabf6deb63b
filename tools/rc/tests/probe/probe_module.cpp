// A tiny module for the host-side tests of the library entry: its
// application records InitInstance and ExitInstance in the file the setting
// KVO_RCTEST_LOG names, fails InitInstance when KVO_RCTEST_FAIL_INIT is
// set, and DllRegisterServer starts a thread of the module that runs until
// the named event "KvoRcProbeStop" is set.
#include <afxwin.h>

#include <fstream>
#include <string>

#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"
#include "probe_resource.h"

namespace {

void note(const std::string& line) {
    if (auto path = kvo::win::setting("KVO_RCTEST_LOG")) std::ofstream(*path, std::ios::app) << line << "\n";
}

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override {
        HINSTANCE self = kvo::win::moduleOfAddress(this);
        bool stateOk = AfxGetApp() == this && m_hInstance == self && AfxGetInstanceHandle() == self &&
                       AfxGetResourceHandle() == self;
        CString text;
        bool stringOk = text.LoadString(IDS_PROBE_NAME) && text == L"Probe module string";
        note(std::string("init ") + (stateOk ? "state-ok" : "state-wrong") + (stringOk ? " string-ok" : " string-wrong"));
        return kvo::win::settingFlag("KVO_RCTEST_FAIL_INIT") ? FALSE : TRUE;
    }
    int ExitInstance() override {
        note("exit");
        return 0;
    }
};

CProbeApp theApp;

DWORD WINAPI worker(LPVOID) {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, L"KvoRcProbeStop");
    WaitForSingleObject(stop, 20000);
    CloseHandle(stop);
    return 0;
}

}  // namespace

extern "C" KVO_API HRESULT DllCanUnloadNow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllCanUnloadNow();
}

extern "C" KVO_API HRESULT DllGetClassObject(const GUID&, const GUID&, void** ppv) {
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" KVO_API HRESULT DllRegisterServer() {
    HANDLE h = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    if (!h) return E_FAIL;
    CloseHandle(h);
    return S_OK;
}

extern "C" KVO_API HRESULT DllUnregisterServer() { return S_OK; }
