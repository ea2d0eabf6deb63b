// Per-module framework state.
//
// Every module carries its own AFX_MODULE_STATE (AfxGetStaticModuleState,
// from the static part linked into each module): its instance and resource
// handles and its application object. Each thread has a current module
// state; module code switches to its own with AFX_MANAGE_STATE at every
// entry from outside (COM calls, exports, window procedures), so that
// AfxGetApp, AfxGetInstanceHandle, AfxGetResourceHandle and
// CString::LoadString answer for that module. A thread that never switched
// sees the process's own state (the host program's).
#pragma once

#include "kvo/win/types.h"

class CWinApp;

// Trivially destructible on purpose: a module's state must outlive the
// module's other statics during unload.
struct KVO_API AFX_MODULE_STATE {
    // constexpr: a module's state is constant-initialised, so it is ready
    // before any of the module's constructors runs.
    constexpr explicit AFX_MODULE_STATE(BOOL bDLL = FALSE) : m_bDLL(bDLL) {}

    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    LPCTSTR m_lpszCurrentAppName = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
    BOOL m_bDLL = FALSE;
};

// Switches the calling thread to a module state for a scope.
class KVO_API AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevModuleState;
};
using AFX_MAINTAIN_STATE = AFX_MAINTAIN_STATE2;

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

KVO_API AFX_MODULE_STATE* AfxGetModuleState();
KVO_API AFX_MODULE_STATE* AfxGetAppModuleState();  // the host program's state
KVO_API CWinApp* AfxGetApp();
KVO_API HINSTANCE AfxGetInstanceHandle();
KVO_API HINSTANCE AfxGetResourceHandle();
KVO_API void AfxSetResourceHandle(HINSTANCE hInstResource);
// The module whose resources hold (name, type): the current resource
// handle, the current instance, then the SDK and base runtimes. Falls back
// to AfxGetResourceHandle.
KVO_API HINSTANCE AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType);

// Defined by the static part linked into each module; hidden, so each
// module answers its own.
KVO_HIDDEN AFX_MODULE_STATE* AfxGetStaticModuleState();
// S_OK when no thread started by this module is still running.
extern "C" KVO_HIDDEN HRESULT AfxDllCanUnloadNow();

namespace kvo::mfc {
// The calling thread's current state; null means "the host's". Answers
// the previous value (which may be null).
KVO_API AFX_MODULE_STATE* setCurrentModuleState(AFX_MODULE_STATE* state);
// Drops `state` as the calling thread's current one (a module unloading).
KVO_API void forgetModuleState(AFX_MODULE_STATE* state);
}  // namespace kvo::mfc
