// A module that carries the grid kit as an instrument module does: its
// application builds a grid at start-up, which registers "MFCGridCtrl"
// under the module's own instance. Built twice (two modules).
#include <afxwin.h>
#include <objbase.h>

#include "GridCtrl.h"

namespace {

class CGridModuleApp : public CWinApp {
public:
    CGridModuleApp() : CWinApp(L"KvoGridModule") {}

    BOOL InitInstance() override {
        m_pGrid = new CGridCtrl(3, 3, 1, 1);
        m_pGrid->SetItemText(0, 1, L"Header");
        return CWinApp::InitInstance();
    }
    int ExitInstance() override {
        delete m_pGrid;
        m_pGrid = nullptr;
        return CWinApp::ExitInstance();
    }

private:
    CGridCtrl* m_pGrid = nullptr;
};

CGridModuleApp theApp;

}  // namespace

STDAPI DllCanUnloadNow(void) { return S_OK; }

STDAPI DllGetClassObject(REFCLSID, REFIID, LPVOID* ppv) {
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllRegisterServer(void) { return S_OK; }
STDAPI DllUnregisterServer(void) { return S_OK; }
