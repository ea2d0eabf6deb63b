// BSTR allocation. Layout: [DWORD byte count][text...][NUL wchar_t]; the
// BSTR points at the text. Allocations go through malloc so that a BSTR
// made in one library is freed correctly in another.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

#include "oleauto.h"

namespace {

constexpr std::size_t kPrefix = sizeof(DWORD);

DWORD* headerOf(BSTR b) { return reinterpret_cast<DWORD*>(reinterpret_cast<char*>(b) - kPrefix); }

// Allocates room for `bytes` bytes of text plus a whole NUL wchar_t, the
// tail zero-filled so odd byte lengths still end in a terminator.
BSTR allocateBytes(std::size_t bytes) {
    if (bytes > std::numeric_limits<DWORD>::max() - 2 * sizeof(wchar_t)) return nullptr;
    std::size_t textRoom = (bytes + sizeof(wchar_t) - 1) / sizeof(wchar_t) * sizeof(wchar_t) + sizeof(wchar_t);
    char* block = static_cast<char*>(std::malloc(kPrefix + textRoom));
    if (!block) return nullptr;
    DWORD count = static_cast<DWORD>(bytes);
    std::memcpy(block, &count, kPrefix);
    std::memset(block + kPrefix + bytes, 0, textRoom - bytes);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > (std::numeric_limits<DWORD>::max() - 8) / sizeof(wchar_t)) return nullptr;
    BSTR b = allocateBytes(std::size_t{ui} * sizeof(wchar_t));
    if (!b) return nullptr;
    if (strIn)
        std::memcpy(b, strIn, std::size_t{ui} * sizeof(wchar_t));
    else
        std::memset(b, 0, std::size_t{ui} * sizeof(wchar_t));
    return b;
}

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz)));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    BSTR b = allocateBytes(len);
    if (!b) return nullptr;
    if (psz)
        std::memcpy(b, psz, len);
    else
        std::memset(b, 0, len);
    return b;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return FALSE;
    // The source may lie inside the old string: copy before freeing.
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    if (!psz) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(std::wcslen(psz)));
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(headerOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) { return bstr ? *headerOf(bstr) : 0; }

UINT SysStringLen(BSTR pbstr) { return pbstr ? *headerOf(pbstr) / sizeof(wchar_t) : 0; }

}  // extern "C"
