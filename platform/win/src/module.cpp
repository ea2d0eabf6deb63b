// Library loading over dlopen. The table maps each library's load base (its
// HMODULE) to the dlopen handle and our load count; the dynamic loader keeps
// its own count, which we hold at exactly one reference per loaded library.
#include "kvo/win/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/codepage.h"

namespace {

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// One loaded library. While FreeLibrary runs the detach call and the callbacks, the entry stays in
// the table with count 0, so lookups test count > 0 where they need a library that is still in
// use.
struct Entry {
    void* dl = nullptr;
    std::string path;
    int count = 0;
    bool pinned = false;
};

struct Loader {
    std::recursive_mutex lock;  // DllMain may load and free other libraries
    std::map<HMODULE, Entry> modules;
    std::map<int, kvo::win::ModuleUnloadCallback> callbacks;
    // Ids start at 1 and only go up, so removing a callback by an old id cannot hit a newer one.
    int nextCallback = 1;
};

Loader& loader() {
    static Loader* l = new Loader;  // used during static destruction of libraries
    return *l;
}

thread_local const char* t_lastLoadError = "";  // points into g_errors; no destructor
std::mutex g_errorLock;
std::vector<std::string>* g_errors = new std::vector<std::string>;

void setLoadError(const char* text) {
    if (!text || !*text) {
        t_lastLoadError = "";
        return;
    }
    std::lock_guard g(g_errorLock);
    // Keep every distinct message for the life of the process (a few strings at most).
    for (auto& e : *g_errors)
        if (e == text) {
            t_lastLoadError = e.c_str();
            return;
        }
    if (g_errors->size() > 256) g_errors->erase(g_errors->begin());  // bounded; old pointers may dangle, rare
    g_errors->emplace_back(text);
    t_lastLoadError = g_errors->back().c_str();
}

// Turns a dlopen handle into the load base, the form in which callers hold an HMODULE and the key
// of the table. Null when the loader gives no link map.
HMODULE baseOfHandle(void* dl) {
    struct link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
    Dl_info info{};
    // l_ld (the dynamic section) lies inside the object, so dladdr finds its base.
    if (dladdr(map->l_ld, &info) && info.dli_fbase) return static_cast<HMODULE>(info.dli_fbase);
    // l_addr is the shift between linked and loaded addresses. It equals the base only for objects
    // linked at address 0, so it serves just as the fallback.
    return reinterpret_cast<HMODULE>(map->l_addr);
}

std::string executablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so the length has to come from n.
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string absolutePath(const std::string& p) {
    char* r = realpath(p.c_str(), nullptr);
    // realpath fails for a name it cannot resolve; the path is then kept as given. On success the
    // buffer belongs to this function and is freed below.
    if (!r) return p;
    std::string s(r);
    std::free(r);
    return s;
}

std::string pathOfHandle(void* dl, HMODULE base) {
    struct link_map* map = nullptr;
    // The link map holds an empty name for the main program, and dladdr then supplies one.
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return absolutePath(map->l_name);
    Dl_info info{};
    if (dladdr(base, &info) && info.dli_fname) return absolutePath(info.dli_fname);
    return {};
}

// The symbol only if the library defines it itself, not one of its dependencies.
void* ownSymbol(void* dl, HMODULE base, const char* name) {
    void* sym = dlsym(dl, name);
    if (!sym) return nullptr;
    Dl_info info{};
    // dlsym on a handle also searches the library's dependencies. If A has no DllMain but links to
    // B, which has one, B's is found; its base differs from A's, so the result is null and B's
    // entry is not run for A.
    if (!dladdr(sym, &info) || info.dli_fbase != static_cast<void*>(base)) return nullptr;
    return sym;
}

// The loader's own search comes first, then the program's folder; a name starting with a slash
// gets no second try. The caller closes the returned handle.
void* openLibrary(const std::string& name, int flags) {
    void* dl = dlopen(name.c_str(), flags);
    if (dl || name.find('/') == 0) return dl;
    // As Windows also searches the folder of the program.
    std::string exe = executablePath();
    auto slash = exe.rfind('/');
    if (slash != std::string::npos) {
        // With the program at /opt/app/tool, libx.so is tried as /opt/app/libx.so.
        std::string candidate = exe.substr(0, slash + 1) + name;
        // The existence test avoids a second dlopen that must fail, so dlerror still reports the
        // first, more useful failure.
        if (access(candidate.c_str(), F_OK) == 0) return dlopen(candidate.c_str(), flags);
    }
    return nullptr;
}

HMODULE mainProgram() {
    void* self = dlopen(nullptr, RTLD_NOW);
    HMODULE base = self ? baseOfHandle(self) : nullptr;
    // Closing the handle at once is harmless to the base, because the main program stays mapped
    // for the whole process.
    if (self) dlclose(self);
    return base;
}

std::string baseName(const std::string& p) {
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Loads a library by its UTF-8 name, or counts one more load if it is already in the table. The
// lock is held throughout, DllMain included, so another thread cannot get a library whose attach
// call is unfinished.
HMODULE loadLibrary(const std::string& name) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& l = loader();
    std::lock_guard g(l.lock);
    void* dl = openLibrary(name, RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        // dlerror hands out its text once and later loader calls may replace it, so it is read
        // right after the failure.
        const char* err = dlerror();
        setLoadError(err ? err : "library not found");
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE base = baseOfHandle(dl);
    auto it = l.modules.find(base);
    if (it != l.modules.end() && it->second.count > 0) {
        // Already ours: keep one loader reference per library.
        dlclose(dl);
        ++it->second.count;
        setLoadError(nullptr);
        return base;
    }
    // The entry is complete before DllMain runs, so code in the attach call can already find the
    // library, and a nested load of it only raises the count instead of attaching twice.
    Entry& e = l.modules[base];
    e.dl = dl;
    e.path = pathOfHandle(dl, base);
    e.count = 1;
    if (auto entry = reinterpret_cast<DllMainFn>(ownSymbol(dl, base, "DllMain"))) {
        if (!entry(base, DLL_PROCESS_ATTACH, nullptr)) {
            // As documented for Windows: a refused attach is followed at once
            // by the detach call, then the library is unloaded.
            entry(base, DLL_PROCESS_DETACH, nullptr);
            l.modules.erase(base);
            dlclose(dl);
            setLoadError("the library's entry refused to load");
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    // Clears a message that a nested load inside DllMain may have left on this thread.
    setLoadError(nullptr);
    return base;
}

}  // namespace

namespace kvo::win {

// Accepts an address anywhere inside a mapped object, not just its base, and also works for
// libraries that are not in the table.
HMODULE moduleOfAddress(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// Registered callbacks run in FreeLibrary under the loader lock, after the detach call and before
// dlclose, so the library's code and data are still mapped when they run.
int onModuleUnload(ModuleUnloadCallback callback) {
    auto& l = loader();
    std::lock_guard g(l.lock);
    int id = l.nextCallback++;
    l.callbacks[id] = std::move(callback);
    return id;
}

void removeModuleUnloadCallback(int id) {
    auto& l = loader();
    std::lock_guard g(l.lock);
    l.callbacks.erase(id);
}

std::vector<ModuleInfo> loadedModules() {
    auto& l = loader();
    std::lock_guard g(l.lock);
    std::vector<ModuleInfo> out;
    // Paths and counts are copied, so the list stays usable after the lock is released but does
    // not follow later changes.
    for (auto& [h, e] : l.modules) out.push_back({h, e.path, e.count});
    return out;
}

std::string lastLoadError() { return t_lastLoadError; }

bool isLibraryMapped(const std::string& path) {
    // RTLD_NOLOAD never maps the file, but a successful call still takes a reference, which must
    // be given back or this test would itself keep the library mapped.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!dl) return false;
    dlclose(dl);
    return true;
}

}  // namespace kvo::win

extern "C" {

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return loadLibrary(kvo::win::toUtf8(fileName));
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // ANSI text goes through wide characters to UTF-8, the form loadLibrary expects.
    return loadLibrary(kvo::win::toUtf8(kvo::win::fromAnsi(fileName)));
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
    // Only this flag is examined; with others the call behaves as LoadLibraryW.
    if (flags & LOAD_LIBRARY_AS_DATAFILE) {
        // Resources are read from the file by the resource reader instead.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return LoadLibraryW(fileName);
}

// Drops one load. The last one runs the detach call, then the unload callbacks, removes the entry
// and closes the handle, in that order, since the first two need the library still mapped. The
// lock is held to the end.
BOOL FreeLibrary(HMODULE module) {
    auto& l = loader();
    std::unique_lock g(l.lock);
    auto it = l.modules.find(module);
    // A count of 0 means the library is being unloaded further up this thread's stack, so a nested
    // FreeLibrary on it is refused and does not detach twice.
    if (it == l.modules.end() || it->second.count <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Entry& e = it->second;
    // A pinned library succeeds without lowering the count. Otherwise a count of 2 becomes 1 and
    // the library stays; 1 becomes 0 and the unload goes on.
    if (e.pinned || --e.count > 0) return TRUE;
    // Handle and path are copied because erasing the entry destroys them before their last use.
    void* dl = e.dl;
    std::string path = e.path;
    if (auto entry = reinterpret_cast<DllMainFn>(ownSymbol(dl, module, "DllMain")))
        entry(module, DLL_PROCESS_DETACH, nullptr);
    // A copy is walked so that a callback may add or remove callbacks without breaking the loop;
    // one removed during the loop can still be called.
    auto callbacks = l.callbacks;
    for (auto& [id, cb] : callbacks)
        if (cb) cb(module);
    // Erased by key and not by iterator, because the detach call and the callbacks may have
    // changed the table.
    l.modules.erase(module);
    dlclose(dl);
    if (kvo::win::isLibraryMapped(path))
        std::fprintf(stderr, "kvowin: %s is still mapped after its last FreeLibrary (a reference or unique symbol pins it)\n",
                     path.c_str());
    return TRUE;
}

void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode) {
    // The caller's code may lie in the library that is unmapped here. That works because
    // pthread_exit ends the thread and never returns there.
    FreeLibrary(module);
    // The thread's exit code is the kernel layer's business; leave through pthread.
    pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode)));
}

// Finds a function in a library of the table or in any other object mapped in the process, such as
// the main program. Only symbols the module defines itself count.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    // A small integer in place of a name is an ordinal, which is answered as not found.
    if (!procName || IS_INTRESOURCE(procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* dl = nullptr;
    bool temporary = false;
    {
        auto& l = loader();
        std::lock_guard g(l.lock);
        auto it = l.modules.find(module);
        if (it != l.modules.end()) dl = it->second.dl;
    }
    if (!dl) {
        if (!module) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        Dl_info info{};
        // The handle must be exactly an object's base; an address somewhere inside it is refused.
        if (!dladdr(module, &info) || info.dli_fbase != static_cast<void*>(module)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Neither branch maps anything new: dlopen(nullptr) stands for the running program, and
        // RTLD_NOLOAD only reopens what is already mapped.
        dl = module == mainProgram() ? dlopen(nullptr, RTLD_NOW) : dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (!dl) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        temporary = true;
    }
    void* sym = ownSymbol(dl, module, procName);
    // The reference was needed only for the lookup; the symbol remains valid as long as whoever
    // mapped the object keeps it.
    if (temporary) dlclose(dl);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

// Null and the main program's base both give the program's path. Other modules are looked up in
// the table first, then through dladdr.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::string path;
    if (!module || module == mainProgram()) {
        path = executablePath();
    } else {
        auto& l = loader();
        std::lock_guard g(l.lock);
        auto it = l.modules.find(module);
        if (it != l.modules.end()) {
            path = it->second.path;
        } else {
            Dl_info info{};
            if (dladdr(module, &info) && info.dli_fbase == static_cast<void*>(module) && info.dli_fname)
                path = absolutePath(info.dli_fname);
        }
    }
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::wstring wide = kvo::win::fromUtf8(path);
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // size includes the terminator: a 10-character path needs 11. With 10, nine characters and a
    // NUL are stored, and the return value equals size, which a complete copy never returns.
    if (wide.size() >= size) {
        std::wmemcpy(fileName, wide.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(fileName, wide.data(), wide.size());
    fileName[wide.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::wstring wide(MAX_PATH * 4, L'\0');
    DWORD n = GetModuleFileNameW(module, wide.data(), static_cast<DWORD>(wide.size()));
    if (n == 0) return 0;
    wide.resize(n);
    // The ANSI text may differ in length from the wide text, so the caller's size is checked
    // against the converted form.
    std::string narrow = kvo::win::toAnsi(wide);
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (narrow.size() >= size) {
        std::memcpy(fileName, narrow.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, narrow.c_str(), narrow.size() + 1);
    return static_cast<DWORD>(narrow.size());
}

// Finds a library already loaded without adding to its count, so the handle is valid only while
// someone else keeps the library loaded.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName) return mainProgram();
    std::string name = kvo::win::toUtf8(moduleName);
    bool hasFolder = name.find('/') != std::string::npos;
    {
        auto& l = loader();
        std::lock_guard g(l.lock);
        for (auto& [h, e] : l.modules) {
            if (e.count <= 0) continue;
            // Names with a folder compare as full paths, others by file name alone: libfoo.so
            // matches /opt/x/LibFoo.so, since case is ignored.
            if (hasFolder ? equalsNoCase(absolutePath(name), e.path) : equalsNoCase(baseName(e.path), name))
                return h;
        }
    }
    // Covers libraries mapped outside LoadLibrary, such as those linked to the program. This match
    // follows the loader's own naming rules.
    void* dl = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE base = baseOfHandle(dl);
    dlclose(dl);
    return base;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With the address flag, moduleName is not text but an address inside the wanted module.
    HMODULE h = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                    ? kvo::win::moduleOfAddress(reinterpret_cast<const void*>(moduleName))
                    : GetModuleHandleW(moduleName);
    *module = h;
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // By default the caller gains a load that it must give back with FreeLibrary. A pin is never
    // cleared, so the library then stays loaded. Modules outside the table have no count to raise,
    // and the call still succeeds.
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
        auto& l = loader();
        std::lock_guard g(l.lock);
        auto it = l.modules.find(h);
        if (it != l.modules.end() && it->second.count > 0) {
            if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN)
                it->second.pinned = true;
            else
                ++it->second.count;
        }
    }
    return TRUE;
}

// Nothing to switch off: DllMain is called here only for process attach and detach, not for
// threads.
BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

}  // extern "C"
