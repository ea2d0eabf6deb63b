/*
 * Loads a module library and calls its COM entry points directly, without going through the
 * system's class lookup. Entries are looked up by name at each call, so a missing one shows as an
 * error code from that call and not when loading. Objects made here run code inside the library,
 * so they must be released before it is unloaded.
 */
#include "kvo/station/module.h"

#include <filesystem>
#include <thread>

#include "kvo/station/text.h"
#include "kvo/win/module.h"
#include "kvo/win/registry.h"

namespace kvo::station {

namespace {

using RegisterFn = HRESULT (*)();
using CanUnloadFn = HRESULT (*)();
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

// Stands for an entry that is absent, and also for any call after the library was unloaded.
constexpr HRESULT kEntryMissing = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);

}  // namespace

std::string loadErrorText(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
        return "module not found or not loadable (error " + std::to_string(error) + ")";
    case ERROR_DLL_INIT_FAILED:
        return "the module's start-up failed (error " + std::to_string(error) + ")";
    default:
        return "error " + std::to_string(error);
    }
}

// Dots are resolved by text alone, without following links: in /opt, "lib/../m.so" becomes
// "/opt/m.so".
std::string absoluteModulePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal().string();
}

std::unique_ptr<Module> Module::load(const std::string& path) {
    const std::string full = absoluteModulePath(path);
    std::error_code ec;
    // Checked first because the loader's "not found" can also mean a missing dependency.
    if (!std::filesystem::exists(full, ec))
        throw ModuleError("cannot load " + full + ": no such file");

    SetLastError(ERROR_SUCCESS);
    HMODULE handle = LoadLibraryW(widen(full).c_str());
    if (!handle) {
        const DWORD error = GetLastError();
        std::string message = "cannot load " + full + ": " + loadErrorText(error);
        // The dynamic loader says which dependency or symbol was missing.
        const std::string detail = kvo::win::lastLoadError();
        if (!detail.empty()) message += " (" + detail + ")";
        throw ModuleError(message);
    }
    return std::unique_ptr<Module>(new Module(full, handle));
}

Module::Module(std::string path, HMODULE handle) : m_path(std::move(path)), m_handle(handle) {}

// Unloads without asking whether objects are still alive; unloadWhenIdle is the way that asks.
Module::~Module() { unload(); }

template <class Fn>
Fn Module::entry(const char* name) const {
    if (!m_handle) return nullptr;
    // FARPROC is a generic function pointer; go through void* so the cast
    // to the entry's real type is not flagged as a mismatch.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_handle, name)));
}

std::string registryTrouble() {
    const std::string problem = kvo::win::registry::hiveProblem(HKEY_CLASSES_ROOT);
    return problem.empty() ? std::string() : "; " + printableMessage(problem);
}

HRESULT Module::registerServer() {
    auto fn = entry<RegisterFn>("DllRegisterServer");
    return fn ? fn() : kEntryMissing;
}

HRESULT Module::unregisterServer() {
    auto fn = entry<RegisterFn>("DllUnregisterServer");
    return fn ? fn() : kEntryMissing;
}

HRESULT Module::canUnloadNow() {
    auto fn = entry<CanUnloadFn>("DllCanUnloadNow");
    return fn ? fn() : kEntryMissing;
}

// The output is nulled first, so it is null too when the entry is missing.
HRESULT Module::getClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto fn = entry<GetClassObjectFn>("DllGetClassObject");
    return fn ? fn(clsid, iid, object) : kEntryMissing;
}

HRESULT Module::createInstance(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(nullptr, iid, object);
    // The factory is released whether or not the creation succeeded; a created object keeps its
    // own reference.
    factory->Release();
    return hr;
}

// Asks at least once, even with a zero timeout, and may overrun by up to about one interval: with
// 250 ms and 100 ms it gives up near 300 ms.
bool Module::waitUntilUnloadable(std::chrono::milliseconds timeout, std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A library without DllCanUnloadNow has no objects to protect.
        const HRESULT hr = canUnloadNow();
        if (hr == S_OK || hr == kEntryMissing) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

// On false the library stays loaded and the call can be repeated.
bool Module::unloadWhenIdle(std::chrono::milliseconds timeout) {
    if (!m_handle) return true;
    if (!waitUntilUnloadable(timeout)) return false;
    unload();
    return true;
}

// The handle is cleared so that a second call, or the destructor afterwards, does not free it
// twice.
void Module::unload() {
    if (!m_handle) return;
    FreeLibrary(m_handle);
    m_handle = nullptr;
}

}  // namespace kvo::station
