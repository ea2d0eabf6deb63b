// The application object: one per module. Its constructor registers it in
// the module state current at construction (the module's own, during the
// module's static construction); the library entry then runs InitInstance
// on load and ExitInstance on unload inside that state.
#pragma once

#include "kvo/win/cobject.h"
#include "kvo/win/types.h"

class CWnd;

class KVO_API CWinApp : public CObject {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE makes the module's load fail.
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // The wait state of CWaitCursor/BeginWaitCursor: +1 begins, -1 ends,
    // 0 restores. The window system draws no cursor; the count is the state.
    virtual void DoWaitCursor(int nCode);

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    int m_nWaitCursorCount = 0;
    LPCTSTR m_pszAppName = nullptr;  // owned copy
    LPCTSTR m_pszExeName = nullptr;
};
