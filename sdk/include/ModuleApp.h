// CModuleApp: an instrument module's application object. It is the module's
// CCtrlApp (its device list, lock and demo setting), starts and ends the
// module's ATL module with its object map and type library, and answers the
// module's one factory (Factory, built at the first call; it holds no data,
// so one object serves every thread). The module defines its CComModule, its
// object map and one application object, and its four library entry points
// call the ones here. Loader's and station's threads.
#pragma once

#include <clocale>

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "CtrlApp.h"
#include "ModuleFactory.h"
#include "TypeLibMarks.h"

namespace kvo::sdk {

// Whether a module's registration writes the station's marks under its type
// library's key (and its unregistration removes them): most modules do; a
// module the station knows by its classes alone writes none.
enum class TypeLibMarking { StationMarks, None };

}  // namespace kvo::sdk

template <class Factory>
class CModuleApp : public CCtrlApp {
public:
    CModuleApp(LPCTSTR name, CComModule& module, _ATL_OBJMAP_ENTRY* objectMap, const GUID& libid,
               kvo::sdk::TypeLibMarking marking = kvo::sdk::TypeLibMarking::StationMarks)
        : CCtrlApp(name), m_Module(module), m_pObjectMap(objectMap), m_pLibid(&libid), m_Marking(marking) {}

    // Sets the ATL module up, switches the numbers, money and time formats
    // to the user's, runs the runtime's start-up bookkeeping; the runtime's
    // answer decides whether the library loads.
    BOOL InitInstance() override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        m_Module.Init(m_pObjectMap, m_hInstance, m_pLibid);
        // Numbers, money and times shown and typed follow the user's
        // settings; the other categories (character classes, collation) stay
        // as they are.
        setlocale(LC_NUMERIC, "");
        setlocale(LC_MONETARY, "");
        setlocale(LC_TIME, "");
        RuntimeSetup();
        DWORD out1 = 0;
        DWORD out2 = 0;
        DWORD out3 = 0;
        RuntimeInstanceSetup(m_hInstance, &out1, &out2, &out3);
        return CCtrlApp::InitInstance();
    }
    // Ends the ATL module (its cached class objects go), then the runtime's
    // shut-down.
    int ExitInstance() override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        m_Module.Term();
        return CCtrlApp::ExitInstance();
    }
    CControlModuleFactory* GetFactory() override {
        static Factory factory;
        return &factory;
    }

    // ---- the library entry points -------------------------------------------------------------
    HRESULT CanUnloadNow() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return (AfxDllCanUnloadNow() == S_OK && m_Module.GetLockCount() == 0) ? S_OK : S_FALSE;
    }
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return m_Module.GetClassObject(rclsid, riid, ppv);
    }
    // The classes in the object map's order, then the type library, which
    // carries the station's marks unless the module writes none.
    HRESULT RegisterServer() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        const HRESULT hr = m_Module.RegisterServer(TRUE);
        if (hr != S_OK || m_Marking == kvo::sdk::TypeLibMarking::None) return hr;
        return kvo::sdk::WriteTypeLibMarks(*m_pLibid);
    }
    HRESULT UnregisterServer() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (m_Marking != kvo::sdk::TypeLibMarking::None) kvo::sdk::DeleteTypeLibMarks(*m_pLibid);
        return m_Module.UnregisterServer(TRUE);
    }

private:
    CComModule& m_Module;
    _ATL_OBJMAP_ENTRY* m_pObjectMap;
    const GUID* m_pLibid;
    kvo::sdk::TypeLibMarking m_Marking;
};
