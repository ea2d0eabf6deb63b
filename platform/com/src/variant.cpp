// VARIANT life cycle and conversions between the basic kinds.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <limits>
#include <string>
#include <variant>

#include "oleauto.h"

namespace {

// Both kinds keep a COM reference in punkVal, so copying and clearing can treat them alike: copy
// adds a reference, clear drops one. The test is an equality, so a type with VT_BYREF or VT_ARRAY
// added doesn't match.
bool isInterfaceType(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// An intermediate value a conversion goes through.
struct Value {
    // kind tells which one field below is meaningful; readValue sets that field and leaves the
    // others at their defaults. Int and UInt are kept apart so that the full range of both 64-bit
    // types passes through without rounding.
    enum Kind { Int, UInt, Real, Bool, Text, Empty } kind = Empty;
    long long i = 0;
    unsigned long long u = 0;
    double r = 0;
    bool b = false;
    std::wstring text;
};

// Narrows the half-open range [a, e) from both ends: "  12 " ends with a = 2 and e = 4. The a < e
// tests keep text made only of white space from running past the ends and give an empty result.
std::wstring trim(std::wstring_view s) {
    std::size_t a = 0, e = s.size();
    while (a < e && std::iswspace(s[a])) ++a;
    while (e > a && std::iswspace(s[e - 1])) --e;
    return std::wstring(s.substr(a, e - a));
}

// Compares character by character after towlower, so the result follows the C locale for letters
// outside ASCII. The length test comes first because the loop indexes b by the size of a.
bool equalsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// Numbers in text: optional sign, digits, decimal point, exponent. Text
// outside ASCII is not a number.
HRESULT parseNumber(const std::wstring& text, double& out) {
    std::wstring t = trim(text);
    if (t.empty()) return DISP_E_TYPEMISMATCH;
    std::string narrow;
    narrow.reserve(t.size());
    for (wchar_t c : t) {
        // from_chars reads char, so each character must fit; rejecting anything above 0x7f first
        // means the cast below can't turn another letter into a digit.
        if (c > 0x7f) return DISP_E_TYPEMISMATCH;
        narrow.push_back(static_cast<char>(c));
    }
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // from_chars accepts a leading minus but not a leading plus.
    if (*first == '+') ++first;
    // from_chars ignores the locale, so the decimal separator is a point whatever the user's
    // settings are.
    auto [ptr, ec] = std::from_chars(first, last, out);
    if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    // The whole text has to be consumed: "12abc" parses 12 but stops at 'a', so ptr differs from
    // last and the text is refused.
    if (ec != std::errc() || ptr != last) return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// Widens the source to one of a few kinds, so that each target needs one conversion instead of one
// per source type. Nothing is taken over from src: text is copied. Null and interface types are
// known but have no value to convert, hence a type mismatch, while types not listed give
// DISP_E_BADVARTYPE.
HRESULT readValue(const VARIANT& src, Value& v) {
    VARTYPE vt = src.vt;
    bool byref = (vt & VT_BYREF) != 0;
    // The typed pointers read below share their storage with byref, so this one test covers the
    // null pointer for all of them.
    if (byref && !src.byref) return E_INVALIDARG;
    switch (vt & ~VT_BYREF) {
    case VT_EMPTY: v.kind = Value::Empty; return S_OK;
    case VT_I1: v.kind = Value::Int; v.i = static_cast<signed char>(byref ? *src.pcVal : src.cVal); return S_OK;
    case VT_I2: v.kind = Value::Int; v.i = byref ? *src.piVal : src.iVal; return S_OK;
    case VT_I4:
    case VT_INT: v.kind = Value::Int; v.i = byref ? *src.plVal : src.lVal; return S_OK;
    case VT_ERROR: v.kind = Value::Int; v.i = byref ? *src.pscode : src.scode; return S_OK;
    case VT_I8: v.kind = Value::Int; v.i = byref ? *src.pllVal : src.llVal; return S_OK;
    case VT_UI1: v.kind = Value::UInt; v.u = byref ? *src.pbVal : src.bVal; return S_OK;
    case VT_UI2: v.kind = Value::UInt; v.u = byref ? *src.puiVal : src.uiVal; return S_OK;
    case VT_UI4:
    case VT_UINT: v.kind = Value::UInt; v.u = byref ? *src.pulVal : src.ulVal; return S_OK;
    case VT_UI8: v.kind = Value::UInt; v.u = byref ? *src.pullVal : src.ullVal; return S_OK;
    case VT_R4: v.kind = Value::Real; v.r = byref ? *src.pfltVal : src.fltVal; return S_OK;
    case VT_R8:
    case VT_DATE: v.kind = Value::Real; v.r = byref ? *src.pdblVal : src.dblVal; return S_OK;
    // Any nonzero value counts as true, not only VARIANT_TRUE.
    case VT_BOOL: v.kind = Value::Bool; v.b = (byref ? *src.pboolVal : src.boolVal) != VARIANT_FALSE; return S_OK;
    case VT_BSTR: {
        BSTR s = byref ? *src.pbstrVal : src.bstrVal;
        v.kind = Value::Text;
        // The length comes from the BSTR itself, so embedded null characters are kept. A null BSTR
        // has length 0 and reads as empty text.
        v.text.assign(s ? s : L"", SysStringLen(s));
        return S_OK;
    }
    case VT_NULL:
    case VT_UNKNOWN:
    case VT_DISPATCH: return DISP_E_TYPEMISMATCH;
    default: return DISP_E_BADVARTYPE;
    }
}

// The value as a double and, exactly, as an integer where it is one.
HRESULT asReal(const Value& v, double& out) {
    switch (v.kind) {
    case Value::Empty: out = 0; return S_OK;
    case Value::Int: out = static_cast<double>(v.i); return S_OK;
    case Value::UInt: out = static_cast<double>(v.u); return S_OK;
    case Value::Real: out = v.r; return S_OK;
    // Automation's true is -1, so True becomes -1 in numeric targets such as VT_I2 and VT_R8.
    case Value::Bool: out = v.b ? -1.0 : 0.0; return S_OK;
    case Value::Text: return parseNumber(v.text, out);
    }
    return DISP_E_TYPEMISMATCH;
}

// Integers within [lo, hi]; reals round half to even as the automation
// library does (2.5 -> 2, 3.5 -> 4).
template <class T>
HRESULT asInteger(const Value& v, T& out) {
    using L = std::numeric_limits<T>;
    // Integers are range checked without passing through double, which holds whole numbers exactly
    // only up to 2^53.
    if (v.kind == Value::Int) {
        if constexpr (std::is_signed_v<T>) {
            if (v.i < static_cast<long long>(L::min()) || v.i > static_cast<long long>(L::max())) return DISP_E_OVERFLOW;
        } else {
            // The negative test has to come first: as unsigned, -1 would turn into the largest
            // value, and only non-negative values may reach the cast.
            if (v.i < 0 || static_cast<unsigned long long>(v.i) > L::max()) return DISP_E_OVERFLOW;
        }
        out = static_cast<T>(v.i);
        return S_OK;
    }
    if (v.kind == Value::UInt) {
        if (v.u > static_cast<unsigned long long>(L::max())) return DISP_E_OVERFLOW;
        out = static_cast<T>(v.u);
        return S_OK;
    }
    double d = 0;
    HRESULT hr = asReal(v, d);
    if (FAILED(hr)) return hr;
    // NaN compares false with both bounds below and would slip through to the cast.
    if (std::isnan(d)) return DISP_E_OVERFLOW;
    // nearbyint follows the current rounding mode, by default half to even. The range is tested
    // after rounding: for VT_UI1, 255.4 becomes 255 and fits, while 255.5 becomes 256 and
    // overflows.
    double r = std::nearbyint(d);
    // Compare in long double so the bounds of 64-bit types stay exact.
    if (static_cast<long double>(r) < static_cast<long double>(L::min()) ||
        static_cast<long double>(r) > static_cast<long double>(L::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(r);
    return S_OK;
}

// Text is first tried as the words true and false, ignoring case and outer spaces, and then as a
// number: "0" gives false, "2" gives true, "yes" and empty text give a type mismatch. The words
// are fixed English and don't depend on the locale.
HRESULT asBool(const Value& v, bool& out) {
    if (v.kind == Value::Bool) {
        out = v.b;
        return S_OK;
    }
    if (v.kind == Value::Text) {
        std::wstring t = trim(v.text);
        if (equalsNoCase(t, L"true")) {
            out = true;
            return S_OK;
        }
        if (equalsNoCase(t, L"false")) {
            out = false;
            return S_OK;
        }
    }
    double d = 0;
    HRESULT hr = asReal(v, d);
    if (FAILED(hr)) return hr;
    out = d != 0;
    return S_OK;
}

// Writes at most the given number of significant digits, which hides binary noise: 0.1 + 0.2 with
// 15 digits comes out as "0.3". NaN and infinities are handled first, so buf only has to hold a
// short number.
std::wstring realText(double d, int digits) {
    if (std::isnan(d)) return L"NaN";
    if (std::isinf(d)) return d < 0 ? L"-Infinity" : L"Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    std::string s(buf, res.ptr);
    // "1e+20" is written "1E+20" by the automation library.
    std::wstring w;
    for (char c : s) w.push_back(c == 'e' ? L'E' : static_cast<wchar_t>(c));
    return w;
}

HRESULT asText(const Value& v, USHORT flags, bool single, std::wstring& out) {
    switch (v.kind) {
    case Value::Empty: out.clear(); return S_OK;
    case Value::Int: out = std::to_wstring(v.i); return S_OK;
    case Value::UInt: out = std::to_wstring(v.u); return S_OK;
    // A float widened to double shows digits it never had: 0.1f is about 0.100000001490116. Seven
    // digits bring it back to "0.1", which is why the caller passes on whether the source was
    // VT_R4.
    case Value::Real: out = realText(single ? static_cast<float>(v.r) : v.r, single ? 7 : 15); return S_OK;
    case Value::Bool:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            out = v.b ? L"True" : L"False";
        else
            out = v.b ? L"-1" : L"0";
        return S_OK;
    case Value::Text: out = v.text; return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// Builds the target in out, which may be raw storage since it is initialised first. The type is
// set last, so on every failure out is an empty VARIANT that owns nothing, and the caller needn't
// clear it.
HRESULT convert(const Value& v, USHORT flags, VARTYPE target, VARIANT& out, bool sourceSingle) {
    VariantInit(&out);
    HRESULT hr = S_OK;
    switch (target) {
    case VT_EMPTY: break;
    case VT_I1: { signed char x = 0; hr = asInteger(v, x); out.cVal = static_cast<CHAR>(x); break; }
    case VT_I2: hr = asInteger(v, out.iVal); break;
    case VT_I4: hr = asInteger(v, out.lVal); break;
    case VT_INT: hr = asInteger(v, out.intVal); break;
    case VT_I8: hr = asInteger(v, out.llVal); break;
    case VT_UI1: hr = asInteger(v, out.bVal); break;
    case VT_UI2: hr = asInteger(v, out.uiVal); break;
    case VT_UI4: hr = asInteger(v, out.ulVal); break;
    case VT_UINT: hr = asInteger(v, out.uintVal); break;
    case VT_UI8: hr = asInteger(v, out.ullVal); break;
    case VT_R4: {
        double d = 0;
        hr = asReal(v, d);
        // Only finite values beyond the float range overflow; infinities and NaN carry over to the
        // float as they are.
        if (SUCCEEDED(hr) && std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8: hr = asReal(v, out.dblVal); break;
    case VT_BOOL: {
        bool b = false;
        hr = asBool(v, b);
        out.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case VT_BSTR: {
        std::wstring text;
        hr = asText(v, flags, sourceSingle, text);
        if (SUCCEEDED(hr)) {
            // The length is passed explicitly, so embedded nulls survive, and empty text gives an
            // allocated empty BSTR instead of a null one.
            out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            if (!out.bstrVal) hr = E_OUTOFMEMORY;
        }
        break;
    }
    default: return DISP_E_BADVARTYPE;
    }
    // The helpers may have written a member before the failure, so the whole result is reset.
    if (FAILED(hr)) {
        VariantInit(&out);
        return hr;
    }
    out.vt = target;
    return S_OK;
}

}  // namespace

extern "C" {

// Overwrites without releasing, so it is meant for raw storage or for a VARIANT whose contents
// have been freed or handed on. Anything still owned would leak.
void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof(VARIANT));
    pvarg->vt = VT_EMPTY;
}

// Frees what the VARIANT owns and leaves it empty. A by-reference VARIANT owns nothing, so its
// target stays untouched.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    VARTYPE vt = pvarg->vt;
    if (!(vt & VT_BYREF)) {
        // The array flag is tested before the element types: VT_ARRAY | VT_BSTR holds an array in
        // the union, not a string.
        if (vt & VT_ARRAY) {
            if (pvarg->parray) {
                HRESULT hr = SafeArrayDestroy(pvarg->parray);
                // If the array can't be destroyed, for instance because it is locked, the VARIANT
                // keeps it and the caller can try again.
                if (FAILED(hr)) return hr;
            }
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (isInterfaceType(vt)) {
            if (pvarg->punkVal) pvarg->punkVal->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

// Makes the complete copy first and only then clears the destination, so a failed allocation
// leaves the destination as it was. The order matters for interfaces too: if both hold the same
// object, AddRef comes before the destination's Release, which then can't be the last one.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    // This bitwise copy is all that plain values and by-reference VARIANTs need; owned contents
    // are replaced below.
    VARIANT copy = *pvargSrc;
    VARTYPE vt = pvargSrc->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            copy.parray = nullptr;
            if (pvargSrc->parray) {
                HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (vt == VT_BSTR) {
            if (pvargSrc->bstrVal) {
                // Copied by bytes, not characters, because a BSTR may hold binary data of odd
                // length.
                copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                                     SysStringByteLen(pvargSrc->bstrVal));
                if (!copy.bstrVal) return E_OUTOFMEMORY;
            }
        } else if (isInterfaceType(vt)) {
            if (copy.punkVal) copy.punkVal->AddRef();
        }
    }
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // The destination couldn't be cleared, so the new copy has no owner and must be freed
        // here.
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    if (!pvargSrc->byref) return E_INVALIDARG;
    VARIANT direct;
    VariantInit(&direct);
    VARTYPE vt = pvargSrc->vt & ~VT_BYREF;
    // A reference to a VARIANT may itself hold a reference, so this recurses until it reaches a
    // direct value.
    if (vt == VT_VARIANT) return VariantCopyInd(pvarDest, pvargSrc->pvarVal);
    direct.vt = vt;
    switch (vt) {
    // Types of equal size share a case because only the bits are moved; direct.vt decides how they
    // are read. VT_BOOL travels through iVal in the same way.
    case VT_I1:
    case VT_UI1: direct.bVal = *pvargSrc->pbVal; break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: direct.iVal = *pvargSrc->piVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4: std::memcpy(&direct.lVal, pvargSrc->byref, 4); break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: std::memcpy(&direct.llVal, pvargSrc->byref, 8); break;
    case VT_BSTR: direct.bstrVal = *pvargSrc->pbstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: direct.punkVal = *pvargSrc->ppunkVal; break;
    default:
        if (vt & VT_ARRAY) {
            direct.parray = *pvargSrc->pparray;
            break;
        }
        return DISP_E_BADVARTYPE;
    }
    // `direct` borrows the referenced value; VariantCopy makes the owned copy.
    return VariantCopy(pvarDest, &direct);
}

// Reads the source into a Value, converts that into a separate result and replaces the destination
// last, so a failed conversion leaves the destination unchanged. The locale argument is ignored.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    VARTYPE from = pvarSrc->vt & ~VT_BYREF;
    // With the type unchanged a plain copy does, which also serves arrays and interfaces that
    // readValue refuses. A by-reference source goes on below, so VT_BYREF | VT_I4 to VT_I4 yields
    // a direct value.
    if (from == vt && !(pvarSrc->vt & VT_BYREF)) {
        return pvargDest == pvarSrc ? S_OK : VariantCopy(pvargDest, pvarSrc);
    }
    if (vt == VT_NULL) {
        if (from != VT_NULL) return DISP_E_TYPEMISMATCH;
        VariantClear(pvargDest);
        pvargDest->vt = VT_NULL;
        return S_OK;
    }
    Value v;
    HRESULT hr = readValue(*pvarSrc, v);
    if (FAILED(hr)) return hr;
    VARIANT result;
    hr = convert(v, wFlags, vt, result, from == VT_R4);
    if (FAILED(hr)) return hr;
    // In-place conversion is allowed: the source is no longer needed here.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

}  // extern "C"
