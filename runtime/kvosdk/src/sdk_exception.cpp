/*
 * Carries a runtime error's code, system error, text and source as an MFC exception, filled at
 * construction and later read for the log or for a caller's message buffer.
 */
#include "SDKException.h"

#include <cwchar>
#include <string>

#include "kvo/sdk/messages.h"

IMPLEMENT_DYNAMIC(CSDKException, CException)

CSDKException::CSDKException(LONG code, DWORD systemError, LPCTSTR text, LPCTSTR source) {
    m_Info.m_nCode = code;
    m_Info.m_dwSystemError = systemError;
    if (text) m_Info.m_strText = text;
    if (source) m_Info.m_strSource = source;
}

CSDKException::~CSDKException() = default;

void CSDKException::ReportInfo() {
    if (m_bInfoReported) return;
    // Set before logging, so handlers that each report the same object produce one log entry.
    m_bInfoReported = true;
    kvo::sdk::RuntimeMessage m;
    m.kind = kvo::sdk::MessageKind::ExceptionInfo;
    m.code = m_Info.m_nCode;
    m.systemError = m_Info.m_dwSystemError;
    m.text = m_Info.m_strText.str();
    m.source = m_Info.m_strSource.str();
    kvo::sdk::logRuntimeMessage(m);
}

BOOL CSDKException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext) *helpContext = 0;
    if (!error || maxError == 0) return FALSE;
    std::wstring text = m_Info.m_strText.str();
    if (text.empty()) text = L"Runtime error " + std::to_wstring(m_Info.m_nCode);
    std::size_t n = text.size();
    // Keeps room for the terminator: with maxError 8 and a text of 20 characters, 7 are copied and
    // error[7] becomes 0.
    if (n >= maxError) n = maxError - 1;
    std::wmemcpy(error, text.data(), n);
    error[n] = 0;
    return TRUE;
}

void CSDKException::Throw(LONG code, DWORD systemError, LPCTSTR text, LPCTSTR source) {
    // Thrown as a heap pointer, as MFC does, so the handler that ends it must call Delete().
    throw new CSDKException(code, systemError, text, source);
}
