// COMNerio_FRCProperty: the collector's method editor - the one method page
// ("Basic Settings": flow rate, dead volume, recycle colour) over the
// framework's collector property control, editing the collector method
// itself. The page reaches the collector's user record through it.
//
// When the station takes a changed method from a control bound to the
// collector, a changed flow rate and a changed dead volume each become one
// device message (code 13). The hardware-status item of a control bound to
// no device shows the read-only configuration stored with the method,
// captioned with the serial number of the box the stored user configuration
// names ("HSBHID <serial>"). Window thread.
#pragma once

#include <vector>

#include "COMFRCProperty.h"
#include "KvoYuvNerio_h.h"
#include "NerioMethodChanges.h"
#include "NerioModuleName.h"
#include "NerioROConfig.h"
#include "NerioRWConfig.h"
#include "Nerio_FRCPage1.h"
#include "Nerio_FRCPoolMethod.h"
#include "SubDeviceRecords.h"
#include "USBHIDPipeConfig.h"

class ATL_NO_VTABLE COMNerio_FRCProperty
    : public COMFRCProperty<COMNerio_FRCProperty, CNerio_FRCPoolMethod, CNerio_FRCMethod, &LIBID_LibYuvNerio,
                            &CLSID_CclsNerio_FRCProperty, &CLSID_CclsNerio_FRC, kszInternalName> {
public:
    using Base = COMFRCProperty<COMNerio_FRCProperty, CNerio_FRCPoolMethod, CNerio_FRCMethod, &LIBID_LibYuvNerio,
                                &CLSID_CclsNerio_FRCProperty, &CLSID_CclsNerio_FRC, kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMNerio_FRCProperty";
    // The station's code of a device message.
    static constexpr long kMessageKind = 13;
    DECLARE_NO_REGISTRY()

    CNerioRWConfig* GetRWConfig() { return dynamic_cast<CNerioRWConfig*>(Base::GetRWConfig()); }
    CNerioROConfig* GetROConfig() { return dynamic_cast<CNerioROConfig*>(Base::GetROConfig()); }
    // The collector's records: bound, in the device's configurations at the
    // collector's number; unbound, in the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CNerioRWConfig* config = GetRWConfig();
        return config ? SubDeviceRecordAt(config->m_Nerio_FRCConfig, GetSubDeviceIndex()) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CNerioROConfig* config = GetROConfig();
        return config ? SubDeviceRecordAt(config->m_Nerio_FRCConfig, GetSubDeviceIndex()) : nullptr;
    }

    bool CreatePages() override {
        AddPage(new CNerio_FRCPage1<COMNerio_FRCProperty>(this, m_pMethod.get()));
        return true;
    }

    // Only a control bound to the collector reports; the values are shown
    // in the collector's user flow unit.
    void OnMethodChanged() override {
        if (!m_pSubDevice || !m_pMethod || !m_pOldMethod) return;
        const CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
        const long flowUnit = record ? record->m_Units.GetFlowUnit() : static_cast<long>(CFlow::fu_mlmin);
        CDevice* device = m_pSubDevice->GetDevice();
        if (!device) return;
        for (const CString& line : NerioMethodChangeLines(*m_pOldMethod, *m_pMethod, flowUnit))
            device->ReportDeviceMessage(kMessageKind, line);
    }

    // Unbound, the hardware-status item shows the stored configuration;
    // bound, the template's dialog of the device's.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID == 0 && uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
            LOWORD(wParam) == GetControlId(3) && !m_pDevice) {
            lResult = ShowStoredHardwareConfig(kSource, BoxCaption(GetRWConfig()));
            return TRUE;
        }
        return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    // "HSBHID <serial>": the serial number of the box the user configuration's
    // HID pipe names (empty when it names none).
    static CString BoxCaption(const CNerioRWConfig* config) {
        CString serial;
        if (config)
            if (const auto* pipe = dynamic_cast<const CUSBHIDPipeConfig*>(config->GetPipeConfig(0)))
                serial = pipe->serialno;
        CString caption;
        caption.Format(L"HSBHID %s", serial.GetString());
        return caption;
    }
};
