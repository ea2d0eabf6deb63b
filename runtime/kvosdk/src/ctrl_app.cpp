#include "CtrlApp.h"

#include "kvo/mfc/module_state.h"
#include "kvobase.h"

CCtrlApp::CCtrlApp(LPCTSTR lpszAppName) : CWinApp(lpszAppName) {}

CCtrlApp::~CCtrlApp() = default;

CCtrlApp* GetCtrlApp() { return dynamic_cast<CCtrlApp*>(AfxGetApp()); }

LONG GetDemoMode() {
    CCtrlApp* app = GetCtrlApp();
    return app ? app->GetDemoValue() : 0;
}

void SetDemoMode(LONG value) {
    CCtrlApp* app = GetCtrlApp();
    if (!KVO_ASSERT(app != nullptr)) return;
    app->SetDemoValue(value);
}

bool IsDemoMode() { return GetDemoMode() != 0; }
