// A module loaded into the station.
//
// The station reaches a module only as the data station does: it loads the
// library through LoadLibrary (which runs the module's start-up), calls its
// exported entry points, creates objects through its class objects, asks
// DllCanUnloadNow and finally frees it.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include <objbase.h>
#include <windows.h>

namespace kvo::station {

class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a failed registration adds to its code: why the registry could not
// take it where the registry knows ("; registry folder ... is a file, not a
// folder"), or "".
std::string registryTrouble();

class Module {
public:
    // Loads the module at path (made absolute, so the module registers
    // the path it was really loaded from). Throws ModuleError when the
    // library cannot be loaded or its start-up fails.
    static std::unique_ptr<Module> load(const std::string& path);

    ~Module();  // unload()
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& path() const { return m_path; }
    HMODULE handle() const { return m_handle; }
    bool loaded() const { return m_handle != nullptr; }

    // The entry points. A missing export answers
    // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND).
    HRESULT registerServer();
    HRESULT unregisterServer();
    HRESULT canUnloadNow();
    HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** object);

    // DllGetClassObject -> IClassFactory::CreateInstance (no outer object);
    // the class object is released before this returns.
    HRESULT createInstance(REFCLSID clsid, REFIID iid, void** object);
    template <class T>
    HRESULT createInstance(REFCLSID clsid, REFIID iid, T** object) {
        return createInstance(clsid, iid, reinterpret_cast<void**>(object));
    }

    // Polls DllCanUnloadNow until it answers S_OK or the time is up; true
    // when the module may be unloaded (also when it has no DllCanUnloadNow).
    bool waitUntilUnloadable(std::chrono::milliseconds timeout,
                             std::chrono::milliseconds interval = std::chrono::milliseconds(20));

    // FreeLibrary (runs the module's shut-down). Safe to call twice.
    void unload();

    // Unloads once DllCanUnloadNow agrees (polling up to timeout). A module
    // that still has objects or threads stays loaded rather than being
    // pulled from under them; answers whether it was unloaded.
    bool unloadWhenIdle(std::chrono::milliseconds timeout);

    // Forgets the module without unloading it: it stays mapped for the
    // rest of the process (for a module that never becomes idle).
    void abandon() { m_handle = nullptr; }

private:
    Module(std::string path, HMODULE handle);
    template <class Fn>
    Fn entry(const char* name) const;

    std::string m_path;
    HMODULE m_handle = nullptr;
};

// The absolute, normalised form of a module path: what the station loads,
// prints and what the module registers as its own path.
std::string absoluteModulePath(const std::string& path);

// Text for a LoadLibrary failure code ("module start-up failed", ...).
std::string loadErrorText(DWORD error);

}  // namespace kvo::station
