// The application object: one per module. Its constructor registers it in
// the module state current at construction (the module's own, during the
// module's static construction); the library entry then runs InitInstance
// on load and ExitInstance on unload inside that state.
#pragma once

#include "kvo/win/cobject.h"
#include "kvo/win/types.h"

class KVO_API CWinApp : public CObject {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE makes the module's load fail.
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    HINSTANCE m_hInstance = nullptr;
    LPCTSTR m_pszAppName = nullptr;  // owned copy
    LPCTSTR m_pszExeName = nullptr;
};
