// COMUlmarDAD_DetectorProperty: a channel's method editor - the family-B
// channel detector property control (COMDigitalDetectorProperty) editing a
// CUlmarDAD_DetectorPoolMethod on page 1001, which reaches the channel's
// record and the instrument's method limits through it. The control holds
// the method as the factory's CBasePoolMethod, the type the page edits.
// Its "HW Status" item (role 3) is shown and enabled whether or not the
// control is bound:
// bound, it opens the device's read-only configuration; unbound, the one
// stored with the method, under the serial port the stored user
// configuration names ("COM<n>"). A change the station takes is logged for
// the bound channel, one audit line per changed item. Window thread.
#pragma once

#include <vector>

#include "KvoVakuUlmarDAD_h.h"
#include "UlmarDADMethodChanges.h"
#include "UlmarDADModuleName.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_DetectorPage1.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "familyb/COMBaseDetectorProperty.h"

class ATL_NO_VTABLE COMUlmarDAD_DetectorProperty
    : public kvo::sdk::familyb::COMDigitalDetectorProperty<COMUlmarDAD_DetectorProperty, CBasePoolMethod,
                                                           &LIBID_LibVakuUlmarDAD,
                                                           &CLSID_CclsUlmarDAD_DetectorProperty,
                                                           &CLSID_CclsUlmarDAD_Detector, kszInternalName> {
public:
    using Base = kvo::sdk::familyb::COMDigitalDetectorProperty<COMUlmarDAD_DetectorProperty,
                                                               CBasePoolMethod, &LIBID_LibVakuUlmarDAD,
                                                               &CLSID_CclsUlmarDAD_DetectorProperty,
                                                               &CLSID_CclsUlmarDAD_Detector, kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMUlmarDAD_DetectorProperty";
    // The kind of audit line a method change is.
    static constexpr long kAuditKind = 3;
    DECLARE_NO_REGISTRY()

    CUlmarDADRWConfig* GetRWConfig() { return dynamic_cast<CUlmarDADRWConfig*>(Base::GetRWConfig()); }
    CUlmarDADROConfig* GetROConfig() { return dynamic_cast<CUlmarDADROConfig*>(Base::GetROConfig()); }
    // The channel's records: bound, in the device's configurations at the
    // channel's number; unbound, in the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CUlmarDADRWConfig* config = GetRWConfig();
        return config ? Record(config->m_UlmarDAD_DetectorConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CUlmarDADROConfig* config = GetROConfig();
        return config ? Record(config->m_UlmarDAD_DetectorConfig) : nullptr;
    }

    bool CreatePages() override {
        AddPage(CreateUlmarDAD_DetectorPage1(this, m_pMethod.get()));
        return true;
    }

    // The bound channel's audit trail: one line for each item the user
    // changed, old value first.
    void OnMethodChanged() override {
        if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
        auto* before = dynamic_cast<CUlmarDAD_DetectorPoolMethod*>(m_pOldMethod.get());
        auto* after = dynamic_cast<CUlmarDAD_DetectorPoolMethod*>(m_pMethod.get());
        if (!before || !after) return;
        for (const CString& line : UlmarDADMethodChangeLines({before->Common(), before->Specific()},
                                                             {after->Common(), after->Specific()}))
            m_pSubDevice->WriteAuditMessage(line, 0, kAuditKind);
    }

    bool IsControlVisible(int role) override { return role == 3 || Base::IsControlVisible(role); }
    bool IsControlEnabled(int role) override { return role == 3 || Base::IsControlEnabled(role); }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID == 0 && uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
            LOWORD(wParam) == GetControlId(3) && !m_pDevice) {
            lResult = ShowStoredHardwareConfig(kSource, PortCaption(GetRWConfig()));
            return TRUE;
        }
        return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    // The serial port a user configuration names; empty without one.
    static CString PortCaption(const CUlmarDADRWConfig* config) {
        CString caption;
        if (config) caption.Format(L"COM%d", config->m_SerialPipeConfig.GetPortIndex() + 1);
        return caption;
    }

private:
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
