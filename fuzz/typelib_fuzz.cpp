// Type libraries are read from files and from module resources: any bytes
// must end in a library or a TypeLibraryError, and whatever parses must be
// walkable through ITypeLib/ITypeInfo.
#include <cstddef>
#include <cstdint>

#include <oaidl.h>

#include "kvo/com/typelib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto library = kvo::com::parseTypeLibrary({data, size}, /*verifyChecksum=*/false);
        ITypeLib* tl = nullptr;
        if (FAILED(kvo::com::createTypeLib(std::move(library), &tl)) || !tl) return 0;
        for (UINT i = 0, n = tl->GetTypeInfoCount(); i < n; ++i) {
            ITypeInfo* ti = nullptr;
            if (FAILED(tl->GetTypeInfo(i, &ti)) || !ti) continue;
            TYPEATTR* attr = nullptr;
            if (SUCCEEDED(ti->GetTypeAttr(&attr)) && attr) {
                for (UINT f = 0; f < attr->cFuncs; ++f) {
                    FUNCDESC* fd = nullptr;
                    if (SUCCEEDED(ti->GetFuncDesc(f, &fd)) && fd) ti->ReleaseFuncDesc(fd);
                }
                for (UINT k = 0; k < attr->cImplTypes; ++k) {
                    HREFTYPE ref = 0;
                    ITypeInfo* refInfo = nullptr;
                    if (SUCCEEDED(ti->GetRefTypeOfImplType(k, &ref)) && SUCCEEDED(ti->GetRefTypeInfo(ref, &refInfo)) &&
                        refInfo)
                        refInfo->Release();
                }
                ti->ReleaseTypeAttr(attr);
            }
            ti->Release();
        }
        tl->Release();
    } catch (const kvo::com::TypeLibraryError&) {
    }
    return 0;
}
