// COMExtension: the extension object a module offers the station. The
// station creates it by its class identifier (which a device names in its
// text 117), connects it to an instrument window and tells it the window's
// errors, states, events, file and user-interface operations and commands.
// The template keeps the instrument window while connected and answers
// every notification with E_NOTIMPL; a module overrides what its extension
// does (T's OnConnection may call the template's first).
//
// The instrument's reference is released on disconnection and, when the
// station never disconnects, when the object goes; a disconnection without
// a connection finds nothing to release. Free-threaded ("Both"): the
// station may call from any thread, one call at a time per object.
//
// Template arguments: T, the module's final class (with its class name's
// module text as T::kClassNameId); the type library; the class identifier;
// the module's program name ("KvoYuvNerio" in "KvoYuvNerio.<class>.1").
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "COMExtensionRegistry.h"
#include "COMFunctionGuard.h"
#include "COMExtensionConnection.h"
#include "COMNoObjectMethods.h"
#include "KvoExtensionHost_h.h"

template <class T, const GUID* plibid, const CLSID* pclsid, const wchar_t* programName>
class ATL_NO_VTABLE COMExtension : public COMNoObjectMethods<IExtension>,
                                   public CComObjectRootEx<CComMultiThreadModel>,
                                   public CComCoClass<T, pclsid> {
public:
    COMExtension() = default;

    DECLARE_NOT_AGGREGATABLE(T)

    static HRESULT UpdateRegistry(BOOL bRegister) {
        return kvo::sdk::extension::UpdateRegistry(kvo::sdk::extension::kObjectScriptId, bRegister, *plibid, *pclsid,
                                                   programName, T::kClassNameId);
    }

    BEGIN_COM_MAP(COMExtension)
    COM_INTERFACE_ENTRY_IID(IID_IExtension, COMNoObjectMethods<IExtension>)
    END_COM_MAP()

    // ---- IExtension --------------------------------------------------------------------------
    // Keeps the instrument window (one reference; a window kept from an
    // earlier connection is released). E_NOTIMPL: the template does nothing
    // more with it.
    HRESULT OnConnection(IInstrument* pInstrument, LONG, LONG, LONG, BSTR, LONG, LONG*) override {
        COM_GUARD_BEGIN
        m_Connection.Keep(nullptr, pInstrument);
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT OnDisconnection(LONG, LONG, BSTR) override {
        COM_GUARD_BEGIN
        m_Connection.Release();
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT About() override { return E_NOTIMPL; }
    HRESULT Config(BYTE*) override { return E_NOTIMPL; }
    HRESULT OnError(SHORT, LONG, BSTR) override { return E_NOTIMPL; }
    HRESULT OnStateChanged(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT OnControlModuleEvent(LONG, LONG, LONG, DOUBLE, BSTR, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT OnFileOperation(LONG, LONG, BSTR, BSTR, BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT OnUIOperation(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT OnCommand(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT OnCommandUIEnabled(LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT OnCommandUITooltip(LONG, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT OnCommandUIStatus(LONG, LONG, BSTR*) override { return E_NOTIMPL; }

    // The instrument window while connected (no reference added).
    IInstrument* GetInstrument() const { return m_Connection.GetInstrument(); }

protected:
    COMExtensionConnection m_Connection;
};
