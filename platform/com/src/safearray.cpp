// SAFEARRAY descriptors and element access.
//
// The descriptor is preceded by a small header that keeps the element
// VARTYPE (Windows keeps it right before the descriptor too). Elements are
// stored with the left-most dimension varying fastest.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "oleauto.h"

namespace {

// Lives in the same heap block as the descriptor, directly in front of it. Callers see just the
// SAFEARRAY pointer, so the block must be freed from this header's address.
struct Prefix {
    VARTYPE vt;
    USHORT pad[7];  // keeps the descriptor 16-byte aligned
};
// 2 bytes of vt plus 14 of padding make 16, so stepping over the header keeps the alignment the
// allocator gave the block.
static_assert(sizeof(Prefix) == 16);

// Valid just for descriptors made by allocateDescriptor; a SAFEARRAY built in any other way has no
// header to step back to.
Prefix* prefixOf(SAFEARRAY* psa) { return reinterpret_cast<Prefix*>(reinterpret_cast<char*>(psa) - sizeof(Prefix)); }

// Returns 0 for a type that cannot be stored, which SafeArrayCreate turns into a null result.
ULONG elementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return sizeof(DECIMAL);
    default: return 0;
    }
}

// These flags choose the branch in releaseElement and copyElement. A type that gets
// FADF_HAVEVARTYPE alone is handled as plain bytes with nothing to release.
USHORT featuresOf(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
    }
}

// Left-to-right dimension d (0-based) lives at rgsabound[cDims - 1 - d].
const SAFEARRAYBOUND& boundOf(const SAFEARRAY* psa, UINT d) { return psa->rgsabound[psa->cDims - 1 - d]; }

// One empty dimension makes the product 0. A descriptor without dimensions also counts 0, not the
// empty product 1.
std::size_t totalElements(const SAFEARRAY* psa) {
    std::size_t n = 1;
    for (UINT d = 0; d < psa->cDims; ++d) n *= boundOf(psa, d).cElements;
    return psa->cDims ? n : 0;
}

// Turns left-to-right indices into a byte offset, or returns false when one is out of bounds. For
// a 2 by 3 VT_I4 array with lower bounds 0, index (1, 2) gives 1*1 + 2*2 = 5 elements, so 20
// bytes.
bool offsetOf(const SAFEARRAY* psa, const LONG* idx, std::size_t& offset) {
    std::size_t stride = 1;
    offset = 0;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = boundOf(psa, d);
        // Widened first because the difference may not fit a LONG, as with index 2147483647 and
        // lower bound -1.
        long long rel = static_cast<long long>(idx[d]) - b.lLbound;
        if (rel < 0 || rel >= static_cast<long long>(b.cElements)) return false;
        offset += static_cast<std::size_t>(rel) * stride;
        stride *= b.cElements;
    }
    offset *= psa->cbElements;
    return true;
}

// Drops what a slot owns and leaves it empty; plain types need no work.
void releaseElement(SAFEARRAY* psa, void* at) {
    if (psa->fFeatures & FADF_BSTR) {
        BSTR* b = static_cast<BSTR*>(at);
        SysFreeString(*b);
        *b = nullptr;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown** u = static_cast<IUnknown**>(at);
        if (*u) (*u)->Release();
        *u = nullptr;
    } else if (psa->fFeatures & FADF_VARIANT) {
        VariantClear(static_cast<VARIANT*>(at));
    }
}

// Copies one element into `to` (uninitialised storage) the way COM copies.
HRESULT copyElement(SAFEARRAY* psa, const void* from, void* to) {
    if (psa->fFeatures & FADF_BSTR) {
        BSTR src = *static_cast<const BSTR*>(from);
        BSTR copy = nullptr;
        if (src) {
            // Copies by byte length, so embedded nulls and strings with an odd number of bytes
            // survive.
            copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src), SysStringByteLen(src));
            if (!copy) return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(to) = copy;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u = *static_cast<IUnknown* const*>(from);
        if (u) u->AddRef();
        *static_cast<IUnknown**>(to) = u;
    } else if (psa->fFeatures & FADF_VARIANT) {
        // VariantCopy clears its destination first, so raw storage must become a valid empty
        // VARIANT before the call.
        VariantInit(static_cast<VARIANT*>(to));
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    } else {
        std::memcpy(to, from, psa->cbElements);
    }
    return S_OK;
}

SAFEARRAY* allocateDescriptor(VARTYPE vt, UINT cDims) {
    // SAFEARRAY already contains one bound, so three dimensions need two extra. calloc leaves
    // cLocks at 0 and pvData null.
    std::size_t bytes = sizeof(Prefix) + sizeof(SAFEARRAY) + (cDims > 1 ? cDims - 1 : 0) * sizeof(SAFEARRAYBOUND);
    char* block = static_cast<char*>(std::calloc(1, bytes));
    if (!block) return nullptr;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + sizeof(Prefix));
    prefixOf(psa)->vt = vt;
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = featuresOf(vt);
    psa->cbElements = elementSize(vt);
    return psa;
}

void freeDescriptor(SAFEARRAY* psa) { std::free(prefixOf(psa)); }

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    // The dimension count is stored in a USHORT, hence the 0xFFFF limit.
    if (cDims == 0 || cDims > 0xFFFF || !rgsabound || elementSize(vt) == 0) return nullptr;
    std::size_t count = 1;
    for (UINT d = 0; d < cDims; ++d) {
        ULONG n = rgsabound[d].cElements;
        // Tests by division before multiplying, so count cannot wrap. The check on n avoids
        // dividing by zero.
        if (n && count > std::numeric_limits<std::size_t>::max() / n) return nullptr;
        count *= n;
    }
    std::size_t bytes = count * elementSize(vt);
    // If the byte size wrapped, dividing it back no longer gives the element size.
    if (count && bytes / count != elementSize(vt)) return nullptr;
    SAFEARRAY* psa = allocateDescriptor(vt, cDims);
    if (!psa) return nullptr;
    // Reverses the caller's left-to-right bounds into the storage order that boundOf expects.
    for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
    // An empty array still gets room for one element, so pvData is non-null on success. Zeroed
    // slots read as null strings, null pointers or VT_EMPTY variants, so they can be copied or
    // released before anything is stored.
    psa->pvData = std::calloc(count ? count : 1, elementSize(vt));
    if (!psa->pvData) {
        freeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND b{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    // Nothing has been freed at this point, so the caller still owns the locked array.
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    if (psa->pvData) {
        std::size_t n = totalElements(psa);
        // Elements go before their storage, since the strings and references are reachable just
        // through these slots.
        for (std::size_t i = 0; i < n; ++i) releaseElement(psa, static_cast<char*>(psa->pvData) + i * psa->cbElements);
        std::free(psa->pvData);
    }
    freeDescriptor(psa);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    std::vector<SAFEARRAYBOUND> bounds;
    // boundOf yields left-to-right order, which SafeArrayCreate reverses again.
    for (UINT d = 0; d < psa->cDims; ++d) bounds.push_back(boundOf(psa, d));
    SAFEARRAY* copy = SafeArrayCreate(prefixOf(psa)->vt, psa->cDims, bounds.data());
    if (!copy) return E_OUTOFMEMORY;
    std::size_t n = totalElements(psa);
    for (std::size_t i = 0; i < n; ++i) {
        HRESULT hr = copyElement(psa, static_cast<char*>(psa->pvData) + i * psa->cbElements,
                                 static_cast<char*>(copy->pvData) + i * psa->cbElements);
        if (FAILED(hr)) {
            // Slots not reached yet are still zero from calloc, so destroying a half-filled copy
            // releases just what was copied.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = boundOf(psa, nDim - 1).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // Lower bound 1 with 5 elements gives 5. An empty dimension starting at 1 gives 0, one below
    // its lower bound.
    const SAFEARRAYBOUND& b = boundOf(psa, nDim - 1);
    *plUbound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = prefixOf(psa)->vt;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    // At 65535 locks the call fails and leaves the count unchanged.
    if (psa->cLocks == 0xFFFF) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    // On success the lock stays held until SafeArrayUnaccessData, and SafeArrayDestroy refuses the
    // array meanwhile.
    HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    std::size_t offset = 0;
    if (!offsetOf(psa, rgIndices, offset)) return DISP_E_BADINDEX;
    SafeArrayLock(psa);
    // The caller receives its own copy and must free the string, release the interface or clear
    // the variant. Whatever pv pointed at before is overwritten without being released.
    HRESULT hr = copyElement(psa, static_cast<char*>(psa->pvData) + offset, pv);
    SafeArrayUnlock(psa);
    return hr;
}

// For BSTR, IUnknown and IDispatch elements pv is the value itself; for
// everything else it points at the value.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    std::size_t offset = 0;
    if (!offsetOf(psa, rgIndices, offset)) return DISP_E_BADINDEX;
    // For these types pv is itself the element, so &pv is passed below to give copyElement the
    // address of a slot.
    bool pointerValued = (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) != 0;
    if (!pv && !pointerValued) return E_INVALIDARG;
    void* at = static_cast<char*>(psa->pvData) + offset;
    SafeArrayLock(psa);
    alignas(16) unsigned char fresh[sizeof(VARIANT)];
    // The new value is copied before the old one is released. A failed copy leaves the array
    // unchanged, and storing a slot's own value back into it works.
    HRESULT hr = copyElement(psa, pointerValued ? static_cast<const void*>(&pv) : pv, fresh);
    if (SUCCEEDED(hr)) {
        releaseElement(psa, at);
        // Moves ownership of the copy into the slot, so fresh must not be released afterwards.
        std::memcpy(at, fresh, psa->cbElements);
    }
    SafeArrayUnlock(psa);
    return hr;
}

}  // extern "C"
