// The framework's base: smart pointers, BSTR and VARIANT wrappers, critical
// sections, thread models, the module object and its object map.
//
// Per-module state: every module defines its own `CComModule _Module;`. The
// module object registers itself as `_pAtlModule`, a hidden variable that
// each shared object has on its own, so the templates compiled into a module
// (CComObject's lock, the class factories) reach that module's object. The
// non-template work (Init, Term, GetClassObject, registration) lives in
// libkvoatl and works on the object it is called for.
#pragma once

#include <alloca.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include <windows.h>

#include "kvo/atl/registrar.h"
#include "objbase.h"
#include "ocidl.h"
#include "olectl.h"
#include "oleauto.h"

#define ATL_NO_VTABLE
#define ATLAPI HRESULT
#define ATLAPI_(x) x
#define ATLINLINE inline
#ifndef ATLASSERT
#define ATLASSERT(expr) assert(expr)
#endif
// Unlike ATLASSERT, the expression runs whether or not assertions are compiled in, so a call with
// side effects may stand inside it. The result itself is thrown away.
#define ATLVERIFY(expr) ((void)(expr))
// The arguments vanish in preprocessing, so nothing inside a trace call is evaluated and no needed
// side effect may be placed there.
#define ATLTRACE(...) ((void)0)
#define ATLTRACE2(...) ((void)0)
// Expands to a return statement: the enclosing function ends here with E_NOTIMPL and code after it
// does not run.
#define ATLTRACENOTIMPL(funcname) return E_NOTIMPL
// The do-while wrapper makes this a single statement, so it can stand in an unbraced if/else. A
// false expression leaves the enclosing function with E_FAIL, so that function must return
// HRESULT.
#define ATLENSURE_RETURN(expr)          \
    do {                                \
        if (!(expr)) return E_FAIL;     \
    } while (0)

// Offset of a base class inside a derived class, as the interface maps need.
#define offsetofclass(base, derived) \
    (reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8)

// ---- Critical sections ---------------------------------------------------

class CComCriticalSection {
public:
    // Zeroing only gives the structure known bytes. The section can be entered after Init, and
    // Term must balance that Init; there is no destructor here, so the pairing is up to the owner
    // or a derived class.
    CComCriticalSection() noexcept { std::memset(&m_sec, 0, sizeof m_sec); }
    HRESULT Lock() {
        EnterCriticalSection(&m_sec);
        return S_OK;
    }
    HRESULT Unlock() {
        LeaveCriticalSection(&m_sec);
        return S_OK;
    }
    HRESULT Init() {
        InitializeCriticalSection(&m_sec);
        return S_OK;
    }
    HRESULT Term() {
        DeleteCriticalSection(&m_sec);
        return S_OK;
    }
    CRITICAL_SECTION m_sec;
};

// Ties the section to the lifetime of the object, for locks that have no separate setup step.
// Copying is deleted because a CRITICAL_SECTION cannot be duplicated by copying its bytes.
class CComAutoCriticalSection : public CComCriticalSection {
public:
    CComAutoCriticalSection() { CComCriticalSection::Init(); }
    ~CComAutoCriticalSection() { CComCriticalSection::Term(); }
    CComAutoCriticalSection(const CComAutoCriticalSection&) = delete;
    CComAutoCriticalSection& operator=(const CComAutoCriticalSection&) = delete;

private:
    HRESULT Init();  // not to be called: set up by the constructor
    HRESULT Term();
};

// Set up explicitly with Init (objects do it after construction), torn down
// by Term or the destructor, whichever comes first.
class CComSafeDeleteCriticalSection : public CComCriticalSection {
public:
    CComSafeDeleteCriticalSection() = default;
    // This calls the Term of this class, so destruction after an explicit Term, or without any
    // Init, does nothing.
    ~CComSafeDeleteCriticalSection() { Term(); }
    CComSafeDeleteCriticalSection(const CComSafeDeleteCriticalSection&) = delete;
    CComSafeDeleteCriticalSection& operator=(const CComSafeDeleteCriticalSection&) = delete;
    HRESULT Init() {
        HRESULT hr = CComCriticalSection::Init();
        m_bInitialized = SUCCEEDED(hr);
        return hr;
    }
    HRESULT Term() {
        if (!m_bInitialized) return S_OK;
        // Cleared before the section is deleted, so a second Term stops at the check above and a
        // later Lock trips the assertion.
        m_bInitialized = false;
        return CComCriticalSection::Term();
    }
    HRESULT Lock() {
        ATLASSERT(m_bInitialized);
        return CComCriticalSection::Lock();
    }
    bool IsInitialized() const { return m_bInitialized; }

protected:
    bool m_bInitialized = false;
};

// Makes Term private so that callers cannot end the section early. The base destructor still
// works, since its call to Term is not virtual and reaches the base version.
class CComAutoDeleteCriticalSection : public CComSafeDeleteCriticalSection {
private:
    HRESULT Term();  // the destructor terminates
};

// Offers the same four calls as the real sections without any state, so templates written against
// a lock type compile unchanged and pay nothing when the thread model needs no locking.
class CComFakeCriticalSection {
public:
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
};

// Scoped lock for any type with Lock returning an HRESULT and Unlock. The flag records whether
// there is something to undo, so a caller may Unlock and Lock by hand inside the scope and the
// destructor still leaves the section balanced.
template <class TLock>
class CComCritSecLock {
public:
    explicit CComCritSecLock(TLock& cs, bool bInitialLock = true) : m_cs(cs) {
        if (bInitialLock) Lock();
    }
    ~CComCritSecLock() {
        if (m_bLocked) Unlock();
    }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;
    HRESULT Lock() {
        ATLASSERT(!m_bLocked);
        HRESULT hr = m_cs.Lock();
        // A failed Lock leaves the flag false, so the destructor does not leave a section that was
        // never entered.
        if (SUCCEEDED(hr)) m_bLocked = true;
        return hr;
    }
    void Unlock() {
        ATLASSERT(m_bLocked);
        m_cs.Unlock();
        m_bLocked = false;
    }

private:
    // Held by reference: the section must outlive this object.
    TLock& m_cs;
    bool m_bLocked = false;
};

// ---- Thread models ----------------------------------------------------------

class CComSingleThreadModel {
public:
    // Increment and Decrement return the new count, which release code compares with 0: a count of
    // 1 gives 0 here, and that caller deletes the object. The arithmetic is not atomic, so the
    // counted object must stay on one thread.
    static ULONG Increment(LONG* p) { return static_cast<ULONG>(++(*p)); }
    static ULONG Decrement(LONG* p) { return static_cast<ULONG>(--(*p)); }
    using AutoCriticalSection = CComFakeCriticalSection;
    using AutoDeleteCriticalSection = CComFakeCriticalSection;
    using CriticalSection = CComFakeCriticalSection;
    using ThreadModelNoCS = CComSingleThreadModel;
};

class CComMultiThreadModelNoCS {
public:
    // The counts are atomic but the lock types below are the fake ones: references may be taken
    // and dropped on several threads, while the data of the object gets no protection from Lock.
    static ULONG Increment(LONG* p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
    static ULONG Decrement(LONG* p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
    using AutoCriticalSection = CComFakeCriticalSection;
    using AutoDeleteCriticalSection = CComFakeCriticalSection;
    using CriticalSection = CComFakeCriticalSection;
    using ThreadModelNoCS = CComMultiThreadModelNoCS;
};

class CComMultiThreadModel {
public:
    // Combines atomic counts with real sections. CComObjectRootEx takes its per-object lock type
    // from AutoDeleteCriticalSection below.
    static ULONG Increment(LONG* p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
    static ULONG Decrement(LONG* p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
    using AutoCriticalSection = CComAutoCriticalSection;
    using AutoDeleteCriticalSection = CComAutoDeleteCriticalSection;
    using CriticalSection = CComCriticalSection;
    using ThreadModelNoCS = CComMultiThreadModelNoCS;
};

using CComGlobalsThreadModel = CComMultiThreadModel;
#ifdef _ATL_SINGLE_THREADED
using CComObjectThreadModel = CComSingleThreadModel;
#else
using CComObjectThreadModel = CComMultiThreadModel;
#endif

// ---- Smart pointers -------------------------------------------------------

template <class T>
class CComPtrBase {
protected:
    CComPtrBase() noexcept : p(nullptr) {}
    // Adds a reference of its own, so the caller keeps the one it already has and must still
    // release it.
    explicit CComPtrBase(T* lp) noexcept : p(lp) {
        if (p) p->AddRef();
    }

public:
    using _PtrClass = T;
    ~CComPtrBase() {
        if (p) p->Release();
    }
    operator T*() const noexcept { return p; }
    T& operator*() const { return *p; }
    // Meant for out parameters, which write a new reference into p. A pointer already held would
    // be overwritten without a Release, so it must be null at this point.
    T** operator&() {
        ATLASSERT(p == nullptr);
        return &p;
    }
    T* operator->() const noexcept { return p; }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator==(T* pT) const noexcept { return p == pT; }
    bool operator!=(T* pT) const noexcept { return p != pT; }
    bool operator<(T* pT) const noexcept { return p < pT; }
    void Release() noexcept {
        T* pTemp = p;
        if (pTemp) {
            // Cleared before the call because the last Release can run a destructor that comes
            // back to this smart pointer; it then finds null instead of an object being destroyed.
            p = nullptr;
            pTemp->Release();
        }
    }
    // Takes over the caller's reference to p2 without an AddRef and drops the old one. The caller
    // must own that reference and must not release it afterwards.
    void Attach(T* p2) noexcept {
        if (p) p->Release();
        p = p2;
    }
    // Passes the reference to the caller, who must release it. The pointer is left null, so the
    // destructor has nothing to do.
    T* Detach() noexcept {
        T* pt = p;
        p = nullptr;
        return pt;
    }
    // The caller receives its own reference. An empty pointer is not an error: it writes null and
    // returns S_OK.
    HRESULT CopyTo(T** ppT) noexcept {
        if (!ppT) return E_POINTER;
        *ppT = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept {
        if (!pp) return E_POINTER;
        if (!p) return E_POINTER;
        return p->QueryInterface(kvo::com::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }
    // COM identity: an object answers IID_IUnknown with the same pointer whichever of its
    // interfaces is asked, so the comparison is made on those answers and not on the pointers
    // given. Two nulls count as equal, a null and an object do not.
    bool IsEqualObject(IUnknown* pOther) noexcept {
        if (p == nullptr && pOther == nullptr) return true;
        if (p == nullptr || pOther == nullptr) return false;
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        bool same = a == b;
        // Each successful query above returned a reference, which has to be dropped again; the
        // pointer values were compared before that.
        if (a) a->Release();
        if (b) b->Release();
        return same;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
        // The result is written straight into p, so a pointer still held here would be lost
        // without a Release.
        ATLASSERT(p == nullptr);
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, kvo::com::uuid_of<T>(),
                                  reinterpret_cast<void**>(&p));
    }

    T* p;
};

template <class T>
class CComPtr : public CComPtrBase<T> {
public:
    CComPtr() noexcept = default;
    CComPtr(T* lp) noexcept : CComPtrBase<T>(lp) {}
    CComPtr(const CComPtr<T>& lp) noexcept : CComPtrBase<T>(lp.p) {}
    // The base constructor sets p to null first; the reference then moves over, so the count of
    // the object does not change.
    CComPtr(CComPtr<T>&& lp) noexcept { this->p = lp.Detach(); }
    T* operator=(T* lp) noexcept {
        if (this->p != lp) {
            // The new object gets its reference before Attach drops the old one. If the old object
            // holds the last reference to lp, the reverse order would destroy lp before it is
            // stored.
            if (lp) lp->AddRef();
            this->Attach(lp);
        }
        return this->p;
    }
    T* operator=(const CComPtr<T>& lp) noexcept { return *this = lp.p; }
    CComPtr<T>& operator=(CComPtr<T>&& lp) noexcept {
        // std::addressof is needed because operator& is overloaded here: it yields a T** and
        // asserts that the pointer is null.
        if (this != std::addressof(lp)) this->Attach(lp.Detach());
        return *this;
    }
    template <class Q>
    T* operator=(const CComPtr<Q>& lp) noexcept {
        // A pointer of another interface type: ask the object.
        T* pT = nullptr;
        if (lp.p) lp.p->QueryInterface(kvo::com::uuid_of<T>(), reinterpret_cast<void**>(&pT));
        // The query already returned a reference, so Attach takes it without another AddRef. If lp
        // is empty or the object lacks the interface, pT is null and this pointer ends up empty.
        this->Attach(pT);
        return this->p;
    }
};

template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr<T, piid>& lp) noexcept : CComPtr<T>(lp.p) {}
    // The argument type selects the behaviour: a T* is kept as it is, an IUnknown* is queried for
    // *piid. Without that interface p stays null, so the result must be tested before use.
    CComQIPtr(IUnknown* lp) noexcept {
        if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
    T* operator=(T* lp) noexcept { return CComPtr<T>::operator=(lp); }
    T* operator=(const CComQIPtr<T, piid>& lp) noexcept { return CComPtr<T>::operator=(lp.p); }
    T* operator=(IUnknown* lp) noexcept {
        T* pT = nullptr;
        if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&pT));
        this->Attach(pT);
        return this->p;
    }
};

// IUnknown itself: no query needed.
template <>
class CComQIPtr<IUnknown, &IID_IUnknown> : public CComPtr<IUnknown> {
public:
    // This specialization must exist: with T equal to IUnknown the general template would declare
    // the same constructor and the same assignment twice.
    CComQIPtr() noexcept = default;
    CComQIPtr(IUnknown* lp) noexcept : CComPtr<IUnknown>(lp) {}
    CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<IUnknown>(lp.p) {}
    IUnknown* operator=(IUnknown* lp) noexcept { return CComPtr<IUnknown>::operator=(lp); }
    IUnknown* operator=(const CComQIPtr& lp) noexcept { return CComPtr<IUnknown>::operator=(lp.p); }
};

// ---- BSTR and VARIANT wrappers -----------------------------------------------

class CComBSTR {
public:
    // Owned by this object. Null and a zero-length BSTR both report Length 0.
    BSTR m_str;

    CComBSTR() noexcept : m_str(nullptr) {}
    CComBSTR(decltype(nullptr)) noexcept : m_str(nullptr) {}
    // Reserves nSize characters plus a terminator without setting the text. Length() reports nSize
    // at once, so the caller has to fill them all. Zero or a negative size gives a null string.
    explicit CComBSTR(int nSize) : m_str(nSize > 0 ? ::SysAllocStringLen(nullptr, static_cast<UINT>(nSize)) : nullptr) {}
    // Takes the given number of characters, so sz may hold embedded nulls and needs no terminator.
    // Size 0 with a non-null sz gives an allocated empty string; size 0 with a null sz gives null.
    CComBSTR(int nSize, LPCOLESTR sz) : m_str(nSize > 0 || sz ? ::SysAllocStringLen(sz, static_cast<UINT>(nSize)) : nullptr) {}
    CComBSTR(LPCOLESTR pSrc) : m_str(::SysAllocString(pSrc)) {}
    CComBSTR(LPCSTR pSrc) : m_str(nullptr) {
        if (pSrc) {
            std::wstring w = kvo::win::fromAnsi(pSrc);
            // The length is taken after the conversion, since the number of wide characters can
            // differ from the number of source bytes.
            m_str = ::SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
        }
    }
    CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
    CComBSTR(REFGUID guid) : m_str(nullptr) {
        std::wstring s = kvo::win::guidToString(guid);
        m_str = ::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    }
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& src) {
        // Equal pointers mean self-assignment or two null strings, and neither needs work.
        // Otherwise the copy is made before the old string is freed.
        if (m_str != src.m_str) {
            BSTR copy = src.Copy();
            ::SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& src) noexcept {
        if (this != std::addressof(src)) {
            ::SysFreeString(m_str);
            m_str = src.m_str;
            src.m_str = nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR pSrc) {
        if (pSrc != m_str) {
            // Copied before the old string is freed, so pSrc may point into the middle of this
            // very string.
            BSTR copy = ::SysAllocString(pSrc);
            ::SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // For out parameters. Unlike the smart pointers, nothing is asserted here: call Empty first if
    // a string may be held, because the callee simply overwrites the pointer.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }
    unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
    unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }

    BSTR Copy() const {
        if (!m_str) return nullptr;
        // Copies by byte count and not up to a terminator, which keeps embedded nulls and also an
        // odd byte length, as a BSTR with binary content may have.
        return ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), ::SysStringByteLen(m_str));
    }
    HRESULT CopyTo(BSTR* pbstr) const {
        if (!pbstr) return E_POINTER;
        *pbstr = Copy();
        // A null source is a success with a null result. Null from a non-null source can only mean
        // that the allocation failed.
        return (!*pbstr && m_str) ? E_OUTOFMEMORY : S_OK;
    }
    void Attach(BSTR src) noexcept {
        if (m_str != src) {
            ::SysFreeString(m_str);
            m_str = src;
        }
    }
    BSTR Detach() noexcept {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    void Empty() noexcept {
        ::SysFreeString(m_str);
        m_str = nullptr;
    }

    // Builds a new string of the joint length. With "ab" held and "cde" given, n is 2, 5
    // characters are allocated, "ab" goes to index 0 and "cde" to index 2. Null text or a length
    // of 0 or less changes nothing and succeeds.
    HRESULT Append(LPCOLESTR lpsz, int nLen) {
        if (!lpsz || nLen <= 0) return S_OK;
        UINT n = Length();
        BSTR b = ::SysAllocStringLen(nullptr, n + static_cast<UINT>(nLen));
        if (!b) return E_OUTOFMEMORY;
        // With n equal to 0 the old string may be null, which memcpy must not be given.
        if (n) std::memcpy(b, m_str, n * sizeof(OLECHAR));
        std::memcpy(b + n, lpsz, static_cast<std::size_t>(nLen) * sizeof(OLECHAR));
        ::SysFreeString(m_str);
        // The old buffer is freed only after both copies, so lpsz may point into it, as when a
        // string is appended to itself. A failed allocation returned earlier and left the old text
        // in place.
        m_str = b;
        return S_OK;
    }
    HRESULT Append(LPCOLESTR lpsz) { return lpsz ? Append(lpsz, static_cast<int>(std::wcslen(lpsz))) : S_OK; }
    HRESULT Append(const CComBSTR& s) { return Append(s.m_str, static_cast<int>(s.Length())); }
    HRESULT Append(wchar_t ch) { return Append(&ch, 1); }
    HRESULT AppendBSTR(BSTR p) { return Append(p, static_cast<int>(::SysStringLen(p))); }
    // The operator form has no way to return the HRESULT; a caller that must notice a failed
    // allocation calls Append.
    CComBSTR& operator+=(const CComBSTR& s) {
        Append(s);
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR s) {
        Append(s);
        return *this;
    }

    // Text equality; a null BSTR equals an empty one, as the framework compares.
    bool operator==(const CComBSTR& other) const noexcept { return compare(other.m_str, other.Length()); }
    bool operator==(LPCOLESTR other) const noexcept {
        return compare(other, other ? static_cast<unsigned>(std::wcslen(other)) : 0);
    }
    // Tests the pointer, not the text: an allocated empty string differs from nullptr here but
    // equals L"" through the overload above.
    bool operator==(decltype(nullptr)) const noexcept { return m_str == nullptr; }
    bool operator!=(const CComBSTR& other) const noexcept { return !(*this == other); }
    bool operator!=(LPCOLESTR other) const noexcept { return !(*this == other); }

    HRESULT ToLower() {
        // Works in place, one wide character for one, so the length stays the same. A null string
        // has Length 0 and the loop does not run.
        for (unsigned i = 0; i < Length(); ++i) m_str[i] = static_cast<wchar_t>(std::towlower(m_str[i]));
        return S_OK;
    }
    HRESULT ToUpper() {
        for (unsigned i = 0; i < Length(); ++i) m_str[i] = static_cast<wchar_t>(std::towupper(m_str[i]));
        return S_OK;
    }

private:
    bool compare(const OLECHAR* other, unsigned otherLen) const noexcept {
        unsigned n = Length();
        if (n != otherLen) return false;
        // The n == 0 test keeps null pointers away from wmemcmp. The comparison covers the full
        // length, embedded nulls included.
        return n == 0 || std::wmemcmp(m_str, other, n) == 0;
    }
};

// Adds no data to VARIANT, so its address can go to functions that expect a VARIANT*, and its
// value can be moved with a memcpy of sizeof(VARIANT). The tag vt must match the union member in
// use, because VariantClear reads it to decide what to free or release.
class CComVariant : public VARIANT {
public:
    CComVariant() noexcept { ::VariantInit(this); }
    ~CComVariant() { Clear(); }
    // Initialised before the copy because VariantCopy clears its destination first; in raw memory
    // it would act on a random type tag.
    CComVariant(const VARIANT& src) {
        ::VariantInit(this);
        InternalCopy(&src);
    }
    CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
    CComVariant(LPCOLESTR lpszSrc) {
        ::VariantInit(this);
        vt = VT_BSTR;
        bstrVal = ::SysAllocString(lpszSrc);
        // A null source is valid and stays a VT_BSTR holding null. Only a failed copy of real text
        // becomes an error value.
        if (!bstrVal && lpszSrc) SetError(E_OUTOFMEMORY);
    }
    CComVariant(const CComBSTR& src) : CComVariant(static_cast<LPCOLESTR>(src.m_str)) {}
    CComVariant(bool bSrc) noexcept {
        ::VariantInit(this);
        vt = VT_BOOL;
        // VARIANT_TRUE is -1, all 16 bits set, so the C++ value 1 cannot be stored directly.
        boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(int nSrc, VARTYPE vtSrc = VT_I4) noexcept {
        ::VariantInit(this);
        // Only VT_INT is accepted as the alternative; a different vtSrc falls back to VT_I4, which
        // keeps the tag in line with the four bytes stored.
        vt = vtSrc == VT_INT ? VT_INT : VT_I4;
        lVal = nSrc;
    }
    // `long` is 32-bit on the platform the sources come from.
    CComVariant(long nSrc) noexcept : CComVariant(static_cast<int>(nSrc)) {}
    CComVariant(BYTE nSrc) noexcept {
        ::VariantInit(this);
        vt = VT_UI1;
        bVal = nSrc;
    }
    CComVariant(short nSrc) noexcept {
        ::VariantInit(this);
        vt = VT_I2;
        iVal = nSrc;
    }
    CComVariant(unsigned int nSrc, VARTYPE vtSrc = VT_UI4) noexcept {
        ::VariantInit(this);
        vt = vtSrc == VT_UINT ? VT_UINT : VT_UI4;
        ulVal = nSrc;
    }
    CComVariant(long long nSrc) noexcept {
        ::VariantInit(this);
        vt = VT_I8;
        llVal = nSrc;
    }
    CComVariant(unsigned long long nSrc) noexcept {
        ::VariantInit(this);
        vt = VT_UI8;
        ullVal = nSrc;
    }
    CComVariant(float fltSrc) noexcept {
        ::VariantInit(this);
        vt = VT_R4;
        fltVal = fltSrc;
    }
    CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8) noexcept {
        ::VariantInit(this);
        // A date is stored as a double as well, so only the tag differs.
        vt = vtSrc == VT_DATE ? VT_DATE : VT_R8;
        dblVal = dblSrc;
    }
    CComVariant(IDispatch* pSrc) noexcept {
        ::VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = pSrc;
        // Balances the Release that VariantClear makes for an interface.
        if (pSrc) pSrc->AddRef();
    }
    CComVariant(IUnknown* pSrc) noexcept {
        ::VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = pSrc;
        if (pSrc) pSrc->AddRef();
    }

    CComVariant& operator=(const CComVariant& src) {
        if (this != &src) InternalCopy(&src);
        return *this;
    }
    CComVariant& operator=(const VARIANT& src) {
        if (static_cast<VARIANT*>(this) != &src) InternalCopy(&src);
        return *this;
    }
    // The temporary picks the constructor, and with it the tag, that fits V: assigning the int 5
    // builds a VT_I4. It is complete before Clear runs, so the value may refer into this variant,
    // as its own bstrVal does.
    template <class V>
    CComVariant& operator=(const V& value) {
        CComVariant tmp(value);
        Clear();
        std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&tmp), sizeof(VARIANT));
        // The string or interface now belongs to this variant; with an empty tag the destructor of
        // the temporary does not free it.
        tmp.vt = VT_EMPTY;
        return *this;
    }

    bool operator==(const VARIANT& other) const noexcept;
    bool operator==(const CComVariant& other) const noexcept { return *this == static_cast<const VARIANT&>(other); }
    bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

    HRESULT Clear() { return ::VariantClear(this); }
    HRESULT Copy(const VARIANT* pSrc) { return ::VariantCopy(this, const_cast<VARIANT*>(pSrc)); }
    HRESULT CopyTo(BSTR* pstrDest) const {
        if (!pstrDest) return E_POINTER;
        // No conversion is made. For another type call ChangeType first.
        if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        *pstrDest = ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrVal), ::SysStringByteLen(bstrVal));
        return S_OK;
    }
    // Moves the content without copying strings or adding references. The source becomes VT_EMPTY,
    // so clearing it later does not free what now lives here.
    HRESULT Attach(VARIANT* pSrc) {
        if (!pSrc) return E_INVALIDARG;
        HRESULT hr = Clear();
        if (FAILED(hr)) return hr;
        std::memcpy(static_cast<VARIANT*>(this), pSrc, sizeof(VARIANT));
        pSrc->vt = VT_EMPTY;
        return S_OK;
    }
    // The target is cleared first, so it must already be a valid variant, at least VT_EMPTY. This
    // variant ends up empty and the caller owns the content.
    HRESULT Detach(VARIANT* pDest) {
        if (!pDest) return E_POINTER;
        HRESULT hr = ::VariantClear(pDest);
        if (FAILED(hr)) return hr;
        std::memcpy(pDest, static_cast<VARIANT*>(this), sizeof(VARIANT));
        vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) {
        // Without a source the variant is converted in place, with the same object as source and
        // destination, which VariantChangeType permits.
        VARIANT* pVar = const_cast<VARIANT*>(pSrc ? pSrc : this);
        return ::VariantChangeType(this, pVar, 0, vtNew);
    }

private:
    // Constructors and assignments cannot return an HRESULT, so a failed copy is kept as the value
    // itself: VT_ERROR with the code in scode.
    void InternalCopy(const VARIANT* pSrc) {
        HRESULT hr = Copy(pSrc);
        if (FAILED(hr)) SetError(hr);
    }
    void SetError(HRESULT hr) {
        ::VariantClear(this);
        vt = VT_ERROR;
        scode = hr;
    }
};

// Compares without conversion: a VT_I4 holding 1 and a VT_I2 holding 1 are different because their
// tags differ.
inline bool CComVariant::operator==(const VARIANT& other) const noexcept {
    if (vt != other.vt) return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: {
        UINT a = ::SysStringLen(bstrVal), b = ::SysStringLen(other.bstrVal);
        // The a == 0 test makes a null and an empty string equal and keeps null pointers away from
        // wmemcmp.
        return a == b && (a == 0 || std::wmemcmp(bstrVal, other.bstrVal, a) == 0);
    }
    case VT_I1:
    case VT_UI1: return bVal == other.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return iVal == other.iVal;
    case VT_R4: return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE: return dblVal == other.dblVal;
    case VT_I8:
    case VT_UI8: return llVal == other.llVal;
    case VT_UNKNOWN:
    // Compares the stored pointers without asking for IUnknown, so two different interfaces of one
    // object can compare as unequal.
    case VT_DISPATCH: return punkVal == other.punkVal;
    default: return lVal == other.lVal;
    }
}

// ---- Object map and module ---------------------------------------------------

using CATID = GUID;
using _ATL_CREATORFUNC = HRESULT(void* pv, REFIID riid, LPVOID* ppv);
using _ATL_CREATORARGFUNC = HRESULT(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);
using _ATL_DESCRIPTIONFUNC = LPCTSTR();

// Element of the array that a class returns from GetCategoryMap; iType holds one of the values
// below, with _ATL_CATMAP_ENTRY_END closing the array.
struct _ATL_CATMAP_ENTRY {
    int iType;
    const CATID* pcatid;
};
#define _ATL_CATMAP_ENTRY_END 0
#define _ATL_CATMAP_ENTRY_IMPLEMENTED 1
#define _ATL_CATMAP_ENTRY_REQUIRED 2
using _ATL_CATMAPFUNC = const _ATL_CATMAP_ENTRY*();

// One row for each class of a module. A null pclsid ends the table. A row with null creator
// functions belongs to a class that takes part in registration and ObjectMain but cannot be
// created from outside.
struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject;  // creates the class factory
    _ATL_CREATORFUNC* pfnCreateInstance;  // handed to the class factory
    IUnknown* pCF;                        // the cached class factory
    DWORD dwRegister;
    _ATL_DESCRIPTIONFUNC* pfnGetObjectDescription;
    _ATL_CATMAPFUNC* pfnGetCategoryMap;
    void (*pfnObjectMain)(bool bStarting);
};

struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

class CComModule;
// This shared object's module object (see the file comment).
KVO_HIDDEN inline CComModule* _pAtlModule = nullptr;

class CAtlModule {
public:
    // Returns the new count. Living CComObject instances, class factories in outside use,
    // LockServer and CComModuleLockHelper all count here.
    LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
    LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
    // Exchanging 0 for 0 leaves the value as it is, but returns it by an atomic read.
    LONG GetLockCount() { return InterlockedCompareExchange(&m_nLockCnt, 0, 0); }

    LONG m_nLockCnt = 0;
};

class CComModule : public CAtlModule {
public:
    KVO_HIDDEN CComModule() {
        // Registered in the constructor, so the templates find the module before Init has run.
        // They test the pointer for null, as it is unset before this point.
        _pAtlModule = this;
        InitializeCriticalSection(&m_csObjMap);
    }
    KVO_HIDDEN ~CComModule() {
        DeleteCriticalSection(&m_csObjMap);
        // Cleared only if it still names this object, so the registration of a module object
        // constructed later stays intact.
        if (_pAtlModule == this) _pAtlModule = nullptr;
    }
    CComModule(const CComModule&) = delete;
    CComModule& operator=(const CComModule&) = delete;

    // Keeps the map, the instance (also the resource and type-library
    // instance) and the library id; tells each class the module starts.
    KVO_API HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = nullptr);
    // Releases every cached class factory, tells each class the module ends.
    KVO_API void Term();

    // The class object of a creatable entry, made at the first request and
    // kept until Term. CLASS_E_CLASSNOTAVAILABLE for a class not in the map.
    KVO_API HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

    // Each entry's UpdateRegistry in map order (only the entry of pCLSID
    // when given), then the type library; the first failure is returned.
    KVO_API HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr);
    KVO_API HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr);
    // Leaves the type library registered; the two-argument form decides that explicitly.
    HRESULT UnregisterServer(const CLSID* pCLSID = nullptr) { return UnregisterServer(FALSE, pCLSID); }

    // The type library embedded in this module's file (resource TYPELIB 1,
    // or the one named by lpszIndex, e.g. L"\\2").
    KVO_API HRESULT RegisterTypeLib(LPCTSTR lpszIndex = nullptr);
    KVO_API HRESULT UnRegisterTypeLib(LPCTSTR lpszIndex = nullptr);

    // Runs the REGISTRY resource through the registrar with %MODULE% (this
    // module's file path) and the given replacements.
    KVO_API HRESULT UpdateRegistryFromResourceS(UINT nResID, BOOL bRegister,
                                                _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
    KVO_API HRESULT UpdateRegistryFromResourceS(LPCTSTR lpszRes, BOOL bRegister,
                                                _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
    // The D forms and the plain forms below all forward to the S form, so the macros and classes
    // may use whichever name they like with the same result.
    HRESULT UpdateRegistryFromResourceD(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
        return UpdateRegistryFromResourceS(nResID, bRegister, pMapEntries);
    }
    HRESULT UpdateRegistryFromResourceD(LPCTSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
        return UpdateRegistryFromResourceS(lpszRes, bRegister, pMapEntries);
    }
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
        return UpdateRegistryFromResourceS(nResID, bRegister, pMapEntries);
    }
    HRESULT UpdateRegistryFromResource(LPCTSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
        return UpdateRegistryFromResourceS(lpszRes, bRegister, pMapEntries);
    }

    HINSTANCE GetModuleInstance() const { return m_hInst; }
    HINSTANCE GetResourceInstance() const { return m_hInstResource; }
    HINSTANCE GetTypeLibInstance() const { return m_hInstTypeLib; }
    // Returns the previous instance so that the caller can restore it. The module and type-library
    // instances are not touched.
    HINSTANCE SetResourceInstance(HINSTANCE h) {
        HINSTANCE old = m_hInstResource;
        m_hInstResource = h;
        return old;
    }

    _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
    HINSTANCE m_hInst = nullptr;
    HINSTANCE m_hInstResource = nullptr;
    HINSTANCE m_hInstTypeLib = nullptr;
    GUID m_libid{};
    // Set up in the constructor and not in Init, so it exists for the whole life of the module
    // object.
    CRITICAL_SECTION m_csObjMap;

private:
    HRESULT updateRegistry(LPCTSTR resName, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries);
};

// Holds the module lock for its lifetime (e.g. while an object is deleted).
class CComModuleLockHelper {
public:
    CComModuleLockHelper() {
        if (_pAtlModule) _pAtlModule->Lock();
    }
    ~CComModuleLockHelper() {
        if (_pAtlModule) _pAtlModule->Unlock();
    }
    CComModuleLockHelper(const CComModuleLockHelper&) = delete;
    CComModuleLockHelper& operator=(const CComModuleLockHelper&) = delete;
};

// The array is not const because the cached class factory is written into its rows at run time.
#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
// The closing row: its null pclsid is what ends a walk over the map.
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};
#define OBJECT_ENTRY(clsid, class)                                                                          \
    {&clsid, class ::UpdateRegistry, class ::_ClassFactoryCreatorClass::CreateInstance,                     \
     class ::_CreatorClass::CreateInstance, nullptr, 0, class ::GetObjectDescription, class ::GetCategoryMap, \
     class ::ObjectMain},
// Points at CLSID_NULL instead of using a null pointer, which would end the map at this row. Both
// creator functions are null, so there is no class factory to make.
#define OBJECT_ENTRY_NON_CREATEABLE(class) \
    {&CLSID_NULL, class ::UpdateRegistry, nullptr, nullptr, nullptr, 0, nullptr, class ::GetCategoryMap, class ::ObjectMain},
#define OBJECT_ENTRY_NON_CREATEABLE_EX(clsid, class) \
    {&clsid, class ::UpdateRegistry, nullptr, nullptr, nullptr, 0, nullptr, class ::GetCategoryMap, class ::ObjectMain},

// ---- Text conversions used with BSTRs -----------------------------------------

namespace kvo::atl {
// The caller supplies the buffer, which must hold the converted text and its terminator; no size
// is checked. Returning out lets the call stand inside a larger expression.
inline LPWSTR ansiToWideInto(LPWSTR out, LPCSTR in) {
    std::wstring w = kvo::win::fromAnsi(in);
    std::wmemcpy(out, w.c_str(), w.size() + 1);
    return out;
}
inline LPSTR wideToAnsiInto(LPSTR out, LPCWSTR in) {
    std::string a = kvo::win::toAnsi(in);
    // The + 1 copies the terminator. The buffer has to be sized in bytes, as one wide character
    // can need several.
    std::memcpy(out, a.c_str(), a.size() + 1);
    return out;
}
}  // namespace kvo::atl
