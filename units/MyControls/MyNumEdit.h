// The edit field through which method pages and configuration dialogs take
// numbers. It knows its kind of number and its limits: it drops keystrokes
// and pastes that would make the text malformed, frames an out-of-range
// value in red, and on saving through DDX_NumEdit refuses it with a message
// naming the field and its limits (only a named field refuses).
//
// It parses with its own routines (the decimal point is the locale's), not
// with the run-time library's. Unlike a plain 32-bit accumulation, a number
// too big for its kind counts as out of range rather than wrapping into a
// small valid value.
#pragma once

#include <afxwin.h>

#include "NumSyntax.h"

class CMyNumEdit : public CEdit {
public:
    enum { kindText = 0, kindInt = 1, kindUInt = 2, kindDouble = 3, kindUDouble = 4, kindHex = 5, kindOct = 6 };

    // One number of any kind; the integer kinds use the first four bytes.
    union NumValue {
        int i;
        UINT u;
        double d;
    };

    CMyNumEdit();
    ~CMyNumEdit() override = default;

    // Kind 1 for a negative minimum, else 2.
    void SetRange(int nMin, int nMax, LPCTSTR name = nullptr);
    // Kind 2, 5 or 6 as asked (any other request gives 2).
    void SetRange(UINT nMin, UINT nMax, int nKind, LPCTSTR name = nullptr);
    // Kind 3 for a negative minimum, else 4.
    void SetRange(double dMin, double dMax, LPCTSTR name = nullptr);

    bool Revalidate();
    bool IsValid() const { return m_bValid; }
    void SetValid(bool bValid) { m_bValid = bValid; }
    bool HasName() const { return !m_strName.IsEmpty(); }
    const CString& GetName() const { return m_strName; }
    int GetKind() const { return m_nType; }
    NumValue GetMin() const { return m_Min; }
    NumValue GetMax() const { return m_Max; }

    // The window text parsed and range-tested; the value is written in any
    // case, the answer is whether it is within the limits.
    bool GetValue(int& value);
    bool GetValue(double& value);

    // Window-free parts, for the field and for tests.
    bool IsValidText(LPCTSTR text) const { return IsValidNumText(text, m_nType); }
    // False for kind 0 or a null text (nothing written). `fits` (when given)
    // is false when the number is too big for an integer kind, or an
    // unsigned kind met a minus sign.
    bool ParseText(LPCTSTR text, NumValue& value, bool* fits = nullptr) const;
    bool IsInRange(const NumValue& value) const;

    // The parsers read at most `length` characters (negative: the whole
    // text), skip leading white space and stop at the first character that
    // does not fit. They answer false when the number does not fit 32 bits
    // (the value is then held at the largest of its kind).
    static bool ParseSigned(LPCTSTR text, int length, int& value);
    static bool ParseUnsigned(LPCTSTR text, int length, UINT& value);
    static bool ParseHex(LPCTSTR text, int length, UINT& value);
    static bool ParseOctal(LPCTSTR text, int length, UINT& value);
    // Too large a number is an infinity of its sign, too small a one zero.
    static double ParseReal(LPCTSTR text);

protected:
    void UpdateValidity(LPCTSTR text);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnPaste(WPARAM, LPARAM);
    LRESULT OnCutUndo(WPARAM, LPARAM);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    bool ParseWindowText(NumValue& value, bool& fits) const;

    int m_nType;
    NumValue m_Min;
    NumValue m_Max;
    bool m_bValid;
    CString m_strName;
};

void DDX_NumEdit(CDataExchange* pDX, int nIDC, CMyNumEdit& control, int& value);
void DDX_NumEdit(CDataExchange* pDX, int nIDC, CMyNumEdit& control, double& value, int decimals);

// Tolerance comparisons of the method and configuration checks (1e-6).
bool IsEqualDbl(double a, double b);
bool IsNotEqualDbl(double a, double b);  // also true when the difference is not a number
bool IsOutOfRangeDbl(double value, double min, double max);
