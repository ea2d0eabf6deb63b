// Class objects of in-process servers found through the registry, and the
// list of libraries loaded for them.
#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/module.h"
#include "kvo/win/registry.h"
#include "objbase.h"

namespace kvo::com {
bool threadMayUseCom();
}

namespace {

// An exported function under its real type (through void(*)() to keep the
// compiler's function-cast check quiet).
template <class F>
F procAs(FARPROC p) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

struct ComLibrary {
    std::wstring path;
    HMODULE module;
};

// Held while a library's DllGetClassObject runs, so that CoFreeUnusedLibraries
// on another thread cannot unload it under the call; recursive because the
// library may itself ask for class objects.
std::recursive_mutex g_librariesLock;
std::vector<ComLibrary>& libraries() {
    static auto* list = new std::vector<ComLibrary>;  // outlives every static destructor
    return *list;
}

HRESULT inprocServerPath(REFCLSID clsid, std::wstring& path) {
    std::wstring clsidKey = L"CLSID\\" + kvo::win::guidToString(clsid);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, clsidKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    HKEY server = nullptr;
    LSTATUS st = RegOpenKeyExW(key, L"InprocServer32", 0, KEY_READ, &server);
    RegCloseKey(key);
    if (st != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
    DWORD type = 0, size = 0;
    HRESULT hr = REGDB_E_CLASSNOTREG;
    if (RegQueryValueExW(server, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > sizeof(wchar_t) && size <= 64 * 1024) {
        std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        if (RegQueryValueExW(server, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &got) ==
            ERROR_SUCCESS) {
            buf.resize(std::wcslen(buf.c_str()));
            if (!buf.empty()) {
                path = buf;
                hr = S_OK;
            }
        }
    }
    RegCloseKey(server);
    return hr;
}

// The library serving `path`, loaded once and kept in the COM list.
HRESULT libraryFor(const std::wstring& path, HMODULE& module) {
    std::lock_guard lock(g_librariesLock);
    for (const ComLibrary& lib : libraries()) {
        if (lib.path == path) {
            module = lib.module;
            return S_OK;
        }
    }
    HMODULE m = LoadLibraryW(path.c_str());
    if (!m) {
        DWORD err = GetLastError();
        return HRESULT_FROM_WIN32(err ? err : ERROR_MOD_NOT_FOUND);
    }
    libraries().push_back({path, m});
    module = m;
    return S_OK;
}

}  // namespace

namespace kvo::com {

std::size_t comLoadedLibraryCount() {
    std::lock_guard lock(g_librariesLock);
    return libraries().size();
}

}  // namespace kvo::com

extern "C" {

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!kvo::com::threadMayUseCom()) return CO_E_NOTINITIALIZED;
    // Only in-process servers exist here.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::wstring path;
    HRESULT hr = inprocServerPath(rclsid, path);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(g_librariesLock);
    HMODULE module = nullptr;
    hr = libraryFor(path, module);
    if (FAILED(hr)) return hr;
    auto getClassObject = procAs<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) return CO_E_ERRORINDLL;
    return getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibrariesEx(DWORD, DWORD) {
    std::vector<HMODULE> unload;
    {
        std::lock_guard lock(g_librariesLock);
        auto& list = libraries();
        for (auto it = list.begin(); it != list.end();) {
            auto canUnload = procAs<LPFNCANUNLOADNOW>(GetProcAddress(it->module, "DllCanUnloadNow"));
            // A library without the export never unloads, as on Windows.
            if (canUnload && canUnload() == S_OK) {
                unload.push_back(it->module);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: the library's shut-down may itself use COM.
    for (HMODULE m : unload) FreeLibrary(m);
}

void CoFreeUnusedLibraries() { CoFreeUnusedLibrariesEx(INFINITE, 0); }

}  // extern "C"
