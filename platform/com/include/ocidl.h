// Connection points, enumerators and persistence identity.
#pragma once

#include "kvo/com/automation.h"
#include "unknwn.h"

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA*;

struct IConnectionPoint;
struct IConnectionPointContainer;

extern "C++" {
KVO_API extern const IID IID_IEnumUnknown;
KVO_API extern const IID IID_IEnumString;
KVO_API extern const IID IID_IConnectionPointContainer;
KVO_API extern const IID IID_IConnectionPoint;
KVO_API extern const IID IID_IEnumConnections;
KVO_API extern const IID IID_IEnumConnectionPoints;
KVO_API extern const IID IID_IPersist;
KVO_API extern const IID IID_IProvideClassInfo;
KVO_API extern const IID IID_IProvideClassInfo2;
}

struct IEnumUnknown : public IUnknown {
    virtual HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** ppenum) = 0;

protected:
    ~IEnumUnknown() = default;
};
KVO_INTERFACE_IID_OBJECT(IEnumUnknown, IID_IEnumUnknown);

struct IEnumString : public IUnknown {
    virtual HRESULT Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumString** ppenum) = 0;

protected:
    ~IEnumString() = default;
};
KVO_INTERFACE_IID_OBJECT(IEnumString, IID_IEnumString);

struct IEnumConnections : public IUnknown {
    virtual HRESULT Next(ULONG cConnections, LPCONNECTDATA rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};
using LPENUMCONNECTIONS = IEnumConnections*;
KVO_INTERFACE_IID_OBJECT(IEnumConnections, IID_IEnumConnections);

struct IEnumConnectionPoints : public IUnknown {
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};
using LPENUMCONNECTIONPOINTS = IEnumConnectionPoints*;
KVO_INTERFACE_IID_OBJECT(IEnumConnectionPoints, IID_IEnumConnectionPoints);

struct IConnectionPoint : public IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};
using LPCONNECTIONPOINT = IConnectionPoint*;
KVO_INTERFACE_IID_OBJECT(IConnectionPoint, IID_IConnectionPoint);

struct IConnectionPointContainer : public IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};
using LPCONNECTIONPOINTCONTAINER = IConnectionPointContainer*;
KVO_INTERFACE_IID_OBJECT(IConnectionPointContainer, IID_IConnectionPointContainer);

struct IPersist : public IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;

protected:
    ~IPersist() = default;
};
KVO_INTERFACE_IID_OBJECT(IPersist, IID_IPersist);

struct IProvideClassInfo : public IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;

protected:
    ~IProvideClassInfo() = default;
};
KVO_INTERFACE_IID_OBJECT(IProvideClassInfo, IID_IProvideClassInfo);

#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1
struct IProvideClassInfo2 : public IProvideClassInfo {
    virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;

protected:
    ~IProvideClassInfo2() = default;
};
KVO_INTERFACE_IID_OBJECT(IProvideClassInfo2, IID_IProvideClassInfo2);
