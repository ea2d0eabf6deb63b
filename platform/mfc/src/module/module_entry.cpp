// The static part of the framework linked into every module: the module's
// own state and its library entry. Everything here is hidden except
// DllMain, so each module has its own copy.
#include <windows.h>

#include "kvo/mfc/module_state.h"
#include "kvo/mfc/winapp.h"
#include "kvo/win/kernel.h"

namespace {

constinit AFX_MODULE_STATE g_moduleState(TRUE);
AFX_MODULE_STATE* g_stateBeforeLoad = nullptr;
bool g_initialized = false;  // InitInstance succeeded; ExitInstance is owed

// Runs before the module's other statics so that its application object
// registers in this module's state, and resources load from this module.
struct StaticStateActivation {
    StaticStateActivation() {
        HINSTANCE self = kvo::win::moduleOfAddress(&g_moduleState);
        g_moduleState.m_hCurrentInstanceHandle = g_moduleState.m_hCurrentResourceHandle = self;
        g_stateBeforeLoad = kvo::mfc::setCurrentModuleState(&g_moduleState);
    }
    ~StaticStateActivation() {
        // Loaded without the library entry: do not leave the thread on a
        // state that is about to be unmapped.
        kvo::mfc::forgetModuleState(&g_moduleState);
    }
};
__attribute__((init_priority(101))) StaticStateActivation g_activation;

BOOL attach(HINSTANCE hInstance) {
    g_moduleState.m_hCurrentInstanceHandle = g_moduleState.m_hCurrentResourceHandle = hInstance;
    BOOL ok = TRUE;
    {
        AFX_MANAGE_STATE(&g_moduleState);
        if (CWinApp* app = g_moduleState.m_pCurrentWinApp) {
            app->m_hInstance = hInstance;
            try {
                ok = app->InitInstance();
            } catch (...) {
                // Nothing may escape into the loader.
                ok = FALSE;
            }
            if (ok) {
                g_initialized = true;
            } else {
                try {
                    app->ExitInstance();
                } catch (...) {
                }
            }
        }
    }
    // Back to what the loading thread had before our statics switched it.
    kvo::mfc::setCurrentModuleState(g_stateBeforeLoad);
    return ok;
}

void detach() {
    if (!g_initialized) return;
    g_initialized = false;
    AFX_MANAGE_STATE(&g_moduleState);
    if (CWinApp* app = g_moduleState.m_pCurrentWinApp) {
        try {
            app->ExitInstance();
        } catch (...) {
        }
    }
}

}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_moduleState; }

extern "C" HRESULT AfxDllCanUnloadNow() {
    return kvo::win::liveThreadCount(kvo::win::moduleOfAddress(&g_moduleState)) == 0 ? S_OK : S_FALSE;
}

extern "C" KVO_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return attach(hInstance);
    case DLL_PROCESS_DETACH:
        detach();
        return TRUE;
    default:
        return TRUE;
    }
}
