// The module object's out-of-line work, the interface-map walk and error
// descriptions.
#include <string>

#include "atlcom.h"
#include "kvo/win/registry.h"
#include "oaidl.h"

namespace {

// Runs a COM module from its object map. CComModule::Init stores the map and notifies the classes
// that ask for it, GetClassObject creates class factories on first request and caches them in the
// map, and Term releases them. RegisterServer and UnregisterServer run the registry functions of
// the selected entries, then the type library step if asked, inside one registry transaction.
// updateRegistry hands a REGISTRY resource to a Registrar with the module's path as a replacement.
// Init has to come first, because it sets the map and the instance handles the rest works from.
std::wstring moduleFilePath(HINSTANCE h) {
    std::wstring buf(4096, L'\0');
    DWORD n = GetModuleFileNameW(h, buf.data(), static_cast<DWORD>(buf.size()));
    // A length that fills the buffer means the path was cut short, so it is treated like a failure
    // and answered with an empty string.
    if (n == 0 || n >= buf.size()) return {};
    buf.resize(n);
    return buf;
}

// Cuts at the last separator of either kind: /opt/app/x.so gives /opt/app. A bare file name gives
// an empty string, which RegisterTypeLib passes on as a null help directory.
std::wstring folderOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The module's file (plus an optional "\N" resource index), falling back to
// a .tlb beside it as the framework does.
HRESULT loadModuleTypeLib(HINSTANCE h, LPCTSTR lpszIndex, std::wstring& path, ITypeLib** pptl) {
    std::wstring file = moduleFilePath(h);
    if (file.empty()) return E_FAIL;
    path = file;
    if (lpszIndex) path += lpszIndex;
    HRESULT hr = LoadTypeLib(path.c_str(), pptl);
    if (FAILED(hr)) {
        std::size_t dot = file.find_last_of(L'.');
        std::size_t slash = file.find_last_of(L"/\\");
        // The dot must belong to the file name. In /opt/v1.2/server the last dot sits in a folder
        // name, and cutting there would look for /opt/v1.tlb.
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
            std::wstring tlb = file.substr(0, dot) + L".tlb";
            if (SUCCEEDED(LoadTypeLib(tlb.c_str(), pptl))) {
                // The caller registers `path`, so it must name the file that was really loaded;
                // the resource index does not apply to it.
                path = tlb;
                return S_OK;
            }
        }
    }
    // When the fallback fails too, the error of the first attempt is the one reported.
    return hr;
}

// Replacement happens before parsing, so a bare quote in a path would end the quoted text early.
// it's becomes it''s here, and Parser::read turns it back into it's.
std::wstring escapeQuotes(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s) {
        out.push_back(c);
        if (c == L'\'') out.push_back(L'\'');  // the script quotes with '...'
    }
    return out;
}

// The last error description of each thread; a plain pointer so that no
// destructor runs at thread exit.
thread_local BSTR t_errorDescription = nullptr;

}  // namespace

HRESULT AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (!pThis || !pEntries || !pEntries->pFunc) return E_UNEXPECTED;
    // COM identity requires the same pointer for every IUnknown query on an object, so the first
    // entry answers it and the walk below is never consulted.
    if (IsEqualIID(iid, IID_IUnknown)) {
        // The first entry is always a plain interface of the object.
        auto* pUnk = reinterpret_cast<IUnknown*>(static_cast<char*>(pThis) + pEntries->dw);
        pUnk->AddRef();
        *ppvObject = pUnk;
        return S_OK;
    }
    for (; pEntries->pFunc; ++pEntries) {
        // An entry without an IID is asked about whatever interface is wanted.
        bool blind = pEntries->piid == nullptr;
        if (!blind && !IsEqualIID(*pEntries->piid, iid)) continue;
        // For a simple entry `dw` is the offset of the interface within the object; for other
        // entries it is just an argument handed to their function.
        if (pEntries->pFunc == _ATL_SIMPLEMAPENTRY) {
            auto* pUnk = reinterpret_cast<IUnknown*>(static_cast<char*>(pThis) + pEntries->dw);
            pUnk->AddRef();
            *ppvObject = pUnk;
            return S_OK;
        }
        HRESULT hr = pEntries->pFunc(pThis, iid, ppvObject, pEntries->dw);
        if (hr == S_OK) return S_OK;
        // A failure from an entry that names this IID is final, while a blind entry that fails
        // only passes the query on to the next entry.
        if (!blind && FAILED(hr)) return hr;
    }
    return E_NOINTERFACE;
}

// Keeps one description per thread, replacing the previous one. A success code in hRes (0) becomes
// DISP_E_EXCEPTION, so the caller can return the result directly as an error.
HRESULT AtlReportError(const CLSID&, LPCOLESTR lpszDesc, const IID&, HRESULT hRes) {
    SysFreeString(t_errorDescription);
    t_errorDescription = SysAllocString(lpszDesc ? lpszDesc : L"");
    return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}

namespace kvo::atl {
std::wstring lastErrorDescription() {
    return t_errorDescription ? std::wstring(t_errorDescription, SysStringLen(t_errorDescription)) : std::wstring();
}
}  // namespace kvo::atl

HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid) {
    m_pObjMap = p;
    m_hInst = m_hInstResource = m_hInstTypeLib = h;
    m_libid = plibid ? *plibid : GUID_NULL;
    // The map ends at the entry whose pclsid is null; every walk in this class depends on that
    // terminator.
    if (m_pObjMap)
        for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e)
            if (e->pfnObjectMain) e->pfnObjectMain(true);
    return S_OK;
}

void CComModule::Term() {
    // The map pointer is cleared at the end, so a second call does nothing.
    if (!m_pObjMap) return;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
        if (e->pCF) {
            IUnknown* cf = e->pCF;
            // The slot is emptied before the release, so code run by Release cannot find the old
            // pointer in the map.
            e->pCF = nullptr;
            cf->Release();
        }
        if (e->pfnObjectMain) e->pfnObjectMain(false);
    }
    m_pObjMap = nullptr;
}

HRESULT CComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!m_pObjMap) return CLASS_E_CLASSNOTAVAILABLE;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
        if (!e->pfnGetClassObject || !IsEqualCLSID(rclsid, *e->pclsid)) continue;
        HRESULT hr = S_OK;
        // The lock makes the check and the creation one step, so two simultaneous first requests
        // share one factory. The map keeps its own reference for later calls.
        EnterCriticalSection(&m_csObjMap);
        if (!e->pCF)
            hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                      reinterpret_cast<void**>(&e->pCF));
        IUnknown* cf = e->pCF;
        if (cf) cf->AddRef();  // Term on another thread must not pull it away under us
        LeaveCriticalSection(&m_csObjMap);
        if (FAILED(hr)) return hr;
        if (!cf) return CLASS_E_CLASSNOTAVAILABLE;
        hr = cf->QueryInterface(riid, ppv);
        // Drops only the reference taken under the lock; the caller holds the one from
        // QueryInterface.
        cf->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

namespace {

// One registration (or unregistration) is one registry transaction: its
// dozens of changes reach the hive file in one atomic write, and one that
// fails or is killed midway leaves nothing of itself behind.
template <class F>
HRESULT inRegistryTransaction(F&& work) {
    kvo::win::registry::Transaction transaction;
    HRESULT hr = work();
    if (FAILED(hr)) return hr;  // the transaction drops the changes made so far
    LONG written = transaction.commit();
    // A failed commit turns a successful result into an error. Otherwise the result of the work is
    // kept as it is.
    return written == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(written);
}

}  // namespace

HRESULT CComModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID) {
    return inRegistryTransaction([&]() -> HRESULT {
        if (m_pObjMap)
            for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
                // A null pCLSID selects all entries of the map.
                if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
                if (!e->pfnUpdateRegistry) continue;
                HRESULT hr = e->pfnUpdateRegistry(TRUE);
                if (FAILED(hr)) return hr;
            }
        return bRegTypeLib ? RegisterTypeLib() : S_OK;
    });
}

HRESULT CComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID) {
    return inRegistryTransaction([&]() -> HRESULT {
        if (m_pObjMap)
            for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
                if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
                if (!e->pfnUpdateRegistry) continue;
                HRESULT hr = e->pfnUpdateRegistry(FALSE);
                // The first failure ends the walk before the type library step, and the enclosing
                // transaction discards what earlier entries changed.
                if (FAILED(hr)) return hr;
            }
        return bUnRegTypeLib ? UnRegisterTypeLib() : S_OK;
    });
}

HRESULT CComModule::RegisterTypeLib(LPCTSTR lpszIndex) {
    std::wstring path;
    ITypeLib* ptl = nullptr;
    HRESULT hr = loadModuleTypeLib(m_hInstTypeLib, lpszIndex, path, &ptl);
    if (FAILED(hr)) return hr;
    std::wstring helpDir = folderOf(moduleFilePath(m_hInstTypeLib));
    hr = ::RegisterTypeLib(ptl, path.c_str(), helpDir.empty() ? nullptr : helpDir.c_str());
    ptl->Release();
    return hr;
}

HRESULT CComModule::UnRegisterTypeLib(LPCTSTR lpszIndex) {
    std::wstring path;
    ITypeLib* ptl = nullptr;
    HRESULT hr = loadModuleTypeLib(m_hInstTypeLib, lpszIndex, path, &ptl);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = ptl->GetLibAttr(&attr);
    if (SUCCEEDED(hr) && attr) {
        // The attributes belong to the type library, so they are used before ReleaseTLibAttr and
        // the library itself is released last.
        hr = ::UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        ptl->ReleaseTLibAttr(attr);
    }
    ptl->Release();
    return hr;
}

HRESULT CComModule::UpdateRegistryFromResourceS(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
    return updateRegistry(MAKEINTRESOURCE(nResID), bRegister, pMapEntries);
}

HRESULT CComModule::UpdateRegistryFromResourceS(LPCTSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
    return updateRegistry(lpszRes, bRegister, pMapEntries);
}

// The script is read from m_hInstResource, but the path put into it is that of m_hInst, so a
// separate resource module does not get registered as the server.
HRESULT CComModule::updateRegistry(LPCTSTR resName, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
    HRSRC res = FindResourceW(m_hInstResource, resName, L"REGISTRY");
    if (!res) {
        DWORD err = GetLastError();
        return HRESULT_FROM_WIN32(err ? err : ERROR_FILE_NOT_FOUND);
    }
    HGLOBAL data = LoadResource(m_hInstResource, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    DWORD size = SizeofResource(m_hInstResource, res);
    if (!bytes) return E_FAIL;

    kvo::atl::Registrar registrar;
    std::wstring path = moduleFilePath(m_hInst);
    // MODULE is meant for use inside quoted script text, MODULE_RAW carries the path unchanged.
    // Map entries are added afterwards, and since addReplacement overwrites equal names, an entry
    // called MODULE wins over this one.
    registrar.addReplacement(L"MODULE", escapeQuotes(path));
    registrar.addReplacement(L"MODULE_RAW", path);
    if (pMapEntries)
        for (_ATL_REGMAP_ENTRY* e = pMapEntries; e->szKey; ++e)
            registrar.addReplacement(e->szKey, e->szData ? e->szData : L"");
    return bRegister ? registrar.registerBytes(bytes, size) : registrar.unregisterBytes(bytes, size);
}
