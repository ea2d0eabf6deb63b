// CString: a wide text value (CStringA: the narrow twin), with the member
// functions the module code uses. Narrow text converts through the ANSI
// code page. Format follows the Windows runtime conventions of
// kvo/win/format.h; CString and CStringA arguments may be passed to Format
// directly (they are handed on as their text pointers).
//
// GetBuffer(n) gives at least n writable characters; after writing, call
// ReleaseBuffer() (length up to the first NUL) or ReleaseBuffer(len).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include "kvo/win/codepage.h"
#include "kvo/win/format.h"
#include "kvo/win/types.h"

template <class C>
class KVO_API CStringT {
public:
    using XCHAR = C;
    using PXSTR = C*;
    using PCXSTR = const C*;
    using YCHAR = std::conditional_t<std::is_same_v<C, wchar_t>, char, wchar_t>;
    using PCYSTR = const YCHAR*;
    using StringType = std::basic_string<C>;

    CStringT() = default;
    CStringT(const CStringT&) = default;
    CStringT(CStringT&&) noexcept = default;
    // A pointer that is a MAKEINTRESOURCE id loads that string resource.
    CStringT(PCXSTR text);
    CStringT(PCXSTR text, int length);
    CStringT(PCYSTR text);
    CStringT(PCYSTR text, int length);
    CStringT(const unsigned char* text) : CStringT(reinterpret_cast<const char*>(text)) {}
    explicit CStringT(C ch, int repeat = 1);
    CStringT(const CStringT<YCHAR>& other);
    CStringT(const StringType& text) : m_str(text) {}
    CStringT(std::basic_string_view<C> text) : m_str(text) {}
    ~CStringT() = default;

    CStringT& operator=(const CStringT&) = default;
    CStringT& operator=(CStringT&&) noexcept = default;
    CStringT& operator=(PCXSTR text);
    CStringT& operator=(PCYSTR text);
    CStringT& operator=(C ch);
    CStringT& operator=(const CStringT<YCHAR>& other);
    CStringT& operator=(const StringType& text) {
        m_str = text;
        return *this;
    }

    CStringT& operator+=(const CStringT& text) {
        m_str += text.m_str;
        return *this;
    }
    CStringT& operator+=(PCXSTR text);
    CStringT& operator+=(PCYSTR text);
    CStringT& operator+=(C ch) {
        m_str += ch;
        return *this;
    }
    CStringT& operator+=(const CStringT<YCHAR>& other);

    // ---- access ---------------------------------------------------------
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    PCXSTR GetString() const { return m_str.c_str(); }
    operator PCXSTR() const { return m_str.c_str(); }
    C GetAt(int index) const;
    void SetAt(int index, C ch);
    C operator[](int index) const { return GetAt(index); }
    const StringType& str() const { return m_str; }  // for our own code

    PXSTR GetBuffer();
    PXSTR GetBuffer(int minLength);
    PXSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    PXSTR LockBuffer() { return GetBuffer(); }
    void UnlockBuffer() {}
    void Preallocate(int length) { m_str.reserve(length > 0 ? static_cast<std::size_t>(length) : 0); }
    void FreeExtra() { m_str.shrink_to_fit(); }
    void Truncate(int length);
    void SetString(PCXSTR text);
    void SetString(PCXSTR text, int length);
    void Append(PCXSTR text);
    void Append(PCXSTR text, int length);
    void Append(const CStringT& text) { m_str += text.m_str; }
    void AppendChar(C ch) { m_str += ch; }

    // ---- comparison -------------------------------------------------------
    int Compare(PCXSTR text) const;
    int CompareNoCase(PCXSTR text) const;
    int Collate(PCXSTR text) const;
    int CollateNoCase(PCXSTR text) const;

    // ---- search -----------------------------------------------------------
    int Find(C ch, int start = 0) const;
    int Find(PCXSTR sub, int start = 0) const;
    int ReverseFind(C ch) const;
    int FindOneOf(PCXSTR chars) const;

    // ---- extraction -------------------------------------------------------
    CStringT Left(int count) const;
    CStringT Right(int count) const;
    CStringT Mid(int first) const;
    CStringT Mid(int first, int count) const;
    CStringT SpanIncluding(PCXSTR chars) const;
    CStringT SpanExcluding(PCXSTR chars) const;
    // Next token after `start` (skipping leading delimiters); at the end an
    // empty string and start = -1.
    CStringT Tokenize(PCXSTR delimiters, int& start) const;

    // ---- modification -----------------------------------------------------
    CStringT& MakeUpper();
    CStringT& MakeLower();
    CStringT& MakeReverse();
    int Replace(C oldChar, C newChar);
    int Replace(PCXSTR oldText, PCXSTR newText);
    int Remove(C ch);
    int Insert(int index, C ch);
    int Insert(int index, PCXSTR text);
    int Delete(int index, int count = 1);
    CStringT& Trim();
    CStringT& Trim(C ch);
    CStringT& Trim(PCXSTR chars);
    CStringT& TrimLeft();
    CStringT& TrimLeft(C ch);
    CStringT& TrimLeft(PCXSTR chars);
    CStringT& TrimRight();
    CStringT& TrimRight(C ch);
    CStringT& TrimRight(PCXSTR chars);

    // ---- formatting ---------------------------------------------------------
    template <class... A>
    void Format(PCXSTR format, const A&... args);
    template <class... A>
    void Format(UINT formatId, const A&... args);
    template <class... A>
    void AppendFormat(PCXSTR format, const A&... args);
    void FormatV(PCXSTR format, va_list args);
    void AppendFormatV(PCXSTR format, va_list args);
    // Inserts %1..%99 (optionally %n!printf-spec!, default !s!) as the
    // Windows message formatter does. (FormatMessageW too, for code that
    // sees the kernel's FormatMessage -> FormatMessageW macro.)
    template <class... A>
    void FormatMessageW(PCXSTR format, const A&... args);
#ifndef FormatMessage
    template <class... A>
    void FormatMessage(PCXSTR format, const A&... args) {
        FormatMessageW(format, args...);
    }
#endif
    void FormatMessageV(PCXSTR format, va_list* args);

    // ---- resources ----------------------------------------------------------
    // Loads string `id` through the resource chain starting at `instance`
    // (the calling library when instance is null and no resource-handle
    // provider is installed). FALSE and unchanged text when it is missing.
    BOOL LoadStringW(HINSTANCE instance, UINT id);
    BOOL LoadStringW(UINT id);
#ifndef LoadString
    BOOL LoadString(HINSTANCE instance, UINT id) { return LoadStringW(instance, id); }
    BOOL LoadString(UINT id) { return LoadStringW(id); }
#endif

    // Raw variadic forms behind the templates above (arguments already
    // reduced to what a C variadic call can carry).
    void FormatRaw(PCXSTR format, ...);
    void AppendFormatRaw(PCXSTR format, ...);
    void FormatMessageRaw(PCXSTR format, ...);

private:
    StringType m_str;
};

using CString = CStringT<wchar_t>;
using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;

extern template class CStringT<wchar_t>;
extern template class CStringT<char>;

namespace kvo::win {

// Who answers the resource handle for CString::LoadString(id): MFC installs
// AfxGetResourceHandle here. Null: the library that calls LoadString.
using ResourceHandleProvider = HINSTANCE (*)();
KVO_API void setResourceHandleProvider(ResourceHandleProvider provider);

namespace detail {
// Format arguments: CStrings go on as their text pointers, arrays decay,
// everything else is passed as it is.
template <class T>
inline auto formatArg(const T& v) {
    if constexpr (std::is_array_v<T>)
        return static_cast<const std::remove_extent_t<T>*>(v);
    else
        return v;
}
inline const wchar_t* formatArg(const CStringT<wchar_t>& s) { return s.GetString(); }
inline const char* formatArg(const CStringT<char>& s) { return s.GetString(); }
}  // namespace detail
}  // namespace kvo::win

template <class C>
template <class... A>
void CStringT<C>::Format(PCXSTR format, const A&... args) {
    FormatRaw(format, kvo::win::detail::formatArg(args)...);
}
template <class C>
template <class... A>
void CStringT<C>::Format(UINT formatId, const A&... args) {
    CStringT fmt;
    if (fmt.LoadStringW(formatId)) FormatRaw(fmt.GetString(), kvo::win::detail::formatArg(args)...);
}
template <class C>
template <class... A>
void CStringT<C>::AppendFormat(PCXSTR format, const A&... args) {
    AppendFormatRaw(format, kvo::win::detail::formatArg(args)...);
}
template <class C>
template <class... A>
void CStringT<C>::FormatMessageW(PCXSTR format, const A&... args) {
    FormatMessageRaw(format, kvo::win::detail::formatArg(args)...);
}

// ---- operators ----------------------------------------------------------------
#define KVO_CSTRING_COMPARE(op)                                                                          \
    template <class C>                                                                                   \
    inline bool operator op(const CStringT<C>& a, const CStringT<C>& b) {                                \
        return a.Compare(b.GetString()) op 0;                                                            \
    }                                                                                                    \
    template <class C>                                                                                   \
    inline bool operator op(const CStringT<C>& a, const C* b) {                                          \
        return a.Compare(b) op 0;                                                                        \
    }                                                                                                    \
    template <class C>                                                                                   \
    inline bool operator op(const C* a, const CStringT<C>& b) {                                          \
        return 0 op b.Compare(a);                                                                        \
    }                                                                                                    \
    inline bool operator op(const CStringT<wchar_t>& a, const char* b) { return a op CStringT<wchar_t>(b); } \
    inline bool operator op(const char* a, const CStringT<wchar_t>& b) { return CStringT<wchar_t>(a) op b; }
KVO_CSTRING_COMPARE(==)
KVO_CSTRING_COMPARE(!=)
KVO_CSTRING_COMPARE(<)
KVO_CSTRING_COMPARE(>)
KVO_CSTRING_COMPARE(<=)
KVO_CSTRING_COMPARE(>=)
#undef KVO_CSTRING_COMPARE

template <class C>
inline CStringT<C> operator+(const CStringT<C>& a, const CStringT<C>& b) {
    CStringT<C> r(a);
    r += b;
    return r;
}
template <class C>
inline CStringT<C> operator+(const CStringT<C>& a, const C* b) {
    CStringT<C> r(a);
    r += b;
    return r;
}
template <class C>
inline CStringT<C> operator+(const C* a, const CStringT<C>& b) {
    CStringT<C> r(a);
    r += b;
    return r;
}
template <class C>
inline CStringT<C> operator+(const CStringT<C>& a, C b) {
    CStringT<C> r(a);
    r += b;
    return r;
}
template <class C>
inline CStringT<C> operator+(C a, const CStringT<C>& b) {
    CStringT<C> r(a);
    r += b;
    return r;
}
inline CStringT<wchar_t> operator+(const CStringT<wchar_t>& a, const char* b) {
    CStringT<wchar_t> r(a);
    r += b;
    return r;
}
