/*
 * Turns the text of an edit control into a number of a chosen kind and keeps a flag telling
 * whether it lies within the limits. Text goes through ParseText, which picks the parser for the
 * kind and fills a NumValue, and then through IsInRange. The message handlers check the syntax of
 * typed or pasted text before it enters the control and refresh the flag afterwards; OnPaint reads
 * that flag to draw the frame. The DDX_NumEdit functions run the same parsing during a dialog's
 * data exchange and may stop a save.
 */
#include "MyNumEdit.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cwctype>

#include "kvobase.h"

BEGIN_MESSAGE_MAP(CMyNumEdit, CEdit)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_MESSAGE(WM_PASTE, &CMyNumEdit::OnPaste)
    ON_MESSAGE(WM_UNDO, &CMyNumEdit::OnCutUndo)
    ON_MESSAGE(WM_CUT, &CMyNumEdit::OnCutUndo)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr double kTolerance = 1e-6;

const wchar_t* skipSpace(const wchar_t* p, const wchar_t* end) {
    while (p < end && std::iswspace(*p)) ++p;
    return p;
}

const wchar_t* endOf(LPCTSTR text, int length) {
    if (length >= 0) {
        // At most `length` characters, and never past the text's end.
        int n = 0;
        while (n < length && text[n]) ++n;
        return text + n;
    }
    const wchar_t* p = text;
    while (*p) ++p;
    return p;
}

// Answers -1 for a character that is no digit of the base, which is what ends a number: '8' in
// base 8 and 'a' in base 10 both give -1.
int digitValue(wchar_t c, int base) {
    int v = -1;
    if (c >= L'0' && c <= L'9') v = c - L'0';
    else if (c >= L'a' && c <= L'f') v = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') v = c - L'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

// Digits of `base` into an unsigned 32-bit value; false (value held at the
// largest) when they do not fit.
bool accumulate(const wchar_t* p, const wchar_t* end, int base, unsigned long long limit, unsigned long long& value) {
    value = 0;
    bool fits = true;
    for (; p < end; ++p) {
        const int d = digitValue(*p, base);
        if (d < 0) break;
        // The value is at most `limit` before each step, so the 64-bit product cannot overflow.
        // With limit 2147483647, "2147483648" reaches 214748364 * 10 + 8, is found too large and
        // is held at the limit; later digits are only skipped.
        if (fits) {
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            if (value > limit) {
                fits = false;
                value = limit;
            }
        }
    }
    return fits;
}

// Scales by 10^exponent by repeated squaring, in steps small enough that the
// power itself stays finite: a huge exponent gives an infinity of the
// value's sign, a tiny one zero (or a denormal), as the number really is.
double scaleByPowerOfTen(double value, int exponent) {
    // Each set bit of the exponent contributes one squared power: 5 is binary 101, so the value is
    // scaled by 10^1 and 10^4. Negative exponents divide by the positive power, so 25 with -1 is
    // 25 / 10 = 2.5.
    auto step = [](double v, int e) {
        double p = 10.0;
        for (unsigned n = static_cast<unsigned>(e < 0 ? -e : e); n > 0; n >>= 1, p *= p) {
            if (n & 1u) v = e >= 0 ? v * p : v / p;
        }
        return v;
    };
    // An exponent of 450 is applied as 300 and then 150. Within 300 the largest power used is
    // 10^256, which a double still holds.
    while (exponent > 300 && value != 0.0 && std::isfinite(value)) {
        value = step(value, 300);
        exponent -= 300;
    }
    while (exponent < -300 && value != 0.0 && std::isfinite(value)) {
        value = step(value, -300);
        exponent += 300;
    }
    return step(value, exponent);
}

// Round half away from zero to `scale` (a power of ten); values whose scaled
// form does not fit 64 bits need no rounding at that precision.
double roundTo(double value, double scale) {
    // With scale 10, 1.25 becomes 12.5, then 13 after adding a half and cutting, and so 1.3; -1.25
    // gives -1.3. The 9.0e18 bound keeps the cast within a 64-bit integer.
    const double scaled = value * scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18) return value;
    const double shifted = scaled > 0 ? scaled + 0.5 : scaled - 0.5;
    return static_cast<double>(static_cast<long long>(shifted)) / scale;
}

// Limits of the real kinds shown in an integer message, held to int.
int truncatedToInt(double v) {
    // Must come first: a NaN fails both comparisons below and would reach the cast, whose result
    // is then undefined.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Does not return: Fail ends the exchange by throwing, so callers must have stored whatever they
// want to hand back before calling this.
void refuse(CDataExchange* pDX, const CString& text) {
    HWND owner = pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetSafeHwnd() : nullptr;
    ::MessageBox(owner, text, L"Invalid Input value", MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}

// GetValue leaves the control's flag alone, so the exchange brings it up to date here. The dialog
// is repainted only when the flag changes.
void noteValidity(CDataExchange* pDX, CMyNumEdit& control, bool before, bool now) {
    if (before == now) return;
    control.SetValid(now);
    if (pDX->m_pDlgWnd && pDX->m_pDlgWnd->GetSafeHwnd()) pDX->m_pDlgWnd->Invalidate(TRUE);
}

}  // namespace

// The kind lets a minus sign be typed; it is the lower limit that marks negative numbers as
// invalid. Zero still passes, because the range test allows a tolerance of 1e-6. The flag starts
// false until a text has been judged.
CMyNumEdit::CMyNumEdit() : m_nType(kindDouble), m_bValid(false) {
    // The smallest positive double, as the field has always started: a
    // real field without SetRange takes no negative numbers.
    m_Min.d = DBL_MIN;
    m_Max.d = DBL_MAX;
}

// ---- limits --------------------------------------------------------------------

void CMyNumEdit::SetRange(int nMin, int nMax, LPCTSTR name) {
    if (nMin > nMax) {
        KvoAssertFailed(L"mycedit", 46, L"min <= max");
        return;
    }
    m_nType = nMin < 0 ? kindInt : kindUInt;
    // Writing the double first clears all eight bytes of each union, so none of an earlier real
    // limit remains beside the four-byte integer.
    m_Min.d = m_Max.d = 0.0;
    // Stored through `i` even for the unsigned kind, which reads it through `u`; a minimum of zero
    // or more has the same bits in both.
    m_Min.i = nMin;
    m_Max.i = nMax;
    m_strName = name ? name : L"";
    Revalidate();
}

void CMyNumEdit::SetRange(UINT nMin, UINT nMax, int nKind, LPCTSTR name) {
    if (nMin > nMax) {
        KvoAssertFailed(L"mycedit", 65, L"min <= max");
        return;
    }
    m_nType = (nKind == kindUInt || nKind == kindHex || nKind == kindOct) ? nKind : kindUInt;
    m_Min.d = m_Max.d = 0.0;
    m_Min.u = nMin;
    m_Max.u = nMax;
    m_strName = name ? name : L"";
    Revalidate();
}

void CMyNumEdit::SetRange(double dMin, double dMax, LPCTSTR name) {
    // Written as a negation so that a limit that is not a number is rejected too; the earlier kind
    // and limits then stay in force.
    if (!(dMax >= dMin)) {
        KvoAssertFailed(L"mycedit", 91, L"min <= max");
        return;
    }
    m_nType = dMin < 0.0 ? kindDouble : kindUDouble;
    m_Min.d = dMin;
    m_Max.d = dMax;
    m_strName = name ? name : L"";
    Revalidate();
}

// ---- parsing -------------------------------------------------------------------

bool CMyNumEdit::ParseSigned(LPCTSTR text, int length, int& value) {
    value = 0;
    if (!text) return true;
    const wchar_t* end = endOf(text, length);
    const wchar_t* p = skipSpace(text, end);
    bool negative = false;
    if (p < end && (*p == L'-' || *p == L'+')) negative = *p++ == L'-';
    // The magnitude of INT_MIN is one more than INT_MAX.
    const unsigned long long limit = negative ? 2147483648ull : 2147483647ull;
    unsigned long long magnitude = 0;
    const bool fits = accumulate(p, end, 10, limit, magnitude);
    // Negated in 64 bits because 2147483648, the magnitude of INT_MIN, does not fit an int.
    value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return fits;
}

bool CMyNumEdit::ParseUnsigned(LPCTSTR text, int length, UINT& value) {
    value = 0;
    if (!text) return true;
    const wchar_t* end = endOf(text, length);
    const wchar_t* p = skipSpace(text, end);
    // A minus sign would make a negative number zero; it is no unsigned number at all.
    if (p < end && *p == L'-') return false;
    if (p < end && *p == L'+') ++p;
    unsigned long long v = 0;
    const bool fits = accumulate(p, end, 10, UINT_MAX, v);
    value = static_cast<UINT>(v);
    return fits;
}

bool CMyNumEdit::ParseHex(LPCTSTR text, int length, UINT& value) {
    value = 0;
    if (!text || length == 0) return true;
    const wchar_t* end = endOf(text, length);
    unsigned long long v = 0;
    const bool fits = accumulate(skipSpace(text, end), end, 16, UINT_MAX, v);
    value = static_cast<UINT>(v);
    return fits;
}

bool CMyNumEdit::ParseOctal(LPCTSTR text, int length, UINT& value) {
    value = 0;
    if (!text) return true;
    const wchar_t* end = endOf(text, length);
    unsigned long long v = 0;
    const bool fits = accumulate(skipSpace(text, end), end, 8, UINT_MAX, v);
    value = static_cast<UINT>(v);
    return fits;
}

double CMyNumEdit::ParseReal(LPCTSTR text) {
    if (!text) return 0.0;
    const wchar_t* p = text;
    while (*p && std::iswspace(*p)) ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    double value = 0.0;
    int digits = 0;
    int exponent = 0;
    // All digits are gathered as one whole number, and the exponent counts those after the point.
    // "12.5e3" gives 125 with exponent -1, then -1 + 3 = 2, so 125 * 10^2 = 12500.
    for (; *p >= L'0' && *p <= L'9'; ++p, ++digits) value = value * 10.0 + (*p - L'0');
    if (*p == NumDecimalPoint()) {
        ++p;
        for (; *p >= L'0' && *p <= L'9'; ++p, ++digits) {
            value = value * 10.0 + (*p - L'0');
            // Far more fraction digits than a double holds would only push
            // the exponent out of any int; their value no longer counts.
            if (exponent > -100000) --exponent;
        }
    }
    if (digits == 0) return 0.0;
    if (negative) value = -value;
    // Typing cannot produce an exponent, as IsValidNumText refuses the letter in real kinds, but a
    // text set by the program may carry one.
    if (*p == L'e' || *p == L'E') {
        ++p;
        bool negativeExponent = false;
        if (*p == L'+' || *p == L'-') negativeExponent = *p++ == L'-';
        int e = 0;
        for (; *p >= L'0' && *p <= L'9'; ++p) {
            // Growth stops once e reaches a million, so it stays below ten million and cannot
            // overflow however many digits follow.
            if (e < 1000000) e = e * 10 + (*p - L'0');
        }
        exponent += negativeExponent ? -e : e;
    }
    return scaleByPowerOfTen(value, exponent);
}

// True means that a number was parsed, even if `fits` is false. Only the union member of the
// current kind is written, so callers clear the value beforehand.
bool CMyNumEdit::ParseText(LPCTSTR text, NumValue& value, bool* fits) const {
    if (fits) *fits = true;
    if (m_nType == kindText || !text) return false;
    bool ok = true;
    switch (m_nType) {
    case kindUInt: ok = ParseUnsigned(text, -1, value.u); break;
    case kindDouble:
    case kindUDouble: value.d = ParseReal(text); break;
    case kindHex: ok = ParseHex(text, -1, value.u); break;
    case kindOct: ok = ParseOctal(text, -1, value.u); break;
    default: ok = ParseSigned(text, -1, value.i); break;
    }
    if (fits) *fits = ok;
    return true;
}

bool CMyNumEdit::IsInRange(const NumValue& v) const {
    switch (m_nType) {
    case kindText: return true;
    case kindDouble:
    // Values less than 1e-6 outside a limit still pass: with a maximum of 10, 10.0000005 is
    // accepted and 10.00001 is not. A NaN fails, since its comparisons are false.
    case kindUDouble: return m_Min.d - v.d < kTolerance && v.d - m_Max.d < kTolerance;
    case kindUInt:
    case kindHex:
    case kindOct: return m_Min.u <= v.u && v.u <= m_Max.u;
    default: return m_Min.i <= v.i && v.i <= m_Max.i;
    }
}

bool CMyNumEdit::ParseWindowText(NumValue& value, bool& fits) const {
    // Clears every member, so a free-text field, for which ParseText writes nothing, reads as zero
    // and valid.
    value.d = 0.0;
    CString text;
    if (GetSafeHwnd()) GetWindowText(text);
    ParseText(text, value, &fits);
    return fits && IsInRange(value);
}

bool CMyNumEdit::GetValue(int& value) {
    NumValue v;
    bool fits = true;
    const bool valid = ParseWindowText(v, fits);
    // A real value is cut toward zero and held to int, while the answer still judges the uncut
    // number.
    value = (m_nType == kindDouble || m_nType == kindUDouble) ? truncatedToInt(v.d) : v.i;
    return valid;
}

bool CMyNumEdit::GetValue(double& value) {
    NumValue v;
    bool fits = true;
    const bool valid = ParseWindowText(v, fits);
    switch (m_nType) {
    case kindDouble:
    case kindUDouble: value = v.d; break;
    case kindUInt:
    case kindHex:
    // Read as unsigned, so 4294967295 arrives as that number and not as -1.
    case kindOct: value = v.u; break;
    default: value = v.i; break;
    }
    return valid;
}

// ---- validity and the frame ---------------------------------------------------------

void CMyNumEdit::UpdateValidity(LPCTSTR text) {
    NumValue v;
    v.d = 0.0;
    bool fits = true;
    ParseText(text, v, &fits);
    const bool valid = fits && IsInRange(v);
    // Repainting only on a change spares the field a full redraw at every keystroke.
    if (valid != m_bValid) {
        m_bValid = valid;
        if (GetSafeHwnd()) Invalidate(TRUE);
    }
}

bool CMyNumEdit::Revalidate() {
    if (GetSafeHwnd()) {
        CString text;
        GetWindowText(text);
        UpdateValidity(text);
    }
    return m_bValid;
}

void CMyNumEdit::OnChar(UINT nChar, UINT, UINT) {
    // Control characters such as backspace insert nothing and go straight to the edit control.
    if (nChar >= 32) {
        CString text;
        GetWindowText(text);
        int start = 0, end = 0;
        GetSel(start, end);
        // The text as it would be after the key replaces the selection: "125" with the 2 selected
        // and 7 typed gives "175".
        const CString next = text.Left(start) + CString(static_cast<wchar_t>(nChar)) + text.Mid(end);
        if (!IsValidText(next)) return;  // dropped silently, as a key the field cannot take
    }
    Default();
    Revalidate();
}

void CMyNumEdit::OnKeyDown(UINT nChar, UINT, UINT) {
    // The control must act first, so that the text judged is the one after the deletion. The
    // Delete key sends no WM_CHAR, so OnChar would not notice it.
    Default();
    if (nChar == VK_DELETE) Revalidate();
}

LRESULT CMyNumEdit::OnCutUndo(WPARAM, LPARAM) {
    Default();
    Revalidate();
    return 1;
}

LRESULT CMyNumEdit::OnPaste(WPARAM, LPARAM) {
    // The edit control's own paste never runs: what it would insert is
    // checked whole first.
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(GetSafeHwnd())) return 0;
    // The clipboard owns this data; it is only locked while its text is copied into `next`. Every
    // path from here on reaches CloseClipboard, without which other programs could not open the
    // clipboard.
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* pasted = static_cast<const wchar_t*>(::GlobalLock(data))) {
            CString text;
            GetWindowText(text);
            int start = 0, end = 0;
            GetSel(start, end);
            const CString next = text.Left(start) + CString(pasted) + text.Mid(end);
            ::GlobalUnlock(data);
            // A paste is taken whole or not at all: if the combined text is malformed, the field
            // keeps its old text.
            if (IsValidText(next)) {
                SetWindowText(next);
                UpdateValidity(next);
            }
        }
    }
    ::CloseClipboard();
    return 0;
}

void CMyNumEdit::OnPaint() {
    // The control paints first; otherwise it would draw over the red frame.
    Default();
    if (m_bValid) return;
    CDC* pDC = GetDC();
    if (!pDC) {
        KvoAssertFailed(L"mycedit", 534, L"pDC");
        return;
    }
    CRect client;
    GetClientRect(&client);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* oldPen = pDC->SelectObject(&red);
    CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
    pDC->Rectangle(&client);
    // The pen is a local object and must be out of the context before it is destroyed.
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldBrush);
    ReleaseDC(pDC);
}

// ---- data exchange ------------------------------------------------------------------

void DDX_NumEdit(CDataExchange* pDX, int nIDC, CMyNumEdit& control, int& value) {
    DDX_Control(pDX, nIDC, control);
    const bool before = control.IsValid();
    DDX_Text(pDX, nIDC, value);  // a text that is no integer fails here, with the framework's message
    // The value is read back from the window in both directions, so loading also judges the number
    // just shown.
    const bool valid = control.GetValue(value);
    noteValidity(pDX, control, before, valid);
    if (pDX->m_bSaveAndValidate && !valid && control.HasName()) {
        const bool real = control.GetKind() == CMyNumEdit::kindDouble || control.GetKind() == CMyNumEdit::kindUDouble;
        const int lo = real ? truncatedToInt(control.GetMin().d) : control.GetMin().i;
        const int hi = real ? truncatedToInt(control.GetMax().d) : control.GetMax().i;
        CString text;
        text.Format(L"%s is %d, but it should be between %d and %d.", static_cast<LPCTSTR>(control.GetName()), value,
                    lo, hi);
        refuse(pDX, text);
    }
}

void DDX_NumEdit(CDataExchange* pDX, int nIDC, CMyNumEdit& control, double& value, int decimals) {
    DDX_Control(pDX, nIDC, control);
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    const bool before = control.IsValid();
    if (!pDX->m_bSaveAndValidate) {
        // Rounded before it is shown: 1.256 with two decimals uses scale 100 and appears as 1.26.
        // Saving skips DDX_Text and relies on the field's own parser.
        value = roundTo(value, scale);
        DDX_Text(pDX, nIDC, value);
    }
    double parsed = 0.0;
    // The limits are tested on the number as typed; only the value handed back is rounded.
    const bool valid = control.GetValue(parsed);
    value = roundTo(parsed, scale);
    noteValidity(pDX, control, before, valid);
    if (pDX->m_bSaveAndValidate && !valid && control.HasName()) {
        const bool real = control.GetKind() == CMyNumEdit::kindDouble || control.GetKind() == CMyNumEdit::kindUDouble;
        const double lo = real ? control.GetMin().d : control.GetMin().i;
        const double hi = real ? control.GetMax().d : control.GetMax().i;
        CString text;
        text.Format(L"%s is %.*lf, but it should be between %.*lf and %.*lf.", static_cast<LPCTSTR>(control.GetName()),
                    decimals, value, decimals, lo, decimals, hi);
        refuse(pDX, text);
    }
}

// ---- tolerances -----------------------------------------------------------------------

bool IsEqualDbl(double a, double b) { return std::fabs(a - b) < kTolerance; }
bool IsNotEqualDbl(double a, double b) { return !IsEqualDbl(a, b); }
bool IsOutOfRangeDbl(double value, double min, double max) {
    const double below = min - value;
    // The first test is negated so that a NaN value counts as out of range. A value short of a
    // limit by less than 1e-6, such as 4.9999995 against a minimum of 5, is still inside.
    return !(below < kTolerance) || value - max >= kTolerance;
}
