// The registration of the classes of a station extension (the extension
// object, its print object and its property control): each class runs one
// of the module's registry scripts with its own class identifier, the
// module's program name and the class name the module gives it, so that
// every class has its own class key and program identifiers. The type
// library identifier goes into the class key's TypeLib value.
#pragma once

#include <atlbase.h>
#include <objbase.h>

#include "ModuleText.h"

namespace kvo::sdk::extension {

// The registry scripts: 600 for the classes of the free-threaded model
// ("Both": extension and print object), 601 for the property control
// ("Apartment", with the control's keys).
inline constexpr UINT kObjectScriptId = 600;
inline constexpr UINT kControlScriptId = 601;

// E_FAIL without running the script when an identifier cannot be put into
// text or the class has no name; E_UNEXPECTED outside a module.
inline HRESULT UpdateRegistry(UINT scriptId, BOOL bRegister, const GUID& libid, const CLSID& clsid,
                              LPCOLESTR programName, UINT classNameId) {
    LPOLESTR libText = nullptr;
    LPOLESTR clsidText = nullptr;
    HRESULT hr = E_FAIL;
    const CString className = LoadModuleText(classNameId, L"");
    if (SUCCEEDED(StringFromCLSID(libid, &libText)) && SUCCEEDED(StringFromCLSID(clsid, &clsidText)) &&
        !className.IsEmpty()) {
        _ATL_REGMAP_ENTRY map[] = {{L"TYPE_LIB_ID", libText},
                                   {scriptId == kControlScriptId ? L"COM_PROPERTY_CLSID" : L"COM_CLSID", clsidText},
                                   {L"PROG_NAME_ID", programName},
                                   {L"CLASS_NAME_ID", className.GetString()},
                                   {nullptr, nullptr}};
        hr = _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(scriptId, bRegister, map) : E_UNEXPECTED;
    }
    CoTaskMemFree(libText);
    CoTaskMemFree(clsidText);
    return hr;
}

}  // namespace kvo::sdk::extension
