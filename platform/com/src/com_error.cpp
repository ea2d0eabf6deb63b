// The COM support exception.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>

#include "comutil.h"

// Carries an HRESULT and an optional IErrorInfo as a throwable object, which the _com_issue
// functions throw. Each object owns one reference to its non-null m_perrinfo: with fAddRef false
// the constructor takes over the caller's reference, copies add their own, and the destructor
// releases it. The message is built on the first ErrorMessage call and kept in m_message, where an
// empty first character means not built yet.
_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept
    : m_hresult(hr), m_perrinfo(perrinfo), m_message{} {
    if (m_perrinfo && fAddRef) m_perrinfo->AddRef();
}

_com_error::_com_error(const _com_error& that) noexcept
    : m_hresult(that.m_hresult), m_perrinfo(that.m_perrinfo), m_message{} {
    if (m_perrinfo) m_perrinfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& that) noexcept {
    if (this != &that) {
        // AddRef comes before Release because both objects may share one IErrorInfo, whose last
        // reference could otherwise go.
        if (that.m_perrinfo) that.m_perrinfo->AddRef();
        if (m_perrinfo) m_perrinfo->Release();
        m_hresult = that.m_hresult;
        m_perrinfo = that.m_perrinfo;
        m_message[0] = L'\0';
    }
    return *this;
}

_com_error::~_com_error() {
    if (m_perrinfo) m_perrinfo->Release();
}

WORD _com_error::WCode() const noexcept { return HRESULTToWCode(m_hresult); }

// The caller receives its own reference and must release it.
IErrorInfo* _com_error::ErrorInfo() const noexcept {
    if (m_perrinfo) m_perrinfo->AddRef();
    return m_perrinfo;
}

// The returned pointer refers to this object's buffer and ends with its lifetime or the next
// assignment.
const wchar_t* _com_error::ErrorMessage() const noexcept {
    if (m_message[0]) return m_message;
    const wchar_t* known = nullptr;
    switch (m_hresult) {
    case S_OK: known = L"No error"; break;
    case E_OUTOFMEMORY: known = L"Not enough memory resources are available to complete this operation."; break;
    case E_INVALIDARG: known = L"The parameter is incorrect."; break;
    case E_POINTER: known = L"Invalid pointer"; break;
    case E_NOINTERFACE: known = L"No such interface supported"; break;
    case E_NOTIMPL: known = L"Not implemented"; break;
    case E_FAIL: known = L"Unspecified error"; break;
    case E_UNEXPECTED: known = L"Catastrophic failure"; break;
    case E_ABORT: known = L"Operation aborted"; break;
    default: break;
    }
    std::wstring text;
    if (known) {
        text = known;
    } else if (WCode()) {
        text = L"IDispatch error #" + std::to_wstring(WCode());
    } else {
        static const wchar_t digits[] = L"0123456789ABCDEF";
        text = L"Unknown error 0x";
        auto value = static_cast<std::uint32_t>(m_hresult);
        // Takes the highest four bits first: 0x80004005 gives 8 at shift 28 and 5 at shift 0,
        // always eight digits.
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(digits[(value >> shift) & 0xF]);
    }
    // Longer text is cut to leave room for the terminator.
    std::size_t n = std::min(text.size(), sizeof m_message / sizeof m_message[0] - 1);
    std::wmemcpy(m_message, text.data(), n);
    m_message[n] = L'\0';
    return m_message;
}

BSTR _com_error::Description() const {
    BSTR text = nullptr;
    if (m_perrinfo) m_perrinfo->GetDescription(&text);
    return text;
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

// Error objects are not kept per thread here, so the exception carries the
// code only.
void _com_issue_errorex(HRESULT hr, IUnknown*, REFIID) { throw _com_error(hr); }
