// Library loading with the Windows library-entry semantics, over dlopen.
//
// An HMODULE / HINSTANCE is the load base address of the shared object
// (dladdr's dli_fbase), so code inside a library finds its own handle from
// any address of its own (kvo::win::moduleOfAddress). LoadLibrary opens with
// RTLD_NOW | RTLD_LOCAL; static construction runs first, then on the first
// load the library's exported entry
//     extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID)
// with DLL_PROCESS_ATTACH. FALSE is followed by DLL_PROCESS_DETACH (as on
// Windows), the library is unloaded and the load fails with
// ERROR_DLL_INIT_FAILED. Later loads only count. The last
// FreeLibrary calls DllMain(DLL_PROCESS_DETACH), the unload callbacks, and
// dlclose; a library that stays mapped afterwards is reported on stderr.
// The loader lock is recursive: DllMain may load and free other libraries.
// Libraries still loaded when the process exits get no DLL_PROCESS_DETACH
// (only their static destructors run): hosts free what they loaded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kvo/win/error.h"
#include "kvo/win/types.h"

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

extern "C" {

// A relative name is looked up as dlopen does, then in the folder of the
// running program.
KVO_API HMODULE LoadLibraryW(LPCWSTR fileName);
KVO_API HMODULE LoadLibraryA(LPCSTR fileName);
KVO_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
KVO_API BOOL FreeLibrary(HMODULE module);
[[noreturn]] KVO_API void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);
// Only symbols defined by that library itself (not its dependencies);
// ordinals are not supported. Missing: NULL and ERROR_PROC_NOT_FOUND.
KVO_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// NULL: the running program. The path is absolute. A buffer too small gets
// the path cut to size - 1 characters, the answer is size and the last
// error ERROR_INSUFFICIENT_BUFFER, as on Windows.
KVO_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
KVO_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// NULL: the running program. A name matches a loaded library by file name,
// with or without folder, case-insensitively. The count is not changed.
KVO_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
KVO_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
KVO_API BOOL DisableThreadLibraryCalls(HMODULE module);

}  // extern "C"

#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleFileName GetModuleFileNameW
#define GetModuleHandle GetModuleHandleW
#define GetModuleHandleEx GetModuleHandleExW

namespace kvo::win {

// The library (or program) an address belongs to; nullptr if none.
KVO_API HMODULE moduleOfAddress(const void* address);

// Called with a library's handle after its DllMain(DLL_PROCESS_DETACH) and
// before it is unmapped (the window system drops the library's window
// classes here). Returns an id for removeModuleUnloadCallback.
using ModuleUnloadCallback = std::function<void(HMODULE)>;
KVO_API int onModuleUnload(ModuleUnloadCallback callback);
KVO_API void removeModuleUnloadCallback(int id);

// Libraries loaded through LoadLibrary, for diagnostics.
struct ModuleInfo {
    HMODULE handle = nullptr;
    std::string path;  // absolute
    int loadCount = 0;
};
KVO_API std::vector<ModuleInfo> loadedModules();

// The dynamic loader's message for the last failed LoadLibrary on this
// thread ("" when it succeeded).
KVO_API std::string lastLoadError();

// Whether a library file is currently mapped in the process (dlopen with
// RTLD_NOLOAD), e.g. to check that a library truly went away.
KVO_API bool isLibraryMapped(const std::string& path);

}  // namespace kvo::win
