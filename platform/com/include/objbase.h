// Component runtime: apartments, class objects, GUID text, task memory.
#pragma once

#include "kvo/com/automation.h"
#include "unknwn.h"

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
    REGCLS_SUSPENDED = 4,
};

// Apartment of the calling thread as CoInitialize(Ex) recorded it.
enum APTTYPE : int {
    APTTYPE_CURRENT = -1,
    APTTYPE_STA = 0,
    APTTYPE_MTA = 1,
    APTTYPE_NA = 2,
    APTTYPE_MAINSTA = 3,
};

using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();

extern "C" {
KVO_API HRESULT CoInitialize(LPVOID pvReserved);
KVO_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
KVO_API void CoUninitialize();
KVO_API HRESULT CoGetApartmentType(APTTYPE* pAptType, int* pAptQualifier);

KVO_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
KVO_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
KVO_API void CoFreeUnusedLibraries();
KVO_API void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);

KVO_API LPVOID CoTaskMemAlloc(SIZE_T cb);
KVO_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
KVO_API void CoTaskMemFree(LPVOID pv);
KVO_API HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc);

KVO_API HRESULT CoCreateGuid(GUID* pguid);

// Text forms are the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
// the strings StringFromCLSID/StringFromIID return are freed with CoTaskMemFree.
KVO_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
KVO_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
KVO_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
KVO_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
KVO_API HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
KVO_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
KVO_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
}

namespace kvo::com {

// Libraries CoGetClassObject loaded, in load order (diagnostics and tests).
KVO_API std::size_t comLoadedLibraryCount();
// The calling thread's CoInitialize count (0 when not initialised).
KVO_API ULONG apartmentInitCount();

}  // namespace kvo::com
