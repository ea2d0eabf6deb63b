// Dialog data exchange and validation.
#include <afxwin.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cwchar>
#include <cwctype>

#include "item_text.h"

namespace {

CString windowText(HWND h) {
    CString s;
    CWnd::FromHandle(h)->GetWindowText(s);
    return s;
}

// Checks what follows a parsed number: "42 " passes, "42a" does not.
bool onlySpaceLeft(const wchar_t* p) {
    while (*p && std::iswspace(*p)) ++p;
    return *p == L'\0';
}

// A whole text as a number in the range, surrounding spaces allowed: what
// the framework's scanner accepts.
bool parseSigned(const CString& text, long long lo, long long hi, long long& out) {
    const wchar_t* s = text.GetString();
    while (std::iswspace(*s)) ++s;
    if (!*s) return false;
    wchar_t* end = nullptr;
    // The library sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long long v = std::wcstoll(s, &end, 10);
    // end == s means that no digit was found. out is written only after every test has passed, so
    // a refused text leaves it alone.
    if (end == s || errno == ERANGE || !onlySpaceLeft(end) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parseUnsigned(const CString& text, unsigned long long hi, unsigned long long& out) {
    const wchar_t* s = text.GetString();
    while (std::iswspace(*s)) ++s;
    // The sign must be caught here because wcstoull accepts it and wraps round:
    // "-18446744073709551615" would come back as 1 and pass the range test.
    if (!*s || *s == L'-') return false;
    wchar_t* end = nullptr;
    errno = 0;
    unsigned long long v = std::wcstoull(s, &end, 10);
    if (end == s || errno == ERANGE || !onlySpaceLeft(end) || v > hi) return false;
    out = v;
    return true;
}

bool parseReal(const CString& text, double& out) {
    const wchar_t* s = text.GetString();
    while (std::iswspace(*s)) ++s;
    if (!*s) return false;
    wchar_t* end = nullptr;
    errno = 0;
    // The decimal sign is that of the current C locale. wcstod also reads exponents, so "1e3"
    // gives 1000.
    double v = std::wcstod(s, &end);
    if (end == s || errno == ERANGE || !onlySpaceLeft(end)) return false;
    out = v;
    return true;
}

void failWith(CDataExchange* pDX, UINT prompt) {
    // The message comes first, because Fail leaves by an exception while saving. The exchange
    // functions rely on that: the assignment after a failed parse is not reached and the member
    // keeps its old value.
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    pDX->Fail();
}

template <class T>
void exchangeSigned(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi, UINT prompt) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        if (!parseSigned(windowText(h), lo, hi, v)) failWith(pDX, prompt);
        // The cast loses nothing as long as lo and hi lie within T, which each caller has to
        // ensure.
        value = static_cast<T>(v);
    } else {
        CString s;
        // Widened so that the one format suits every T.
        s.Format(L"%lld", static_cast<long long>(value));
        ::SetWindowTextW(h, s);
    }
}

template <class T>
void exchangeUnsigned(CDataExchange* pDX, int nIDC, T& value, unsigned long long hi, UINT prompt) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        unsigned long long v = 0;
        if (!parseUnsigned(windowText(h), hi, v)) failWith(pDX, prompt);
        value = static_cast<T>(v);
    } else {
        CString s;
        s.Format(L"%llu", static_cast<unsigned long long>(value));
        ::SetWindowTextW(h, s);
    }
}

void exchangeReal(CDataExchange* pDX, int nIDC, double& value, int digits) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (!parseReal(windowText(h), v)) failWith(pDX, AFX_IDP_PARSE_REAL);
        value = v;
    } else {
        CString s;
        s.Format(L"%.*g", digits, value);
        ::SetWindowTextW(h, s);
    }
}

void rangeFailure(CDataExchange* pDX, UINT prompt, const CString& lo, const CString& hi) {
    CString text;
    AfxFormatString2(text, prompt, lo, hi);
    // The prompt number serves twice, as the source of the text and as the help context of the
    // message box.
    AfxMessageBox(text, MB_ICONEXCLAMATION, prompt);
    pDX->Fail();
}

template <class T>
void checkRange(CDataExchange* pDX, T value, T lo, T hi, const wchar_t* fmt, UINT prompt) {
    // Only a save validates; loading shows whatever the member holds.
    if (!pDX->m_bSaveAndValidate || (value >= lo && value <= hi)) return;
    // fmt must match T, because the bounds travel as variable arguments and are not converted.
    // Both bounds are themselves allowed values.
    CString a, b;
    a.Format(fmt, lo);
    b.Format(fmt, hi);
    rangeFailure(pDX, prompt, a, b);
}

bool isRadio(HWND h) {
    // Asks the control itself, so plain and automatic radio buttons are both recognised without
    // looking at style bits.
    if (!(::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) return false;
    return true;
}

}  // namespace

// ---- CDataExchange ---------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    // Thrown before the fields below change, so they still name the previous control.
    if (!h) AfxThrowNotSupportedException();
    m_hWndLastControl = h;
    m_idLastControl = nIDC;
    // Reset on each call, so that an edit control prepared earlier does not make Fail or
    // DDV_MaxChars treat this one as an edit.
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    // Has to follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail() {
    if (!m_bSaveAndValidate) return;  // nothing to refuse while loading
    // The message box shown before this call ran a message loop, in which the control may have
    // been destroyed.
    if (m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
        // The nonzero last argument says that the first is a window handle. Going through the
        // dialog also keeps its default button up to date.
        if (m_pDlgWnd) ::SendMessageW(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_hWndLastControl), 1);
        // Covers a parent window that does not act on the dialog message.
        if (::GetFocus() != m_hWndLastControl) ::SetFocus(m_hWndLastControl);
        // Selects the whole text, so that typing replaces the refused entry.
        if (m_bEditLastControl) ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, static_cast<LPARAM>(-1));
    }
    // Ends the whole exchange, so controls after this one are not read.
    AfxThrowUserException();
}

// ---- prompts ------------------------------------------------------------------------------

CString AfxFrameworkPrompt(UINT nIDPrompt) {
    switch (nIDPrompt) {
    case AFX_IDP_PARSE_INT: return L"Please enter an integer.";
    case AFX_IDP_PARSE_REAL: return L"Please enter a number.";
    case AFX_IDP_PARSE_INT_RANGE: return L"Please enter an integer between %1 and %2.";
    case AFX_IDP_PARSE_REAL_RANGE: return L"Please enter a number between %1 and %2.";
    case AFX_IDP_PARSE_STRING_SIZE: return L"Please enter no more than %1 characters.";
    case AFX_IDP_PARSE_RADIO_BUTTON: return L"Please select a button.";
    case AFX_IDP_PARSE_BYTE: return L"Please enter an integer between 0 and 255.";
    case AFX_IDP_PARSE_UINT: return L"Please enter a positive integer.";
    case AFX_IDP_INTERNAL_FAILURE: return L"An unsupported operation was attempted.";
    // An empty result tells promptText to look for a string resource with this number.
    default: return CString();
    }
}

void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString) {
    // Built apart from rString, so the target may also be one of the inputs.
    CString out;
    for (const wchar_t* p = lpszFormat; p && *p; ++p) {
        // Only %1 to %9 are placeholders; other percent signs are copied as they are. "%10" is
        // therefore argument 1 followed by a 0.
        if (*p == L'%' && p[1] >= L'1' && p[1] <= L'9') {
            int i = p[1] - L'1';
            // A placeholder without an argument disappears from the text.
            if (i < nString && rglpsz[i]) out += rglpsz[i];
            // Steps over the digit; the loop itself steps over the percent sign.
            ++p;
        } else {
            out += *p;
        }
    }
    rString = out;
}

static CString promptText(UINT nIDS) {
    CString format = AfxFrameworkPrompt(nIDS);
    if (format.IsEmpty()) format.LoadString(nIDS);
    return format;
}

void AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1) {
    LPCTSTR args[] = {lpsz1};
    AfxFormatStrings(rString, promptText(nIDS), args, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2) {
    LPCTSTR args[] = {lpsz1, lpsz2};
    AfxFormatStrings(rString, promptText(nIDS), args, 2);
}

// ---- DDX -------------------------------------------------------------------------------------

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    // Remembers the control, which is why a DDV call must come directly after the DDX call for the
    // same value: on failure the focus goes to the last control prepared.
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = windowText(h);
    else
        ::SetWindowTextW(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    exchangeSigned(pDX, nIDC, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
    // long holds 32 bits on the station's platform; values beyond it are refused.
    exchangeSigned(pDX, nIDC, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
    exchangeSigned(pDX, nIDC, value, SHRT_MIN, SHRT_MAX, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    exchangeUnsigned(pDX, nIDC, value, UINT_MAX, AFX_IDP_PARSE_UINT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
    exchangeUnsigned(pDX, nIDC, value, 255, AFX_IDP_PARSE_BYTE);
}
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { exchangeReal(pDX, nIDC, value, DBL_DIG); }
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    double d = value;
    // Six digits hide the widening error: 0.1f held as a double is about 0.100000001490116 but is
    // shown as 0.1. When a save is refused, the exception skips the assignment below.
    exchangeReal(pDX, nIDC, d, FLT_DIG);
    value = static_cast<float>(d);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    // The states are 0, 1 and 2 for unchecked, checked and undetermined. When loading, a member
    // with another value, such as 5, is shown as unchecked.
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(value >= 0 && value <= 2 ? value : 0), 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    // Stays -1 if no button of the group is checked. Loading -1 in turn unchecks them all.
    if (pDX->m_bSaveAndValidate) value = -1;
    // The group: this button and the radio buttons after it up to the next WS_GROUP.
    int index = 0;
    // The end test comes after the step to the next window because the first button normally
    // carries WS_GROUP itself. With three buttons and the second checked, the saved value is 1.
    do {
        if (isRadio(h)) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageW(h, BM_GETCHECK, 0, 0) != BST_UNCHECKED) value = index;
            } else {
                ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            // Counts radio buttons only, so a label or edit placed between them does not shift the
            // numbers.
            ++index;
        }
        h = ::GetWindow(h, GW_HWNDNEXT);
    } while (h && !(::GetWindowLongW(h, GWL_STYLE) & WS_GROUP));
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    // -1 stands for no selection both ways: CB_GETCURSEL returns it, and CB_SETCURSEL clears the
    // selection when given it.
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

static CString comboText(HWND h) {
    // A drop list shows its selected row; an editable box its edit text.
    if ((::GetWindowLongW(h, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST) {
        int sel = static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
        return kvo::mfc::detail::rowText(h, CB_GETLBTEXTLEN, CB_GETLBTEXT, sel);
    }
    return windowText(h);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    // When loading, CB_SELECTSTRING takes the first row that begins with the text, ignoring case,
    // so "Ab" may select "Abc". Use DDX_CBStringExact where rows share a beginning.
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = comboText(h);
    } else if (::SendMessageW(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
               CB_ERR) {
        ::SetWindowTextW(h, value);  // a drop list ignores it
    }
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = comboText(h);
        return;
    }
    // This message compares whole rows but only finds the row, so selecting it takes a second
    // message. The -1 starts the search at the top.
    auto row = ::SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
    if (row != CB_ERR)
        ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    else
        ::SetWindowTextW(h, value);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
    // Loading matches by beginning, as in DDX_CBString. If no row fits, the list keeps its current
    // selection.
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        int sel = static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
        value = kvo::mfc::detail::rowText(h, LB_GETTEXTLEN, LB_GETTEXT, sel);
    } else {
        ::SendMessageW(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // The exchange runs again on every load and save, but a control can be subclassed only once.
    // The early return also leaves the last control unchanged.
    if (rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) AfxThrowNotSupportedException();
}

// ---- DDV ---------------------------------------------------------------------------------------

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    checkRange(pDX, value, minVal, maxVal, L"%d", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
    checkRange(pDX, value, minVal, maxVal, L"%ld", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    checkRange(pDX, value, minVal, maxVal, L"%u", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
    checkRange(pDX, value, minVal, maxVal, L"%u", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
    // UINT is named explicitly so that the bytes are widened to the type %u expects.
    checkRange<UINT>(pDX, value, minVal, maxVal, L"%u", AFX_IDP_PARSE_INT_RANGE);
}

// The test asks whether the value is inside the range. Both comparisons are false for a NaN, so it
// goes on to the failure; asking for "below or above" instead would let it through.
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
    // A value that is not a number lies outside every range.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString a, b;
    a.Format(L"%.*g", DBL_DIG, minVal);
    b.Format(L"%.*g", DBL_DIG, maxVal);
    rangeFailure(pDX, AFX_IDP_PARSE_REAL_RANGE, a, b);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (!pDX->m_bSaveAndValidate) {
        // Acts only if the last control was prepared as an edit. After DDX_CBString, which uses
        // PrepareCtrl, no limit is set.
        if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
            ::SendMessageW(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
        return;
    }
    // Checked on saving as well, because the edit limit restrains typing but not text set by the
    // program. Exactly nChars characters are allowed.
    if (value.GetLength() <= nChars) return;
    CString n;
    n.Format(L"%d", nChars);
    CString text;
    AfxFormatString1(text, AFX_IDP_PARSE_STRING_SIZE, n);
    AfxMessageBox(text, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
    pDX->Fail();
}
