// Current module state per thread and the global helpers over it.
#include <windows.h>

#include <mutex>

#include "kvo/mfc/module_state.h"
#include "kvo/mfc/winapp.h"
#include "kvo/win/cstring.h"
#include "kvo/win/resource.h"

namespace {

// A plain pointer: no thread-local destructor, safe in threads that outlive
// any module.
thread_local AFX_MODULE_STATE* t_currentState = nullptr;

// The host program's state. A static object, not a heap one: this library
// may be unloaded together with the last module that brought it in.
constinit AFX_MODULE_STATE g_appState(FALSE);
std::once_flag g_appStateOnce;

AFX_MODULE_STATE& appState() {
    std::call_once(g_appStateOnce, [] {
        g_appState.m_hCurrentInstanceHandle = g_appState.m_hCurrentResourceHandle = GetModuleHandleW(nullptr);
    });
    return g_appState;
}

// CString::LoadString asks the current module state for its resources.
// Uninstalled when this library unloads, so no pointer into it survives.
struct ResourceProviderInstaller {
    ResourceProviderInstaller() { kvo::win::setResourceHandleProvider(&AfxGetResourceHandle); }
    ~ResourceProviderInstaller() { kvo::win::setResourceHandleProvider(nullptr); }
} installer;

bool hasResource(HINSTANCE h, LPCTSTR name, LPCTSTR type) {
    return h && FindResourceW(h, name, type) != nullptr;
}

}  // namespace

namespace kvo::mfc {

AFX_MODULE_STATE* setCurrentModuleState(AFX_MODULE_STATE* state) {
    AFX_MODULE_STATE* prev = t_currentState;
    t_currentState = state;
    return prev;
}

void forgetModuleState(AFX_MODULE_STATE* state) {
    if (t_currentState == state) t_currentState = nullptr;
}

}  // namespace kvo::mfc

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState)
    : m_pPrevModuleState(kvo::mfc::setCurrentModuleState(pNewState)) {}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { kvo::mfc::setCurrentModuleState(m_pPrevModuleState); }

AFX_MODULE_STATE* AfxGetAppModuleState() { return &appState(); }

AFX_MODULE_STATE* AfxGetModuleState() { return t_currentState ? t_currentState : &appState(); }

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

void AfxSetResourceHandle(HINSTANCE hInstResource) { AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource; }

HINSTANCE AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType) {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    if (hasResource(s->m_hCurrentResourceHandle, lpszName, lpszType)) return s->m_hCurrentResourceHandle;
    if (hasResource(s->m_hCurrentInstanceHandle, lpszName, lpszType)) return s->m_hCurrentInstanceHandle;
    if (lpszName && lpszType) {
        if (auto found = kvo::res::findResource(s->m_hCurrentResourceHandle, kvo::res::ResId(lpszName),
                                                kvo::res::ResId(lpszType)))
            return found->module;
    }
    return s->m_hCurrentResourceHandle;
}
