// The station-object methods (IObject: locks, read-only state, typed values,
// tables, operations, commands, errors) answered with E_NOTIMPL, for the
// objects on either side of an extension that offer none of them. Itf is the
// interface built on IObject that the class implements.
#pragma once

#include "KvoExtensionHost_h.h"

template <class Itf>
class COMNoObjectMethods : public Itf {
public:
    HRESULT ObjectLock(LONG) override { return E_NOTIMPL; }
    HRESULT ObjectUnlock(LONG) override { return E_NOTIMPL; }
    HRESULT IsReadOnly(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetString(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT SetString(LONG, BSTR) override { return E_NOTIMPL; }
    HRESULT GetOrdinal(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetOrdinal(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetFloat(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT SetFloat(LONG, DOUBLE) override { return E_NOTIMPL; }
    HRESULT GetTablesCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTable(LONG, IUnknown**) override { return E_NOTIMPL; }
    HRESULT PerformOperation(LONG, LONG, BYTE*, BSTR) override { return E_NOTIMPL; }
    HRESULT PerformCommand(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT OnError(LONG, LONG, BSTR) override { return E_NOTIMPL; }
};
