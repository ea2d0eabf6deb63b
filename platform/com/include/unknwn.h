// IUnknown and IClassFactory.
//
// COM interfaces are abstract classes whose virtual functions are the slots
// of the interface table, in order, with no virtual destructor: a client
// calls through the table, never deletes through an interface pointer.
#pragma once

#include "kvo/com/uuid.h"
#include "kvo/win/error.h"
#include "kvo/win/guid.h"
#include "kvo/win/types.h"

#define interface struct
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define STDAPI extern "C" KVO_API HRESULT
#define STDAPI_(type) extern "C" KVO_API type
#define PURE = 0
#define THIS_
#define THIS void
#define DECLSPEC_NOVTABLE
#define DECLSPEC_UUID(x)
#define MIDL_INTERFACE(x) struct

extern "C++" {
KVO_API extern const IID IID_IUnknown;
KVO_API extern const IID IID_IClassFactory;
KVO_API extern const IID IID_IMalloc;
}

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Typed helper as the Windows header offers; not a slot.
    template <class Q>
    HRESULT QueryInterface(Q** pp) {
        return QueryInterface(kvo::com::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
KVO_INTERFACE_IID_OBJECT(IUnknown, IID_IUnknown);

struct IClassFactory : public IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};
using LPCLASSFACTORY = IClassFactory*;
KVO_INTERFACE_IID_OBJECT(IClassFactory, IID_IClassFactory);

struct IMalloc : public IUnknown {
    virtual void* Alloc(SIZE_T cb) = 0;
    virtual void* Realloc(void* pv, SIZE_T cb) = 0;
    virtual void Free(void* pv) = 0;
    virtual SIZE_T GetSize(void* pv) = 0;
    virtual int DidAlloc(void* pv) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;
KVO_INTERFACE_IID_OBJECT(IMalloc, IID_IMalloc);
