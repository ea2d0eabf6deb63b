// Text conversions between wide text (TCHAR, OLECHAR) and the ANSI code page.
//
// The macros allocate on the caller's stack (as they always have), so their
// results live until the calling function returns; the CW2A-style classes
// own their buffer and live as long as the object.
#pragma once

#include <alloca.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "atlbase.h"

#define USES_CONVERSION \
    int _convert = 0;   \
    (void)_convert

// ANSI text never has more bytes than its wide form has characters (the
// ANSI code page is single-byte), so length + 1 is enough room either way.
#define A2W(lpa)                                                                                           \
    ((lpa) == nullptr ? static_cast<LPWSTR>(nullptr)                                                       \
                      : kvo::atl::ansiToWideInto(                                                          \
                            static_cast<LPWSTR>(alloca((std::strlen(lpa) + 1) * sizeof(wchar_t))), (lpa)))
#define W2A(lpw)                                                                                    \
    ((lpw) == nullptr ? static_cast<LPSTR>(nullptr)                                                 \
                      : kvo::atl::wideToAnsiInto(static_cast<LPSTR>(alloca(std::wcslen(lpw) + 1)), (lpw)))
#define A2CW(lpa) (static_cast<LPCWSTR>(A2W(lpa)))
#define W2CA(lpw) (static_cast<LPCSTR>(W2A(lpw)))
#define A2T A2W
#define T2A W2A
#define A2CT A2CW
#define T2CA W2CA
#define A2OLE A2W
#define OLE2A W2A
#define A2COLE A2CW
#define OLE2CA W2CA
// TCHAR and OLECHAR are both wide: these are the identity.
#define W2T(lpw) (lpw)
#define T2W(lpt) (lpt)
#define W2CT(lpw) (static_cast<LPCTSTR>(lpw))
#define T2CW(lpt) (static_cast<LPCWSTR>(lpt))
#define OLE2T(lpo) (lpo)
#define T2OLE(lpt) (lpt)
#define OLE2CT(lpo) (static_cast<LPCTSTR>(lpo))
#define T2COLE(lpt) (static_cast<LPCOLESTR>(lpt))
#define W2OLE(lpw) (lpw)
#define OLE2W(lpo) (lpo)


class CW2A {
public:
    explicit CW2A(LPCWSTR psz) : m_null(psz == nullptr), m_text(psz ? kvo::win::toAnsi(psz) : std::string()) {}
    CW2A(LPCWSTR psz, UINT codePage)
        : m_null(psz == nullptr), m_text(psz ? kvo::win::wideToCodePage(psz, codePage) : std::string()) {}
    operator LPSTR() { return m_null ? nullptr : m_text.data(); }

private:
    bool m_null;
    std::string m_text;
};

class CA2W {
public:
    explicit CA2W(LPCSTR psz) : m_null(psz == nullptr), m_text(psz ? kvo::win::fromAnsi(psz) : std::wstring()) {}
    CA2W(LPCSTR psz, UINT codePage)
        : m_null(psz == nullptr), m_text(psz ? kvo::win::codePageToWide(psz, codePage) : std::wstring()) {}
    operator LPWSTR() { return m_null ? nullptr : m_text.data(); }

private:
    bool m_null;
    std::wstring m_text;
};

// Wide to wide: keeps the pointer.
class CW2W {
public:
    explicit CW2W(LPCWSTR psz) : m_psz(psz) {}
    operator LPWSTR() const { return const_cast<LPWSTR>(m_psz); }

private:
    LPCWSTR m_psz;
};

using CW2CA = CW2A;
using CA2CW = CA2W;
using CT2A = CW2A;
using CT2CA = CW2A;
using CA2T = CA2W;
using CA2CT = CA2W;
using COLE2A = CW2A;
using CA2OLE = CA2W;
using CT2W = CW2W;
using CT2CW = CW2W;
using CW2T = CW2W;
using CW2CT = CW2W;
using COLE2T = CW2W;
using CT2OLE = CW2W;
