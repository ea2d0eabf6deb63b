// Compiler COM support: the reference-counted BSTR holder _bstr_t and the
// exception _com_error that the support classes throw.
#pragma once

#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "kvo/win/codepage.h"
#include "kvo/win/kernel.h"
#include "oleauto.h"

// The exception of the COM support classes. Exported so that a module's
// throw is caught by type anywhere in the process.
class KVO_API _com_error {
public:
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;
    _com_error(const _com_error& that) noexcept;
    _com_error& operator=(const _com_error& that) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return m_hresult; }
    WORD WCode() const noexcept;
    IErrorInfo* ErrorInfo() const noexcept;  // AddRef'd, or null
    // "Unknown error 0x80004005" style text for codes without a message.
    const wchar_t* ErrorMessage() const noexcept;
    // The error object's description, or an empty (null) BSTR.
    BSTR Description() const;

    // wCodes map into FACILITY_ITF from 0x0200 on.
    static HRESULT WCodeToHRESULT(WORD wCode) noexcept {
        // Codes run from 0 to 0xFDFF: 5 becomes 0x80040205, 0xFDFF becomes 0x8004FFFF. Anything
        // higher would carry out of the low 16 bits into the facility, so it is pinned to that
        // same last value.
        return wCode >= 0xFE00 ? static_cast<HRESULT>(0x8004FFFF) : static_cast<HRESULT>(0x80040200 + wCode);
    }
    static WORD HRESULTToWCode(HRESULT hr) noexcept {
        // Both bounds are negative as signed HRESULTs but keep their order, so the range test
        // works. 0x80040205 gives 5. Zero is ambiguous: it is the answer for 0x80040200 itself and
        // for every hr outside the range.
        return (hr >= static_cast<HRESULT>(0x80040200) && hr <= static_cast<HRESULT>(0x8004FFFF))
                   ? static_cast<WORD>(hr - static_cast<HRESULT>(0x80040200))
                   : 0;
    }

private:
    HRESULT m_hresult;
    IErrorInfo* m_perrinfo;
    // Mutable so that const members can write text here. The buffer sits inside the object, so
    // text kept in it needs no heap allocation.
    mutable wchar_t m_message[64];
};

// The noreturn matters to callers such as Data_t::fail(): code after a failed allocation check
// goes on as if the pointer were non-null.
[[noreturn]] KVO_API void _com_issue_error(HRESULT hr);
[[noreturn]] KVO_API void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);

// A BSTR shared by copies (reference counted); the narrow form is made on
// demand through the ANSI code page. Allocation failures throw _com_error
// with E_OUTOFMEMORY.
class _bstr_t {
public:
    _bstr_t() noexcept : m_Data(nullptr) {}
    _bstr_t(const _bstr_t& s) noexcept : m_Data(s.m_Data) {
        if (m_Data) m_Data->AddRef();
    }
    // Moving hands over the reference without touching the count; the source is left as a null
    // string.
    _bstr_t(_bstr_t&& s) noexcept : m_Data(s.m_Data) { s.m_Data = nullptr; }
    _bstr_t(const char* s) : m_Data(s ? new Data_t(s) : nullptr) {}
    // A null pointer creates no Data_t, while L"" creates one holding an empty BSTR. BSTR is
    // itself a wchar_t*, so a lone BSTR argument also lands here and is copied only up to its
    // first NUL; the two-argument constructor keeps the full length.
    _bstr_t(const wchar_t* s) : m_Data(s ? new Data_t(s) : nullptr) {}
    // fCopy false: takes ownership of bstr.
    _bstr_t(BSTR bstr, bool fCopy) : m_Data(new Data_t(bstr, fCopy)) {}
    ~_bstr_t() { _Free(); }

    _bstr_t& operator=(const _bstr_t& s) noexcept {
        // Equal pointers mean self-assignment or two holders of one block; neither needs a count
        // change. Otherwise s still holds its own reference, so its block outlives the _Free
        // below.
        if (m_Data != s.m_Data) {
            _Free();
            m_Data = s.m_Data;
            if (m_Data) m_Data->AddRef();
        }
        return *this;
    }
    _bstr_t& operator=(_bstr_t&& s) noexcept {
        if (this != &s) {
            _Free();
            m_Data = s.m_Data;
            s.m_Data = nullptr;
        }
        return *this;
    }
    _bstr_t& operator=(const char* s) {
        // The new text is built before the old block is released, so a throw leaves *this
        // unchanged and s may even point into this string's own buffer.
        _bstr_t tmp(s);
        return *this = std::move(tmp);
    }
    _bstr_t& operator=(const wchar_t* s) {
        _bstr_t tmp(s);
        return *this = std::move(tmp);
    }

    _bstr_t& operator+=(const _bstr_t& s) {
        // The joined block is complete before the old one is dropped, so s += s works and a failed
        // allocation changes nothing. Other holders of the old block keep the old text.
        Data_t* joined = new Data_t(*this, s);
        _Free();
        m_Data = joined;
        return *this;
    }
    _bstr_t operator+(const _bstr_t& s) const {
        _bstr_t r(*this);
        r += s;
        return r;
    }
    friend _bstr_t operator+(const wchar_t* a, const _bstr_t& b) { return _bstr_t(a) + b; }
    friend _bstr_t operator+(const char* a, const _bstr_t& b) { return _bstr_t(a) + b; }

    operator const wchar_t*() const noexcept { return m_Data ? m_Data->GetWString() : nullptr; }
    operator wchar_t*() const noexcept { return m_Data ? m_Data->GetWString() : nullptr; }
    // The pointer belongs to the shared block. It is good until the block goes away or GetBSTR
    // discards the narrow form.
    operator const char*() const { return m_Data ? m_Data->GetString() : nullptr; }
    operator char*() const { return const_cast<char*>(static_cast<const char*>(*this)); }

    // True when there is no block or the block holds a null BSTR. An allocated empty string is not
    // null, although it compares equal to one.
    bool operator!() const noexcept { return !m_Data || !m_Data->GetWString(); }
    bool operator==(const _bstr_t& s) const noexcept { return _Compare(s) == 0; }
    bool operator!=(const _bstr_t& s) const noexcept { return _Compare(s) != 0; }
    bool operator<(const _bstr_t& s) const noexcept { return _Compare(s) < 0; }
    bool operator>(const _bstr_t& s) const noexcept { return _Compare(s) > 0; }
    bool operator<=(const _bstr_t& s) const noexcept { return _Compare(s) <= 0; }
    bool operator>=(const _bstr_t& s) const noexcept { return _Compare(s) >= 0; }

    BSTR copy(bool fCopy = true) const {
        if (!m_Data) return nullptr;
        // With fCopy the caller owns the result and frees it with SysFreeString. Without it the
        // block keeps ownership, so the caller must not free the pointer.
        return fCopy ? m_Data->Copy() : m_Data->GetWString();
    }
    unsigned int length() const noexcept { return m_Data ? m_Data->Length() : 0; }
    void Assign(BSTR s) {
        _bstr_t tmp(s, true);
        *this = std::move(tmp);
    }
    // The shared BSTR itself; the caller may replace it (frees the old one).
    BSTR& GetBSTR() {
        if (!m_Data) m_Data = new Data_t(nullptr, false);
        return m_Data->GetWStringRef();
    }
    BSTR* GetAddress() {
        // Drops this holder's reference and installs a fresh block with a null BSTR, so an
        // out-parameter can be written without leaking the old text or changing it for other
        // copies.
        Attach(nullptr);
        return &m_Data->GetWStringRef();
    }
    void Attach(BSTR s) {
        _Free();
        m_Data = new Data_t(s, false);
    }
    BSTR Detach() {
        if (!m_Data) return nullptr;
        // The count must be exactly 1, since other holders would lose their text too. On this
        // throw the object is still unchanged.
        if (m_Data->RefCount() != 1) _com_issue_error(E_POINTER);  // shared: cannot give it away
        BSTR b = m_Data->Release(true);
        m_Data = nullptr;
        return b;
    }

private:
    class Data_t {
    public:
        explicit Data_t(const char* s) : m_wstr(nullptr), m_str(nullptr), m_RefCount(1) {
            std::wstring w = kvo::win::fromAnsi(s);
            // Uses the explicit length, so the converted text is stored whole.
            m_wstr = ::SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
            // A throw here skips the destructor, but no BSTR is held yet, and the language frees
            // the memory of the failed new.
            if (!m_wstr) fail();
        }
        explicit Data_t(const wchar_t* s) : m_wstr(::SysAllocString(s)), m_str(nullptr), m_RefCount(1) {
            if (!m_wstr) fail();
        }
        Data_t(BSTR bstr, bool fCopy) : m_wstr(nullptr), m_str(nullptr), m_RefCount(1) {
            if (fCopy && bstr) {
                // Copies by byte count rather than by characters, which keeps embedded NULs and
                // the exact byte length of the source.
                m_wstr = ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstr), ::SysStringByteLen(bstr));
                if (!m_wstr) fail();
            } else {
                m_wstr = bstr;
            }
        }
        Data_t(const _bstr_t& a, const _bstr_t& b) : m_wstr(nullptr), m_str(nullptr), m_RefCount(1) {
            UINT la = a.length(), lb = b.length();
            // Null text asks only for room; the two copies below fill it. For "ab" + "cde" the
            // lengths are 2 and 3, so 5 characters are allocated and the second part starts at
            // offset 2.
            m_wstr = ::SysAllocStringLen(nullptr, la + lb);
            if (!m_wstr) fail();
            if (la) std::wmemcpy(m_wstr, static_cast<const wchar_t*>(a), la);
            if (lb) std::wmemcpy(m_wstr + la, static_cast<const wchar_t*>(b), lb);
        }
        ~Data_t() {
            ::SysFreeString(m_wstr);
            delete[] m_str;
        }
        Data_t(const Data_t&) = delete;
        Data_t& operator=(const Data_t&) = delete;

        unsigned long AddRef() noexcept { return static_cast<unsigned long>(InterlockedIncrement(&m_RefCount)); }
        // Drops a reference; with `detach` the BSTR is handed out, not freed.
        BSTR Release(bool detach = false) noexcept {
            BSTR out = nullptr;
            if (detach) {
                out = m_wstr;
                // Cleared before the count drops, so the destructor frees only the narrow copy and
                // not the BSTR being handed out.
                m_wstr = nullptr;
            }
            // The block may be gone after this line; only the local `out` is used from here on.
            if (InterlockedDecrement(&m_RefCount) == 0) delete this;
            return out;
        }
        LONG RefCount() const noexcept { return m_RefCount; }
        wchar_t* GetWString() const noexcept { return m_wstr; }
        BSTR& GetWStringRef() {
            delete[] m_str;  // the caller may change the text
            m_str = nullptr;
            return m_wstr;
        }
        const char* GetString() const {
            // The narrow form is converted once and cached. With a null BSTR nothing is made and
            // null is returned.
            if (!m_str && m_wstr) {
                std::string a = kvo::win::toAnsi(std::wstring_view(m_wstr, Length()));
                m_str = new char[a.size() + 1];
                std::memcpy(m_str, a.c_str(), a.size() + 1);
            }
            return m_str;
        }
        BSTR Copy() const {
            if (!m_wstr) return nullptr;
            BSTR b = ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_wstr), ::SysStringByteLen(m_wstr));
            if (!b) fail();
            return b;
        }
        unsigned int Length() const noexcept { return ::SysStringLen(m_wstr); }

    private:
        [[noreturn]] static void fail() { _com_issue_error(E_OUTOFMEMORY); }

        wchar_t* m_wstr;
        mutable char* m_str;
        LONG m_RefCount;
    };

    void _Free() noexcept {
        if (m_Data) {
            m_Data->Release();
            m_Data = nullptr;
        }
    }
    // Null and empty compare equal; otherwise by UTF-32 code units.
    int _Compare(const _bstr_t& s) const noexcept {
        unsigned la = length(), lb = s.length();
        const wchar_t* a = *this;
        const wchar_t* b = s;
        unsigned n = la < lb ? la : lb;
        // The guard keeps null pointers away from wmemcmp when either side is empty. The
        // comparison does not stop at embedded NULs. For "a" and "ab" the first character ties,
        // and the shorter string then sorts first.
        int c = n ? std::wmemcmp(a, b, n) : 0;
        if (c) return c;
        return la < lb ? -1 : (la > lb ? 1 : 0);
    }

    Data_t* m_Data;
};
