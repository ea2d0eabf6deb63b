// COMNerio_MarkTableExtension: the Nerio module's extension object (class
// CclsNerio_MarkTableExtension, whose identifier the device names in its
// text 117). Connected to an instrument window it gives the window the
// model's name, "Nerio", and nothing else: no toolbar, no commands, no
// custom-data registration. Every notification is answered with E_NOTIMPL;
// the extension collects no marks of its own. Created by the station
// through the module's class factory; any thread, one call at a time.
#pragma once

#include "COMExtension.h"
#include "ModuleText.h"
#include "NerioClassIds.h"
#include "nerio_extension_ids.h"
#include "nerio_shell_ids.h"

// "KvoYuvNerio.<class name>.1": the program identifiers of the extension's classes.
inline constexpr wchar_t kNerioProgramName[] = L"KvoYuvNerio";

class ATL_NO_VTABLE COMNerio_MarkTableExtension
    : public COMExtension<COMNerio_MarkTableExtension, &NERIO_LIBID, &NERIO_CLSID_MARK_TABLE_EXTENSION,
                          kNerioProgramName> {
public:
    using Base = COMExtension<COMNerio_MarkTableExtension, &NERIO_LIBID, &NERIO_CLSID_MARK_TABLE_EXTENSION,
                              kNerioProgramName>;
    static constexpr UINT kClassNameId = IDS_NERIO_EXTENSION_CLASS;

    // The template keeps the window; then the window is named. What the
    // window answers is not looked at, and the template's E_NOTIMPL is the
    // answer: a station that takes it for a failure still has the name.
    HRESULT OnConnection(IInstrument* pInstrument, LONG Flags, LONG InstrumentType, LONG Verb, BSTR Msg,
                         LONG Cookie, LONG* Ret) override {
        const HRESULT result = Base::OnConnection(pInstrument, Flags, InstrumentType, Verb, Msg, Cookie, Ret);
        COM_GUARD_BEGIN
        BSTR name = ::SysAllocString(LoadModuleText(IDS_NERIO_MODEL_NAME, L"").GetString());
        if (!name) return E_FAIL;
        if (pInstrument) pInstrument->SetExtensionInfo(name, 0, 0, nullptr, nullptr, 0, 0);
        ::SysFreeString(name);
        return result;
        COM_GUARD_END
    }
};
