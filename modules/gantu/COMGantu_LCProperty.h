// COMGantu_LCProperty: the pump channel's method editor - the pump layer's
// property control (COMLCProperty) editing a CGantu_LCMethod, whose pages
// edit the pump-specific part and reach the channel's records in the
// device's configurations through it. Its "HW Status" item (role 3) is
// shown and enabled whether or not the control is bound: bound, it opens
// the device's read-only configuration; unbound, the one stored with the
// method, under the connection the stored user configuration names
// ("TCP_IP <address>" or "COM<n>"). Window thread.
#pragma once

#include <vector>

#include "COMLCProperty.h"
#include "GantuModuleName.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LCAuxiliaryPumpPage.h"
#include "Gantu_LCMethod.h"
#include "Gantu_LCMethodAudit.h"
#include "Gantu_LCPage1.h"
#include "Gantu_LCPage2.h"
#include "Gantu_LCPage3.h"
#include "KvoVakuGantu_h.h"

class ATL_NO_VTABLE COMGantu_LCProperty
    : public COMLCProperty<COMGantu_LCProperty, CGantu_LCMethod, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LCProperty,
                           &CLSID_CclsGantu_LC, kszInternalName> {
public:
    using Base = COMLCProperty<COMGantu_LCProperty, CGantu_LCMethod, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LCProperty,
                               &CLSID_CclsGantu_LC, kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMGantu_LCProperty";
    // The kind of the device message each audit line is.
    static constexpr long kMessageKind = 13;
    DECLARE_NO_REGISTRY()

    CGantuRWConfig* GetRWConfig() { return dynamic_cast<CGantuRWConfig*>(Base::GetRWConfig()); }
    CGantuROConfig* GetROConfig() { return dynamic_cast<CGantuROConfig*>(Base::GetROConfig()); }
    // The channel's records: bound, in the device's configurations at the
    // channel's number; unbound, in the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CGantuRWConfig* config = GetRWConfig();
        return config ? Record(config->m_Gantu_LCConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CGantuROConfig* config = GetROConfig();
        return config ? Record(config->m_Gantu_LCConfig) : nullptr;
    }

    // The method pages in the order the station shows them; the auxiliary
    // pump's page only for a pump the user configuration runs as one.
    bool CreatePages() override {
        CGantu_LCMethod* method = m_pMethod.get();
        const CGantuRWConfig* config = GetRWConfig();
        AddPage(new CGantu_LCPage1<COMGantu_LCProperty>(this, method));
        AddPage(new CGantu_LCPage2<COMGantu_LCProperty>(this, method));
        AddPage(new CGantu_LCPage3<COMGantu_LCProperty>(this, method));
        AddPage(new CGantu_LCAuxiliaryPumpPage<COMGantu_LCProperty>(this, method, config && config->m_bAuxPump));
        return true;
    }

    // A control bound to any channel records the user's change of its
    // method: one device message for each field the user changed.
    void OnMethodChanged() override {
        if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
        const auto* before = Specific(m_pOldMethod.get());
        const auto* after = Specific(m_pMethod.get());
        const CGantuRWConfig* config = GetRWConfig();
        const CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
        if (!before || !after || !config || !record) return;
        CDevice* device = m_pSubDevice->GetDevice();
        if (!device) return;
        for (const GantuAuditLine& line :
             GantuMethodAuditLines(*before, *after, config->GetChannelCount(), config->m_bAuxPump != 0, record->m_Units))
            device->ReportDeviceMessage(kMessageKind, line.text);
    }

    bool IsControlVisible(int role) override { return role == 3 || Base::IsControlVisible(role); }
    bool IsControlEnabled(int role) override { return role == 3 || Base::IsControlEnabled(role); }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID == 0 && uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
            LOWORD(wParam) == GetControlId(3) && !m_pDevice) {
            lResult = ShowStoredHardwareConfig(kSource, ConnectionCaption(GetRWConfig()));
            return TRUE;
        }
        return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    // The connection a user configuration names; empty without one.
    static CString ConnectionCaption(const CGantuRWConfig* config) {
        CString caption;
        if (!config) return caption;
        if (config->m_nInterface == CGantuRWConfig::INTERFACE_SERIAL)
            caption.Format(L"COM%d", config->m_SerialPipeConfig.GetPortIndex() + 1);
        else
            caption.Format(L"TCP_IP %s", config->m_TCPPipeConfig.GetAddressText().GetString());
        return caption;
    }

private:
    static const CGantu_LCSpecificMethod* Specific(const CGantu_LCMethod* method) {
        return method ? dynamic_cast<const CGantu_LCSpecificMethod*>(method->GetSpecific()) : nullptr;
    }
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
