// Objects: roots, interface maps, CComObject, creators, class factories,
// CComCoClass, enumerators and connection points.
#pragma once

#include <algorithm>

#include "atlbase.h"

// ---- Interface maps ----------------------------------------------------------

struct _ATL_INTMAP_ENTRY {
    const IID* piid;  // null: a blind entry (asked for every IID)
    // The meaning depends on pFunc: for a simple entry it is the offset of the interface inside
    // the object, otherwise it is the extra argument for the function, such as the address of
    // chain data.
    DWORD_PTR dw;
    _ATL_CREATORARGFUNC* pFunc;
};
// A marker, not a function to call: it says that dw is an offset and that the answer is the
// object's address plus dw.
#define _ATL_SIMPLEMAPENTRY (reinterpret_cast<_ATL_CREATORARGFUNC*>(1))

// Walks an interface map: IID_IUnknown answers the first entry; other IIDs
// the first matching entry, in map order. E_NOINTERFACE with a null out
// pointer when nothing answers.
KVO_API HRESULT AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                          void** ppvObject);

// Holds the reference count and the default hooks. The hooks are not virtual: creators and object
// wrappers call them through the final type, so a class replaces one by declaring the same name,
// and the signature has to fit those calls.
class CComObjectRootBase {
public:
    CComObjectRootBase() : m_dwRef(0) {}

    // Runs after the constructor, when the complete object exists and an error can still be
    // returned. A failure makes the creator delete the object.
    HRESULT FinalConstruct() { return S_OK; }
    HRESULT _AtlFinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void _AtlFinalRelease() {}
    // Empty by default. DECLARE_PROTECT_FINAL_CONSTRUCT replaces this pair for classes whose
    // FinalConstruct hands out references to the object itself.
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}
    // Receives the pv argument of the creator. CComClassFactory uses it to learn which creator
    // function it should call.
    void SetVoid(void*) {}

    static void ObjectMain(bool) {}
    static const _ATL_CATMAP_ENTRY* GetCategoryMap() { return nullptr; }

    static HRESULT InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                          void** ppvObject) {
        return AtlInternalQueryInterface(pThis, pEntries, iid, ppvObject);
    }

    // Entry helper of COM_INTERFACE_ENTRY_CHAIN: asks a base class's map.
    static HRESULT _Chain(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw);
    static HRESULT _NoInterface(void*, REFIID, void**, DWORD_PTR) { return E_NOINTERFACE; }

    // Starts at 0; the first QueryInterface or AddRef brings it to 1. The object wrappers change
    // it directly in their destructors.
    LONG m_dwRef;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using _ThreadModel = ThreadModel;
    using _CritSec = typename ThreadModel::AutoCriticalSection;
    using _AutoDelCritSec = typename ThreadModel::AutoDeleteCriticalSection;

    // These two only change the number. Deleting at 0 is the work of the AddRef and Release
    // overrides in the wrapper, so a raw release during construction cannot destroy the object.
    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    // The object's lock exists only once construction succeeded.
    HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
    // Usable only after _AtlInitialConstruct, so the constructor of a class must not lock;
    // FinalConstruct may. With a single-thread model both calls do nothing.
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    _AutoDelCritSec m_critsec;
};

// Scoped lock on an object through its own Lock and Unlock. A null pointer is accepted and locks
// nothing. The object must stay alive until the scope ends.
template <class ThreadModel>
class CComObjectLockT {
public:
    explicit CComObjectLockT(CComObjectRootEx<ThreadModel>* p) : m_p(p) {
        if (m_p) m_p->Lock();
    }
    ~CComObjectLockT() {
        if (m_p) m_p->Unlock();
    }
    CComObjectLockT(const CComObjectLockT&) = delete;
    CComObjectLockT& operator=(const CComObjectLockT&) = delete;

private:
    CComObjectRootEx<ThreadModel>* m_p;
};

using CComObjectRoot = CComObjectRootEx<CComObjectThreadModel>;

// Moves pv to the base class part and searches the map of that class there. If the base lies at
// offset 16, the search starts at pv + 16, because the offsets in the base's map count from the
// base and not from the derived class.
inline HRESULT CComObjectRootBase::_Chain(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {
    // dw points at the (offset, entries function) pair written by the map.
    struct ChainData {
        DWORD_PTR offset;
        const _ATL_INTMAP_ENTRY* (*entries)();
    };
    auto* chain = reinterpret_cast<const ChainData*>(dw);
    void* base = static_cast<char*>(pv) + chain->offset;
    return InternalQueryInterface(base, chain->entries(), iid, ppvObject);
}

// Raises the count to 1 while FinalConstruct runs. Otherwise an AddRef and Release pair made there
// would go from 0 to 1 and back to 0, and the object would delete itself before it is finished.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                      \
    void InternalFinalConstructAddRef() { InternalAddRef(); }  \
    void InternalFinalConstructRelease() { InternalRelease(); }

// Opens the map and supplies the functions that use it. _GetRawUnknown adds dw of the first entry
// to the object's address, so the first entry must be a simple interface entry; a chain or
// function entry holds something else in dw. That first interface also serves as the object's
// IUnknown.
#define BEGIN_COM_MAP(x)                                                                               \
public:                                                                                                \
    using _ComMapClass = x;                                                                            \
    IUnknown* _GetRawUnknown() {                                                                       \
        return reinterpret_cast<IUnknown*>(reinterpret_cast<INT_PTR>(this) + _GetEntries()->dw);      \
    }                                                                                                  \
    IUnknown* GetUnknown() { return _GetRawUnknown(); }                                                \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                    \
        return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                      \
    }                                                                                                  \
    static const _ATL_INTMAP_ENTRY* _GetEntries() {                                                    \
        static const _ATL_INTMAP_ENTRY _entries[] = {

// Records where interface x lies inside the class, so the cast must be unambiguous. A class that
// inherits x by two routes uses COM_INTERFACE_ENTRY2.
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY(x) COM_INTERFACE_ENTRY_IID(__uuidof(x), x)
// x reached through x2 where the class has x more than once.
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2)                                                                \
    {&iid,                                                                                                  \
     reinterpret_cast<DWORD_PTR>(static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - 8, \
     _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY2(x, x2) COM_INTERFACE_ENTRY2_IID(__uuidof(x), x, x2)
#define COM_INTERFACE_ENTRY_IMPL_IID(iid, x) COM_INTERFACE_ENTRY_IID(iid, x##Impl<_ComMapClass>)
#define COM_INTERFACE_ENTRY_IMPL(x) COM_INTERFACE_ENTRY_IMPL_IID(__uuidof(x), x)
// A null IID makes this a blind entry, so the base class map is asked at this position. Entries
// placed before it take precedence over the base's answers.
#define COM_INTERFACE_ENTRY_CHAIN(classname)                                                           \
    {nullptr, reinterpret_cast<DWORD_PTR>(&kvo::atl::ChainEntry<classname, _ComMapClass>::data),     \
     &CComObjectRootBase::_Chain},
// Refuses x explicitly. As the map is searched in order, it must stand before a chain entry that
// would otherwise supply x.
#define COM_INTERFACE_ENTRY_NOINTERFACE(x) {&__uuidof(x), 0, &CComObjectRootBase::_NoInterface},

// The class re-declares the IUnknown slots (implemented by CComObject) so
// that calls on the class itself are not ambiguous between its interfaces.
#if defined(__clang__)
#define KVO_ATL_UNKNOWN_DECLS_BEGIN \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Winconsistent-missing-override\"")
#define KVO_ATL_UNKNOWN_DECLS_END _Pragma("clang diagnostic pop")
#else
#define KVO_ATL_UNKNOWN_DECLS_BEGIN
#define KVO_ATL_UNKNOWN_DECLS_END
#endif
// Closes the table with an empty entry. The pure virtual declarations leave the class abstract, so
// it can be created only through a wrapper such as CComObject, which implements the three calls.
#define END_COM_MAP()                                   \
    {nullptr, 0, nullptr}                               \
    }                                                   \
    ;                                                   \
    return _entries;                                    \
    }                                                   \
    KVO_ATL_UNKNOWN_DECLS_BEGIN                         \
    virtual ULONG AddRef() = 0;                         \
    virtual ULONG Release() = 0;                        \
    virtual HRESULT QueryInterface(REFIID, void**) = 0; \
    KVO_ATL_UNKNOWN_DECLS_END

namespace kvo::atl {
// Gives each pair of classes one static record with a lasting address, which the constant map can
// store in its single dw field. The offset is that of Base inside Derived.
template <class Base, class Derived>
struct ChainEntry {
    struct Data {
        DWORD_PTR offset;
        const _ATL_INTMAP_ENTRY* (*entries)();
    };
    static inline const Data data{offsetofclass(Base, Derived), &Base::_GetEntries};
};
}  // namespace kvo::atl

// ---- Objects ---------------------------------------------------------------------

// A creatable object: holds the module lock while it lives.
template <class Base>
class CComObject : public Base {
public:
    using _BaseClass = Base;
    // The lock is taken in the constructor and given back in the destructor, so an object deleted
    // because its construction failed is balanced too.
    explicit CComObject(void* = nullptr) {
        if (_pAtlModule) _pAtlModule->Lock();
    }
    virtual ~CComObject() {
        // Sets the count to -1073741823. An AddRef and Release pair inside FinalRelease then stays
        // far below 0 and never meets the test for 0 in Release.
        this->m_dwRef = -(0x7FFFFFFF / 2);  // releases during FinalRelease must not delete again
        // Called here and not in the base destructor because the members of Base and the overrides
        // of this class are still intact at this point.
        this->FinalRelease();
        if (_pAtlModule) _pAtlModule->Unlock();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        ULONG l = this->InternalRelease();
        if (l == 0) {
            // The module must not unload while the object is torn down.
            CComModuleLockHelper lock;
            delete this;
        }
        // The count was saved in a local variable, since the object may no longer exist here.
        return l;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
    template <class Q>
    HRESULT QueryInterface(Q** pp) {
        return QueryInterface(kvo::com::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }

    // Makes an object with a reference count of 0, FinalConstruct done.
    static HRESULT CreateInstance(CComObject<Base>** pp);
};

// Builds the object in fixed steps: lock setup, then FinalConstruct, then _AtlFinalConstruct, each
// only if the one before succeeded. The caller gets a raw pointer with count 0 and must add a
// reference, or delete the object itself if it gives up before that.
template <class Base>
HRESULT CComObject<Base>::CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject<Base>();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    // Has to come before the hooks that may hand out references; its counterpart below must run on
    // success and on failure alike.
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->_AtlInitialConstruct();
    if (SUCCEEDED(hr)) hr = p->FinalConstruct();
    if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
    p->InternalFinalConstructRelease();
    if (FAILED(hr)) {
        // Deleted directly, not through Release, because the count is back at 0 and a further
        // decrement would not give 0.
        delete p;
        return hr;
    }
    *pp = p;
    return hr;
}

// An object that does not keep the module loaded.
template <class Base>
class CComObjectNoLock : public Base {
public:
    explicit CComObjectNoLock(void* = nullptr) {}
    virtual ~CComObjectNoLock() {
        // Same purpose as in CComObject: references taken and dropped within FinalRelease must not
        // bring the count to 0 again.
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        ULONG l = this->InternalRelease();
        // No module lock is held around the deletion; whoever uses this kind of object has to keep
        // the module loaded by other means.
        if (l == 0) delete this;
        return l;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
};

// A cached object (class factories): the cache's own reference does not
// lock the module, every further one does.
template <class Base>
class CComObjectCached : public Base {
public:
    explicit CComObjectCached(void* = nullptr) {}
    virtual ~CComObjectCached() {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override {
        ULONG l = this->InternalAddRef();
        // Only the step from 1 to 2 locks the module, and only the step from 2 to 1 unlocks it.
        // With the cache and three clients the count is 4, yet the module holds one lock for them
        // all.
        if (l == 2 && _pAtlModule) _pAtlModule->Lock();
        return l;
    }
    ULONG Release() override {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1 && _pAtlModule)
            _pAtlModule->Unlock();
        return l;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
};

// ---- Creators --------------------------------------------------------------------

template <class T1>
class CComCreator {
public:
    // The generic creator behind object maps and class factories. It builds the object as
    // CComObject::CreateInstance does, then asks it for riid, so the caller receives a counted
    // interface pointer and never a bare object.
    static HRESULT CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        T1* p = new (std::nothrow) T1(pv);
        if (!p) return E_OUTOFMEMORY;
        // Delivered before FinalConstruct, so that hook can already rely on the value.
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->_AtlInitialConstruct();
        if (SUCCEEDED(hr)) hr = p->FinalConstruct();
        if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
        p->InternalFinalConstructRelease();
        // This query makes the first lasting reference: the count goes from 0 to 1. The test is
        // for S_OK exactly, so another success code from FinalConstruct also ends in deletion and
        // reaches the caller with a null pointer.
        if (hr == S_OK) hr = p->QueryInterface(riid, ppv);
        // If the query failed nobody holds a reference, so the object is deleted directly.
        if (hr != S_OK) delete p;
        return hr;
    }
};

// Has the signature of a creator but only reports the fixed error, with a null result. It fills
// the place of a creation path that a class does not offer.
template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT CreateInstance(void*, REFIID, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

// T1 without an outer object, T2 with one.
template <class T1, class T2>
class CComCreator2 {
public:
    // Both branches match _ATL_CREATORFUNC, so a class factory can call this without knowing
    // whether the class supports an outer object.
    static HRESULT CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

// Creation without an outer object makes a CComObject; with one it answers CLASS_E_NOAGGREGATION.
// The macro leaves public access in force for what follows it.
#define DECLARE_NOT_AGGREGATABLE(x) \
public:                             \
    using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;

// The factory is wrapped in CComObjectCached because the object map keeps a reference to it; with
// a CComObject that cached reference alone would hold the module lock for good.
#define DECLARE_CLASSFACTORY_EX(cf) using _ClassFactoryCreatorClass = CComCreator<CComObjectCached<cf>>;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)

// Defines the UpdateRegistry function that OBJECT_ENTRY stores. The module is looked up when it
// runs, so without a module object it answers E_UNEXPECTED.
#define DECLARE_REGISTRY_RESOURCEID(x)                                    \
    static HRESULT UpdateRegistry(BOOL bRegister) {                       \
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(x, bRegister) : E_UNEXPECTED; \
    }
// Turns the bare token x into a wide string, so the resource name is written without quotes.
#define DECLARE_REGISTRY_RESOURCE(x)                                      \
    static HRESULT UpdateRegistry(BOOL bRegister) {                       \
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(L## #x, bRegister) : E_UNEXPECTED; \
    }
// For a class that writes no registry script but still needs the function that OBJECT_ENTRY names.
// It reports success so that registering the rest of the map goes on.
#define DECLARE_NO_REGISTRY() \
    static HRESULT UpdateRegistry(BOOL) { return S_OK; }

// ---- Class factory -----------------------------------------------------------

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override {
        if (!ppvObj) return E_POINTER;
        *ppvObj = nullptr;
        // An outer object may only ask for IUnknown.
        if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        // Stays null if the factory was made without a creator function in pv.
        if (!m_pfnCreateInstance) return E_UNEXPECTED;
        // pUnkOuter becomes the pv of the creator. In a CComCreator2 that value selects between
        // plain creation and the aggregation path.
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    // Lets a client keep the module loaded without holding an object. Each call with TRUE needs
    // one with FALSE, since both only move the module's lock count.
    HRESULT LockServer(BOOL fLock) override {
        if (!_pAtlModule) return E_UNEXPECTED;
        if (fLock)
            _pAtlModule->Lock();
        else
            _pAtlModule->Unlock();
        return S_OK;
    }
    // Hides the empty hook of CComObjectRootBase. The creator passes the function pointer from the
    // object map through its void* argument, and the factory keeps it for later CreateInstance
    // calls.
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// ---- Error info --------------------------------------------------------------

// Records the description for the calling thread (GetErrorInfo-style, read
// with kvo::atl::lastErrorDescription) and answers the error to return:
// hRes, or DISP_E_EXCEPTION when hRes is 0.
KVO_API HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes);
namespace kvo::atl {
KVO_API std::wstring lastErrorDescription();
}

// ---- Coclass ---------------------------------------------------------------------

// Objects made through the class factory refuse aggregation unless the class
// says otherwise (no aggregation support exists here).
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    // These defaults are plain type names, so a derived class that repeats one of the macros hides
    // the version here. Object map entries and CreateInstance below look the names up in T and so
    // find the replacement.
    DECLARE_CLASSFACTORY()
    DECLARE_NOT_AGGREGATABLE(T)

    static const CLSID& GetObjectCLSID() { return *pclsid; }
    // Null means no description; a class declares its own function of this name to supply one.
    static LPCTSTR GetObjectDescription() { return nullptr; }
    // Records the text under the CLSID of this class and returns the code to pass on, so a method
    // can end with "return Error(...)". With the default hRes of 0 the result is DISP_E_EXCEPTION.
    static HRESULT Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    static HRESULT Error(LPCOLESTR lpszDesc, HRESULT hRes) { return Error(lpszDesc, GUID_NULL, hRes); }

    template <class Q>
    static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
        // Goes through T::_CreatorClass directly, without class factory or registry. On success
        // the caller owns the reference in *pp.
        return T::_CreatorClass::CreateInstance(punkOuter, kvo::com::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp) {
        return T::_CreatorClass::CreateInstance(nullptr, kvo::com::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }
};

// ---- Dispatch through the type library ------------------------------------------

// The type information of one interface, loaded from the registered type
// library at first use and kept until the module unloads.
class CComTypeInfoHolder {
public:
    // Keeps the pointers and not copies of the GUIDs, so both must outlive the holder. Nothing is
    // loaded yet; a missing library shows up in the first GetTI.
    CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor)
        : m_pguid(pguid), m_plibid(plibid), m_wMajor(wMajor), m_wMinor(wMinor) {
        InitializeCriticalSection(&m_lock);
    }
    ~CComTypeInfoHolder() {
        if (m_pInfo) m_pInfo->Release();
        DeleteCriticalSection(&m_lock);
    }
    CComTypeInfoHolder(const CComTypeInfoHolder&) = delete;
    CComTypeInfoHolder& operator=(const CComTypeInfoHolder&) = delete;

    // Returns the cached type information with a reference for the caller. The lcid matters only
    // for the call that does the loading; later calls get the same object whatever they pass.
    HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo) {
        if (!ppInfo) return E_POINTER;
        *ppInfo = nullptr;
        // Held across the load, so two threads arriving first together do not both load and
        // overwrite m_pInfo.
        EnterCriticalSection(&m_lock);
        HRESULT hr = S_OK;
        if (!m_pInfo) {
            ITypeLib* lib = nullptr;
            // A failure is returned and not remembered: m_pInfo stays null and the next call tries
            // again.
            hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &lib);
            if (SUCCEEDED(hr)) {
                hr = lib->GetTypeInfoOfGuid(*m_pguid, &m_pInfo);
                // The library was needed only to find the type information and can be released
                // whether or not that lookup succeeded.
                lib->Release();
            }
        }
        if (m_pInfo) {
            // One reference stays with the holder until its destructor, this second one goes to
            // the caller.
            m_pInfo->AddRef();
            *ppInfo = m_pInfo;
        }
        LeaveCriticalSection(&m_lock);
        return hr;
    }
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) {
        if (!pptinfo) return E_POINTER;
        *pptinfo = nullptr;
        // GetTypeInfoCount reports one type information, so 0 is the only valid index.
        if (itinfo != 0) return DISP_E_BADINDEX;
        return GetTI(lcid, pptinfo);
    }
    // Each call borrows the type information from GetTI and releases it afterwards; the cached
    // reference keeps it loaded between calls.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) {
        ITypeInfo* info = nullptr;
        HRESULT hr = GetTI(lcid, &info);
        if (FAILED(hr)) return hr;
        hr = info->GetIDsOfNames(rgszNames, cNames, rgdispid);
        info->Release();
        return hr;
    }
    HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
        ITypeInfo* info = nullptr;
        HRESULT hr = GetTI(lcid, &info);
        if (FAILED(hr)) return hr;
        // The type information maps the DISPID to a method and calls it on p, which therefore must
        // be the very interface that m_pguid describes.
        hr = info->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
        info->Release();
        return hr;
    }

private:
    const GUID* m_pguid;
    const GUID* m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    ITypeInfo* m_pInfo = nullptr;
    CRITICAL_SECTION m_lock;
};

// A dual interface's IDispatch slots answered from the type library.
template <class T, const IID* piid = &__uuidof(T), const GUID* plibid = &GUID_NULL, WORD wMajor = 1, WORD wMinor = 0,
          class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
public:
    using _tihclass = tihclass;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
        return holder().GetTypeInfo(itinfo, lcid, pptinfo);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override {
        return holder().GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    HRESULT Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override {
        // The cast to IDispatch* passes this dual interface, whose method table matches the type
        // information of the holder.
        return holder().Invoke(static_cast<IDispatch*>(this), dispidMember, riid, lcid, wFlags, pdispparams,
                               pvarResult, pexcepinfo, puArgErr);
    }

    static tihclass& holder() {
        // Built at the first call, so a class that is never used through IDispatch does not touch
        // the type library.
        static tihclass tih(piid, plibid, wMajor, wMinor);  // one per interface and module
        return tih;
    }
};

// ---- Enumerators -------------------------------------------------------------------

template <class T>
class _Copy {
public:
    // Policy for plain values: assignment is enough and there is nothing to destroy. The
    // specializations below handle types that own memory or references, always with the same three
    // functions: init, copy and destroy.
    static HRESULT copy(T* p1, const T* p2) {
        *p1 = *p2;
        return S_OK;
    }
    static void init(T*) {}
    static void destroy(T*) {}
};

template <>
class _Copy<VARIANT> {
public:
    static HRESULT copy(VARIANT* p1, const VARIANT* p2) {
        // The target may be raw memory, while VariantCopy clears its destination before writing.
        // An empty tag keeps it from freeing garbage.
        p1->vt = VT_EMPTY;
        return VariantCopy(p1, p2);
    }
    static void init(VARIANT* p) { VariantInit(p); }
    static void destroy(VARIANT* p) { VariantClear(p); }
};

template <>
class _Copy<LPOLESTR> {
public:
    static HRESULT copy(LPOLESTR* p1, const LPOLESTR* p2) {
        // A null string is copied as null and counts as success, so it is not confused with a
        // failed allocation.
        if (!*p2) {
            *p1 = nullptr;
            return S_OK;
        }
        std::size_t n = std::wcslen(*p2) + 1;
        *p1 = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(OLECHAR)));
        if (!*p1) return E_OUTOFMEMORY;
        std::wmemcpy(*p1, *p2, n);
        return S_OK;
    }
    static void init(LPOLESTR* p) { *p = nullptr; }
    static void destroy(LPOLESTR* p) { CoTaskMemFree(*p); }
};

template <>
class _Copy<CONNECTDATA> {
public:
    static HRESULT copy(CONNECTDATA* p1, const CONNECTDATA* p2) {
        *p1 = *p2;
        // The bitwise copy above duplicated the sink pointer, so the copy needs a reference of its
        // own; destroy releases it.
        if (p1->pUnk) p1->pUnk->AddRef();
        return S_OK;
    }
    static void init(CONNECTDATA*) {}
    static void destroy(CONNECTDATA* p) {
        if (p->pUnk) p->pUnk->Release();
    }
};

// Policy for arrays of interface pointers: each copy holds its own reference, and null elements
// are allowed.
template <class T>
class _CopyInterface {
public:
    static HRESULT copy(T** p1, T* const* p2) {
        *p1 = *p2;
        if (*p1) (*p1)->AddRef();
        return S_OK;
    }
    static void init(T**) {}
    static void destroy(T** p) {
        if (*p) (*p)->Release();
    }
};

// The values are bit sets: bit 2 (BitOwn) makes the destructor free the array. AtlFlagCopy, 3,
// contains that bit, AtlFlagNoCopy does not.
enum CComEnumFlags {
    AtlFlagNoCopy = 0,         // the data belongs to the caller (pUnk keeps it alive)
    AtlFlagTakeOwnership = 2,  // the enumerator deletes[] the data (and destroys its elements)
    AtlFlagCopy = 3,           // the enumerator copies the data and owns the copy
};

template <class Base, const IID* piid, class T, class Copy, class ThreadModel>
class CComEnum;

// Enumerates the array between m_begin and m_end with m_iter as the read position. What copying
// and destroying an element means is left to the Copy policy, which serves both the private array
// and the elements handed to the caller.
template <class Base, const IID* piid, class T, class Copy>
class CComEnumImpl : public Base {
public:
    CComEnumImpl() = default;
    ~CComEnumImpl() {
        // Ownership requires an array made with new[], since it is released with delete[]. For
        // borrowed data only m_spUnk is released.
        if (m_dwFlags & BitOwn) {
            for (T* p = m_begin; p != m_end; ++p) Copy::destroy(p);
            delete[] m_begin;
        }
    }

    HRESULT Next(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
        if (pceltFetched) *pceltFetched = 0;
        // A caller that asks for one element can tell from the return code whether it got it, so
        // only requests for more than one need pceltFetched.
        if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
        if (!m_begin || !m_end || !m_iter) return E_FAIL;
        ULONG remaining = static_cast<ULONG>(m_end - m_iter);
        // Fewer elements than requested is a partial success: with 3 left and 5 asked for, 3 are
        // copied, *pceltFetched becomes 3 and the result is S_FALSE.
        HRESULT hr = remaining < celt ? S_FALSE : S_OK;
        ULONG n = std::min(celt, remaining);
        for (ULONG i = 0; i < n; ++i) {
            Copy::init(rgelt + i);
            HRESULT hc = Copy::copy(rgelt + i, m_iter + i);
            if (FAILED(hc)) {
                // Undoes the elements already copied, so the caller owns nothing after an error.
                // The position has not moved and the fetched count is still 0, so the call can be
                // repeated.
                for (ULONG j = 0; j < i; ++j) Copy::destroy(rgelt + j);
                return hc;
            }
        }
        m_iter += n;
        if (pceltFetched) *pceltFetched = n;
        return hr;
    }
    HRESULT Skip(ULONG celt) override {
        if (celt == 0) return E_INVALIDARG;
        ULONG remaining = static_cast<ULONG>(m_end - m_iter);
        // Stops at the end: skipping 5 with 3 left moves to the end and returns S_FALSE.
        ULONG n = std::min(celt, remaining);
        m_iter += n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_iter = m_begin;
        return S_OK;
    }
    HRESULT Clone(Base** ppEnum) override;

    // Must be called before the enumerator is used. With AtlFlagNoCopy the array must live as long
    // as pUnk does; with AtlFlagTakeOwnership it must come from new[] and is no longer the
    // caller's.
    HRESULT Init(T* begin, T* end, IUnknown* pUnk, CComEnumFlags flags = AtlFlagNoCopy) {
        if (flags == AtlFlagCopy) {
            std::size_t n = static_cast<std::size_t>(end - begin);
            // Allocates at least one element so that an empty list still has a non-null m_begin,
            // which Next requires before it can report S_FALSE.
            T* copy = new (std::nothrow) T[n ? n : 1];
            if (!copy) return E_OUTOFMEMORY;
            for (std::size_t i = 0; i < n; ++i) {
                Copy::init(copy + i);
                HRESULT hr = Copy::copy(copy + i, begin + i);
                if (FAILED(hr)) {
                    // Destroys the elements finished so far. The members have not been set yet, so
                    // the destructor will not free this array again.
                    for (std::size_t j = 0; j < i; ++j) Copy::destroy(copy + j);
                    delete[] copy;
                    return hr;
                }
            }
            m_begin = copy;
            m_end = copy + n;
        } else {
            m_begin = begin;
            m_end = end;
        }
        m_spUnk = pUnk;
        m_iter = m_begin;
        // Stored last, together with the complete range, since the ownership bit makes the
        // destructor walk m_begin to m_end.
        m_dwFlags = static_cast<DWORD>(flags);
        return S_OK;
    }

    CComPtr<IUnknown> m_spUnk;  // keeps the data's owner alive
    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_iter = nullptr;
    DWORD m_dwFlags = 0;

protected:
    enum { BitCopy = 1, BitOwn = 2 };
};

// Adds reference count, lock and interface map to the enumeration logic. Only *piid and IUnknown
// are answered.
template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel> {
public:
    using _CComEnum = CComEnum<Base, piid, T, Copy, ThreadModel>;
    using _CComEnumBase = CComEnumImpl<Base, piid, T, Copy>;
    BEGIN_COM_MAP(_CComEnum)
    COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
    END_COM_MAP()
};

template <class Base, const IID* piid, class T, class Copy>
HRESULT CComEnumImpl<Base, piid, T, Copy>::Clone(Base** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    using Enum = CComObject<CComEnum<Base, piid, T, Copy>>;
    Enum* p = nullptr;
    HRESULT hr = Enum::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    // The clone shares the data; whoever owns it is kept alive.
    IUnknown* owner = (m_dwFlags & BitOwn) ? static_cast<IUnknown*>(static_cast<Base*>(this)) : m_spUnk.p;
    hr = p->Init(m_begin, m_end, owner, AtlFlagNoCopy);
    if (SUCCEEDED(hr)) {
        // Init sets the position to the start; a clone has to continue where the original stands.
        p->m_iter = m_iter;
        hr = p->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
    }
    // The clone still has count 0 if no interface was obtained, so it is deleted directly.
    if (FAILED(hr)) delete p;
    return hr;
}

// ---- Connection points ------------------------------------------------------------

// The sinks of one connection point: 4 slots at the first Advise, doubled
// when full; the cookie is the slot index + 1; Unadvise empties the slot
// (the array keeps its size) and the next Advise takes the first empty slot.
// Fire methods walk begin()..end() and skip empty slots.
class CComDynamicUnkArray {
public:
    CComDynamicUnkArray() = default;
    ~CComDynamicUnkArray() { std::free(m_ppUnk); }
    CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
    CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

    // Stores the pointer without AddRef and returns its cookie, or 0 for failure. The caller
    // passes in a reference it owns and must release it itself when 0 comes back.
    DWORD Add(IUnknown* pUnk) {
        for (int i = 0; i < m_nSize; ++i)
            if (m_ppUnk[i] == nullptr) {
                m_ppUnk[i] = pUnk;
                return static_cast<DWORD>(i + 1);
            }
        // Sizes run 0, 4, 8, 16. With four sinks connected, the next one doubles the array to 8,
        // takes index 4 and gets cookie 5.
        int newSize = m_nSize == 0 ? 4 : m_nSize * 2;
        // Keeps the doubled size from overflowing and caps the table at 0x4000000 slots.
        if (newSize <= m_nSize || newSize > 0x4000000) return 0;
        auto* grown = static_cast<IUnknown**>(std::realloc(m_ppUnk, sizeof(IUnknown*) * static_cast<std::size_t>(newSize)));
        // When realloc fails the old block remains valid, and as m_ppUnk was not touched the
        // existing connections survive.
        if (!grown) return 0;
        // realloc leaves the added part unset; the new slots must read as empty for Add and for
        // the loops over begin() to end().
        std::fill(grown + m_nSize, grown + newSize, nullptr);
        m_ppUnk = grown;
        int slot = m_nSize;
        m_nSize = newSize;
        m_ppUnk[slot] = pUnk;
        return static_cast<DWORD>(slot + 1);
    }
    // Empties the slot without releasing the pointer. A caller that needs to release it must fetch
    // it with GetUnknown first. Cookie 0, a cookie beyond the array and an already empty slot give
    // FALSE.
    BOOL Remove(DWORD dwCookie) {
        if (dwCookie == 0 || dwCookie > static_cast<DWORD>(m_nSize) || !m_ppUnk[dwCookie - 1]) return FALSE;
        m_ppUnk[dwCookie - 1] = nullptr;
        return TRUE;
    }
    // The inverse of Add: a slot address from begin() to end() becomes its index + 1.
    DWORD GetCookie(IUnknown** pp) const { return static_cast<DWORD>(pp - m_ppUnk + 1); }
    IUnknown* GetUnknown(DWORD dwCookie) const {
        if (dwCookie == 0 || dwCookie > static_cast<DWORD>(m_nSize)) return nullptr;
        return m_ppUnk[dwCookie - 1];
    }
    // The range is valid only until the next Add, which may move the array; walk it under the lock
    // of the owning object.
    IUnknown** begin() { return m_ppUnk; }
    IUnknown** end() { return m_ppUnk + m_nSize; }
    IUnknown* GetAt(int nIndex) const { return nIndex >= 0 && nIndex < m_nSize ? m_ppUnk[nIndex] : nullptr; }
    int GetSize() const { return m_nSize; }
    // Frees the table only. References still stored in it are not released here.
    void clear() {
        std::free(m_ppUnk);
        m_ppUnk = nullptr;
        m_nSize = 0;
    }

    int m_nSize = 0;
    IUnknown** m_ppUnk = nullptr;
};

// A fixed number of sinks; CONNECT_E_ADVISELIMIT beyond.
template <unsigned int nMaxSize>
class CComUnkArray {
public:
    // Offers the same calls as CComDynamicUnkArray, so either can serve as CDV of
    // IConnectionPointImpl. The slots never move, and a full table makes Add return 0.
    CComUnkArray() { std::fill(m_arr, m_arr + nMaxSize, nullptr); }
    DWORD Add(IUnknown* pUnk) {
        for (unsigned i = 0; i < nMaxSize; ++i)
            if (!m_arr[i]) {
                m_arr[i] = pUnk;
                return i + 1;
            }
        return 0;
    }
    BOOL Remove(DWORD dwCookie) {
        if (dwCookie == 0 || dwCookie > nMaxSize || !m_arr[dwCookie - 1]) return FALSE;
        m_arr[dwCookie - 1] = nullptr;
        return TRUE;
    }
    DWORD GetCookie(IUnknown** pp) const { return static_cast<DWORD>(pp - m_arr + 1); }
    IUnknown* GetUnknown(DWORD dwCookie) const { return dwCookie && dwCookie <= nMaxSize ? m_arr[dwCookie - 1] : nullptr; }
    IUnknown** begin() { return m_arr; }
    IUnknown** end() { return m_arr + nMaxSize; }
    IUnknown* GetAt(int nIndex) const { return nIndex >= 0 && static_cast<unsigned>(nIndex) < nMaxSize ? m_arr[nIndex] : nullptr; }
    int GetSize() const { return static_cast<int>(nMaxSize); }

    IUnknown* m_arr[nMaxSize];
};

// Finds a connection point of an object by its IID: every
// IConnectionPointImpl derives from the locator of its IID.
template <const IID* piid>
class _ICPLocator {
public:
    // A class with several connection points inherits one locator per IID. As each is a separate
    // type, a cast to the locator of one IID selects that point without ambiguity.
    IConnectionPoint* _LocCP() { return m_pLocatedCP; }

protected:
    IConnectionPoint* m_pLocatedCP = nullptr;
};

// Pairs a sink IID with a function that finds the matching point in an object. A null piid ends
// the table.
struct _ATL_CONNMAP_ENTRY {
    const IID* piid;
    IConnectionPoint* (*pfnLocate)(void* pThis);
};

namespace kvo::atl {
template <class T, const IID* piid>
IConnectionPoint* locateConnectionPoint(void* pThis) {
    // pThis must be a T*: the void* is turned back into T first, and only then can the compiler
    // adjust it to the right locator base.
    return static_cast<_ICPLocator<piid>*>(static_cast<T*>(pThis))->_LocCP();
}
}  // namespace kvo::atl

#define BEGIN_CONNECTION_POINT_MAP(x)                                        \
    using _atl_conn_classtype = x;                                           \
    static const _ATL_CONNMAP_ENTRY* GetConnMap(int* pnEntries) {            \
        static const _ATL_CONNMAP_ENTRY _entries[] = {
#define CONNECTION_POINT_ENTRY(iid) {&iid, &kvo::atl::locateConnectionPoint<_atl_conn_classtype, &iid>},
// The count leaves out the closing null entry, so a map with two points reports 2.
#define END_CONNECTION_POINT_MAP()                                                         \
    {nullptr, nullptr}                                                                     \
    }                                                                                      \
    ;                                                                                      \
    if (pnEntries) *pnEntries = static_cast<int>(sizeof(_entries) / sizeof(_entries[0]) - 1); \
    return _entries;                                                                       \
    }

// One connection point of T for the sink interface *piid. The point is its
// own COM object (its QueryInterface answers IUnknown and IConnectionPoint)
// whose references are the container object's references.
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid> {
public:
    IConnectionPointImpl() {
        // Stored as the base type because the T around this part is not constructed yet; the cast
        // to T is made later, when a call needs it.
        m_point.m_owner = this;
        this->m_pLocatedCP = &m_point;
    }
    ~IConnectionPointImpl() {
        // Drops the references taken by Advise for sinks that never disconnected.
        for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp)
            if (*pp) (*pp)->Release();
    }
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;

    HRESULT GetConnectionInterface(IID* piid2) {
        if (!piid2) return E_POINTER;
        *piid2 = *piid;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
        if (!ppCPC) return E_POINTER;
        *ppCPC = nullptr;
        return static_cast<T*>(this)->_InternalQueryInterface(IID_IConnectionPointContainer,
                                                              reinterpret_cast<void**>(ppCPC));
    }
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
        if (pdwCookie) *pdwCookie = 0;
        if (!pUnkSink || !pdwCookie) return E_POINTER;
        IUnknown* p = nullptr;
        // The sink is asked before the lock is taken, so foreign code does not run while it is
        // held. The reference obtained here is the one the table keeps.
        if (FAILED(pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&p))) || !p) return CONNECT_E_CANNOTCONNECT;
        T* pT = static_cast<T*>(this);
        pT->Lock();
        DWORD cookie = m_vec.Add(p);
        pT->Unlock();
        // The table refused the sink, so the reference from the query has to be given back.
        if (cookie == 0) {
            p->Release();
            return CONNECT_E_ADVISELIMIT;
        }
        *pdwCookie = cookie;
        return S_OK;
    }
    HRESULT Unadvise(DWORD dwCookie) {
        T* pT = static_cast<T*>(this);
        pT->Lock();
        // Fetched before Remove, which clears the slot, and under the same lock, so the pointer
        // belongs to the connection being removed.
        IUnknown* p = m_vec.GetUnknown(dwCookie);
        HRESULT hr = m_vec.Remove(dwCookie) ? S_OK : CONNECT_E_NOCONNECTION;
        pT->Unlock();
        // Released after unlocking, because the last Release may run the sink's destructor and
        // that may call back into this object.
        if (hr == S_OK && p) p->Release();
        return hr;
    }
    // A snapshot of the current connections.
    HRESULT EnumConnections(IEnumConnections** ppEnum) {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        using Enum = CComObject<CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, _Copy<CONNECTDATA>>>;
        Enum* pEnum = nullptr;
        HRESULT hr = Enum::CreateInstance(&pEnum);
        if (FAILED(hr)) return hr;
        T* pT = static_cast<T*>(this);
        // Counting, allocating and filling happen under one lock; otherwise an Advise in between
        // could add more entries than the array has room for.
        pT->Lock();
        int live = 0;
        for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp)
            if (*pp) ++live;
        auto* data = new (std::nothrow) CONNECTDATA[live ? live : 1];
        if (!data) {
            pT->Unlock();
            delete pEnum;
            return E_OUTOFMEMORY;
        }
        int n = 0;
        for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp)
            if (*pp) {
                data[n].pUnk = *pp;
                // A reference for each entry, so a sink that disconnects while the snapshot is in
                // use stays alive until the enumerator destroys its data.
                data[n].pUnk->AddRef();
                data[n].dwCookie = m_vec.GetCookie(pp);
                ++n;
            }
        pT->Unlock();
        // No owner is passed: the enumerator frees the array and its references itself, so it does
        // not need to keep this object alive.
        pEnum->Init(data, data + n, nullptr, AtlFlagTakeOwnership);
        hr = pEnum->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
        // The enumerator already owns the array, so deleting it also releases the sinks.
        if (FAILED(hr)) delete pEnum;
        return hr;
    }

    CDV m_vec;

private:
    class Point final : public IConnectionPoint {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
                *ppv = static_cast<IConnectionPoint*>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // A point has no count of its own. Forwarding to the container's IUnknown means that a
        // client holding only the point still keeps the whole object alive.
        ULONG AddRef() override { return owner()->GetUnknown()->AddRef(); }
        ULONG Release() override { return owner()->GetUnknown()->Release(); }
        HRESULT GetConnectionInterface(IID* p) override { return m_owner->GetConnectionInterface(p); }
        HRESULT GetConnectionPointContainer(IConnectionPointContainer** pp) override {
            return m_owner->GetConnectionPointContainer(pp);
        }
        HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override { return m_owner->Advise(pUnkSink, pdwCookie); }
        HRESULT Unadvise(DWORD dwCookie) override { return m_owner->Unadvise(dwCookie); }
        HRESULT EnumConnections(IEnumConnections** pp) override { return m_owner->EnumConnections(pp); }

        // Safe to cast only after construction, when the surrounding T exists.
        T* owner() { return static_cast<T*>(m_owner); }
        IConnectionPointImpl* m_owner = nullptr;
    };
    Point m_point;
};

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        using Enum = CComObject<CComEnum<IEnumConnectionPoints, &IID_IEnumConnectionPoints, IConnectionPoint*,
                                         _CopyInterface<IConnectionPoint>>>;
        int n = 0;
        const _ATL_CONNMAP_ENTRY* map = T::GetConnMap(&n);
        auto* points = new (std::nothrow) IConnectionPoint*[n ? n : 1];
        if (!points) return E_OUTOFMEMORY;
        T* pT = static_cast<T*>(this);
        // These pointers carry no references; the enumerator adds its own when it copies them.
        for (int i = 0; i < n; ++i) points[i] = map[i].pfnLocate(pT);
        Enum* pEnum = nullptr;
        HRESULT hr = Enum::CreateInstance(&pEnum);
        if (SUCCEEDED(hr)) {
            // Copied because the local array is deleted below. Each copied pointer also holds a
            // reference to the container, as the points count there.
            hr = pEnum->Init(points, points + n, pT->GetUnknown(), AtlFlagCopy);
            if (SUCCEEDED(hr))
                hr = pEnum->_InternalQueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void**>(ppEnum));
            if (FAILED(hr)) delete pEnum;
        }
        // Runs on success and failure alike, since Init copied the array and did not take it over.
        delete[] points;
        return hr;
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        T* pT = static_cast<T*>(this);
        // Walks to the closing entry with a null piid, so the count is not needed. The first entry
        // with the IID wins.
        for (const _ATL_CONNMAP_ENTRY* e = T::GetConnMap(nullptr); e->piid; ++e)
            if (IsEqualIID(*e->piid, riid)) {
                *ppCP = e->pfnLocate(pT);
                (*ppCP)->AddRef();
                return S_OK;
            }
        return CONNECT_E_NOCONNECTION;
    }
};

// Connects a sink to the point of pUnkCP for iid (and disconnects it).
inline HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, DWORD* pdw) {
    if (!pUnkCP) return E_INVALIDARG;
    // The smart pointers start out null, as their operator& requires, and drop the container and
    // the point on each return path. The connection outlives them because the point's table holds
    // the sink.
    CComPtr<IConnectionPointContainer> pCPC;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pCPC));
    if (FAILED(hr)) return hr;
    CComPtr<IConnectionPoint> pCP;
    hr = pCPC->FindConnectionPoint(iid, &pCP);
    if (FAILED(hr)) return hr;
    // *pdw receives the cookie, which AtlUnadvise needs later together with the same iid.
    return pCP->Advise(pUnk, pdw);
}

// Finds the point again by iid, as cookies are numbered separately in each point: the same number
// for another iid could name a different sink.
inline HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
    if (!pUnkCP) return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> pCPC;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pCPC));
    if (FAILED(hr)) return hr;
    CComPtr<IConnectionPoint> pCP;
    hr = pCPC->FindConnectionPoint(iid, &pCP);
    if (FAILED(hr)) return hr;
    return pCP->Unadvise(dw);
}
