/*
 * Ties an application object to the module state that is current when it is built, and clears that
 * entry when the object goes. The instance handle is copied once, so the state must be current and
 * filled in before construction. The default start and exit hooks do nothing but report success.
 */
#include <cwchar>
#include <initializer_list>

#include "kvo/mfc/module_state.h"
#include "kvo/mfc/winapp.h"

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (lpszAppName) {
        std::size_t n = std::wcslen(lpszAppName);
        auto* copy = new wchar_t[n + 1];
        std::wmemcpy(copy, lpszAppName, n + 1);
        m_pszAppName = copy;
    }
    AFX_MODULE_STATE* state = AfxGetModuleState();
    state->m_pCurrentWinApp = this;
    state->m_lpszCurrentAppName = m_pszAppName;
    m_hInstance = state->m_hCurrentInstanceHandle;
}

CWinApp::~CWinApp() {
    // The state this app registered in may be any thread's current one now;
    // look in the states that can hold it.
    for (AFX_MODULE_STATE* s : {AfxGetModuleState(), AfxGetAppModuleState()}) {
        // An entry that a later application object has taken over is left alone.
        if (s->m_pCurrentWinApp == this) {
            s->m_pCurrentWinApp = nullptr;
            // The state shares the name buffer freed below, so its pointer must go too.
            s->m_lpszCurrentAppName = nullptr;
        }
    }
    delete[] m_pszAppName;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::DoWaitCursor(int nCode) {
    if (nCode > 0) {
        ++m_nWaitCursorCount;
    } else if (nCode < 0 && m_nWaitCursorCount > 0) {
        // Surplus releases at zero are ignored.
        --m_nWaitCursorCount;
    }
}
