// The SDK runtime's exception. It is thrown as a pointer to a heap object
// (`throw new CSDKException(...)`) and caught as `CSDKException* e`; the
// catcher first calls e->ReportInfo(), then e->ReportError() to show the
// message, then e->Delete().
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/exception.h"
#include "kvo/win/types.h"

// What a runtime failure carries besides its message.
struct KVO_API SDKExceptionInfo {
    LONG m_nCode = 0;            // the runtime's error code (e.g. 1040 for a pipe that did not open)
    DWORD m_dwSystemError = 0;   // the operating-system error behind it, 0 when none
    CString m_strText;           // the message shown to the user
    CString m_strSource;         // where it happened (a pipe's description, a device), may be empty
};

class KVO_API CSDKException : public CException {
    DECLARE_DYNAMIC(CSDKException)
public:
    CSDKException(LONG code, DWORD systemError, LPCTSTR text, LPCTSTR source = nullptr);
    ~CSDKException() override;

    // Records the information part in the runtime's message log (see
    // kvo/sdk/messages.h). Only the first call records; catchers that pass
    // the exception on may call it again safely.
    void ReportInfo();

    // The message text; without one, "Runtime error <code>".
    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    LONG GetCode() const { return m_Info.m_nCode; }
    DWORD GetSystemError() const { return m_Info.m_dwSystemError; }
    const SDKExceptionInfo& GetInfo() const { return m_Info; }
    bool IsInfoReported() const { return m_bInfoReported; }

    // Allocates and throws one.
    [[noreturn]] static void Throw(LONG code, DWORD systemError, LPCTSTR text, LPCTSTR source = nullptr);

    SDKExceptionInfo m_Info;

private:
    bool m_bInfoReported = false;
};
