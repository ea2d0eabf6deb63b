// A small in-process server built the way the modules are: an ATL module
// object, an object map, and the four exported entry points.
#include <atomic>

#include "atlcom.h"
#include "test_server.h"

namespace {

std::atomic<LONG> g_liveObjects{0};

constexpr UINT IDR_TESTWIDGET = 101;

class CTestWidget : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CTestWidget, &CLSID_TestWidget>,
                    public ITestWidget,
                    public IDispatchImpl<ITestDual, &__uuidof(ITestDual), &LIBID_KvoTestServerLib> {
public:
    CTestWidget() { ++g_liveObjects; }
    ~CTestWidget() { --g_liveObjects; }

    DECLARE_NOT_AGGREGATABLE(CTestWidget)

    // The REGISTRY resource, with a description from the replacement map.
    static HRESULT UpdateRegistry(BOOL bRegister) {
        _ATL_REGMAP_ENTRY replacements[] = {{L"DESCRIPTION", L"Test widget"}, {nullptr, nullptr}};
        return _pAtlModule->UpdateRegistryFromResource(IDR_TESTWIDGET, bRegister, replacements);
    }

    BEGIN_COM_MAP(CTestWidget)
    COM_INTERFACE_ENTRY(ITestWidget)
    COM_INTERFACE_ENTRY(ITestDual)
    COM_INTERFACE_ENTRY2(IDispatch, ITestDual)
    END_COM_MAP()

    HRESULT GetValue(LONG* value) override {
        if (!value) return E_POINTER;
        *value = 42;
        return S_OK;
    }
    HRESULT Answer(LONG* value) override {
        if (!value) return E_POINTER;
        *value = 42;
        return S_OK;
    }
    HRESULT GetLiveObjects(LONG* count) override {
        if (!count) return E_POINTER;
        *count = g_liveObjects.load();
        return S_OK;
    }
};

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestWidget, CTestWidget)
END_OBJECT_MAP()

}  // namespace

// Exported as the modules export them: STDAPI carries default visibility.
STDAPI_(BOOL) DllMain(HINSTANCE hInstance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return SUCCEEDED(_Module.Init(ObjectMap, hInstance, &LIBID_KvoTestServerLib));
    if (reason == DLL_PROCESS_DETACH) _Module.Term();
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _Module.GetClassObject(rclsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return _Module.RegisterServer(TRUE); }

STDAPI DllUnregisterServer() { return _Module.UnregisterServer(TRUE); }
