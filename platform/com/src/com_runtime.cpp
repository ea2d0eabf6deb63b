// Apartments, task memory, GUID text and ProgIDs.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>

#include "kvo/win/registry.h"
#include "objbase.h"

namespace {

// Per-thread apartment record. Trivially destructible on purpose: nothing
// with a thread-exit destructor lives in the platform.
struct Apartment {
    // Successful initialisations not yet undone on this thread; at zero the type below carries no
    // meaning.
    ULONG count = 0;
    APTTYPE type = APTTYPE_STA;
};
thread_local Apartment t_apartment;
// Counts threads that entered the multithreaded apartment, not their calls: nested initialisations
// on one thread add one.
std::atomic<int> g_mtaThreads{0};

// Copies the text with its terminator into task memory, which the receiver frees with
// CoTaskMemFree. Null means the allocation failed.
LPOLESTR taskString(const std::wstring& s) {
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    if (p) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    return p;
}

// Reads a key's default string value under HKEY_CLASSES_ROOT.
bool readDefaultValue(const std::wstring& subKey, std::wstring& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    bool ok = false;
    // The first query only measures the value, so that other types and anything above 64 KiB are
    // turned away before a buffer is allocated.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size <= 64 * 1024) {
        // The extra element leaves a zero after a value of the measured size stored without a
        // terminator, so wcslen can stop: 8 bytes at 4 bytes per wchar_t give three elements.
        std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &got) ==
            ERROR_SUCCESS) {
            buf.resize(std::wcslen(buf.c_str()));
            out = buf;
            ok = true;
        }
    }
    RegCloseKey(key);
    return ok;
}

}  // namespace

namespace kvo::com {

ULONG apartmentInitCount() { return t_apartment.count; }

// Whether the calling thread may use COM: its own apartment, or the
// process's multithreaded apartment it joins implicitly.
bool threadMayUseCom() { return t_apartment.count > 0 || g_mtaThreads.load() > 0; }

}  // namespace kvo::com

extern "C" {

// S_OK and S_FALSE both need a matching CoUninitialize: two successful calls bring the count to 2.
// RPC_E_CHANGED_MODE leaves the count alone, so it must not be matched.
HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    APTTYPE wanted = (dwCoInit & COINIT_APARTMENTTHREADED) ? APTTYPE_STA : APTTYPE_MTA;
    if (t_apartment.count > 0) {
        if (t_apartment.type != wanted) return RPC_E_CHANGED_MODE;
        ++t_apartment.count;
        return S_FALSE;
    }
    t_apartment.count = 1;
    t_apartment.type = wanted;
    if (wanted == APTTYPE_MTA) ++g_mtaThreads;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    if (t_apartment.count == 0) return;
    // The thread leaves the process-wide count only when its own count reaches zero, mirroring the
    // single increment made by its first initialisation.
    if (--t_apartment.count == 0 && t_apartment.type == APTTYPE_MTA) --g_mtaThreads;
}

HRESULT CoGetApartmentType(APTTYPE* pAptType, int* pAptQualifier) {
    if (!pAptType || !pAptQualifier) return E_INVALIDARG;
    *pAptQualifier = 0;
    // The thread's own apartment takes precedence over implicit membership, even while other
    // threads are in the multithreaded apartment.
    if (t_apartment.count > 0) {
        *pAptType = t_apartment.type;
        return S_OK;
    }
    if (g_mtaThreads.load() > 0) {
        *pAptType = APTTYPE_MTA;
        *pAptQualifier = 1;  // implicit member of the process's MTA
        return S_OK;
    }
    *pAptType = APTTYPE_CURRENT;
    return CO_E_NOTINITIALIZED;
}

// A zero size still asks for one byte, so a null result means failure and not an empty request.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

// A null block makes this an allocation, and a zero size keeps a one-byte block. On failure the
// old block stays valid and still belongs to the caller.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    std::random_device rd;
    BYTE bytes[16];
    // Four draws of four bytes fill the sixteen, at offsets 0, 4, 8 and 12.
    for (int i = 0; i < 16; i += 4) {
        unsigned v = rd();
        std::memcpy(bytes + i, &v, 4);
    }
    std::memcpy(pguid, bytes, 16);
    // Replaces only the top four bits: 0xABCD becomes 0x4BCD.
    pguid->Data3 = static_cast<WORD>((pguid->Data3 & 0x0FFF) | 0x4000);          // version 4
    // Forces the top two bits to binary 10: 0xFF becomes 0xBF and 0x00 becomes 0x80.
    pguid->Data4[0] = static_cast<BYTE>((pguid->Data4[0] & 0x3F) | 0x80);        // RFC 4122 variant
    return S_OK;
}

// The result counts the terminator, so 38 characters of text need cchMax of at least 39 and return
// 39. A null or short buffer returns 0 and nothing is written.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    std::wstring s = kvo::win::guidToString(rguid);
    if (!lpsz || cchMax < static_cast<int>(s.size()) + 1) return 0;
    std::memcpy(lpsz, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    return static_cast<int>(s.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = taskString(kvo::win::guidToString(rclsid));
    return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

// Null text yields GUID_NULL, but empty text is an error, unlike in CLSIDFromString.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    if (!lpsz) {
        *lpiid = GUID_NULL;
        return S_OK;
    }
    std::wstring_view text(lpsz);
    // Only the braced registry form is accepted.
    auto g = text.size() == 38 && text.front() == L'{' ? kvo::win::guidFromString(text) : std::nullopt;
    if (!g) return CO_E_IIDSTRING;
    *lpiid = *g;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz || !*lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    std::wstring_view text(lpsz);
    // Text that opens with a brace is judged as a GUID alone; a malformed one fails here without a
    // ProgID lookup.
    if (text.front() == L'{') {
        auto g = text.size() == 38 ? kvo::win::guidFromString(text) : std::nullopt;
        if (!g) return CO_E_CLASSSTRING;
        *pclsid = *g;
        return S_OK;
    }
    // Not a GUID: it may be a ProgID.
    return SUCCEEDED(CLSIDFromProgID(lpsz, pclsid)) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    std::wstring text;
    // The CLSID is the default value of the ProgID's CLSID subkey; on failure the output is left
    // untouched.
    if (!readDefaultValue(std::wstring(lpszProgID) + L"\\CLSID", text)) return CO_E_CLASSSTRING;
    auto g = kvo::win::guidFromString(std::wstring_view(text));
    if (!g) return CO_E_CLASSSTRING;
    *lpclsid = *g;
    return S_OK;
}

// The output is cleared before the lookup, so a failed call leaves null. On success the caller
// frees the string with CoTaskMemFree.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::wstring progId;
    if (!readDefaultValue(L"CLSID\\" + kvo::win::guidToString(clsid) + L"\\ProgID", progId)) return REGDB_E_CLASSNOTREG;
    *lplpszProgID = taskString(progId);
    return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}

}  // extern "C"

namespace {

// The task allocator as an object; it lives for the whole process.
class TaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMalloc) {
            *ppv = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count is a fixed figure because the object is static and Release never destroys it,
    // which is also why QueryInterface skips AddRef.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Forwarding to the CoTaskMem functions lets a block allocated here be freed there, and the
    // reverse.
    void* Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
    void* Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
    void Free(void* pv) override { CoTaskMemFree(pv); }
    SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }  // not tracked
    int DidAlloc(void*) override { return -1; }                          // unknown
    void HeapMinimize() override {}
};

TaskAllocator g_taskAllocator;

}  // namespace

// Every caller gets the same object, which has no data members of its own; a matching Release is
// allowed and changes nothing.
extern "C" HRESULT CoGetMalloc(DWORD, IMalloc** ppMalloc) {
    if (!ppMalloc) return E_INVALIDARG;
    *ppMalloc = &g_taskAllocator;
    return S_OK;
}
