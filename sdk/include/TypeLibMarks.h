// The marks by which the station recognises an instrument module among the
// registered type libraries: "CONTROLLER" = "SDK" and "Kvo" = "Control"
// under HKEY_CLASSES_ROOT\TypeLib\{libid}. A module writes them after the
// ATL registration of its type library and removes them, with the marks
// that earlier versions wrote, before the ATL unregistration.
#pragma once

#include <cwchar>

#include <objbase.h>
#include <windows.h>

#include "kvo/win/cstring.h"
#include "kvo/win/guid.h"

namespace kvo::sdk {

inline CString TypeLibKeyPath(REFGUID libid) {
    CString path = L"TypeLib\\";
    path += kvo::win::guidToString(libid).c_str();
    return path;
}

// The type library's registration made the key: it is opened, never
// created, so that a failed registration leaves no half-made key behind. A
// mark that cannot be written fails the call: the station would not
// recognise a module registered without them.
inline HRESULT WriteTypeLibMarks(REFGUID libid) {
    struct Mark {
        const wchar_t* name;
        const wchar_t* value;
    };
    static constexpr Mark kMarks[] = {{L"CONTROLLER", L"SDK"}, {L"Kvo", L"Control"}};
    HKEY libKey = nullptr;
    LONG rc = RegOpenKeyEx(HKEY_CLASSES_ROOT, TypeLibKeyPath(libid), 0, KEY_READ | KEY_WRITE, &libKey);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const Mark& mark : kMarks) {
        HKEY markKey = nullptr;
        rc = RegCreateKeyEx(libKey, mark.name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                            &markKey, nullptr);
        if (rc != ERROR_SUCCESS) break;
        const DWORD bytes = static_cast<DWORD>((std::wcslen(mark.value) + 1) * sizeof(wchar_t));
        rc = RegSetValueEx(markKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(mark.value), bytes);
        RegCloseKey(markKey);
        if (rc != ERROR_SUCCESS) break;
    }
    RegCloseKey(libKey);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// Every mark a version of the modules ever wrote goes, so that the type
// library's key can go with them; a missing mark is fine.
inline void DeleteTypeLibMarks(REFGUID libid) {
    static constexpr const wchar_t* kAllMarks[] = {L"CONTROLLER", L"QNB", L"Kvo", L"ZRT"};
    HKEY libKey = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, TypeLibKeyPath(libid), 0, KEY_READ | KEY_WRITE, &libKey) != ERROR_SUCCESS)
        return;
    for (const wchar_t* name : kAllMarks) RegDeleteKey(libKey, name);
    RegCloseKey(libKey);
}

}  // namespace kvo::sdk
