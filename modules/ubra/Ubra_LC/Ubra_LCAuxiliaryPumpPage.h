// The Ubra pump's auxiliary pump page (2604), shown when the pump serves as
// an auxiliary pump: the flow it idles at and its high pressure limit, in
// the user's units within the pump model's limits (read-only configuration
// through the owner). The method keeps ml/min and MPa. The low pressure
// limit has no field: the pump is given 0 for it.
//
// A template over its owner control, which offers m_HelperDlg (the sheet
// window), GetSubDeviceRWConfig (the pump's user record, for its units) and
// GetROConfig (the device's read-only configuration, for the model). Made
// and destroyed by the property control; window thread.
#pragma once

#include <optional>

#include <afxmt.h>

#include "DataClass.h"
#include "Device.h"
#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "SubDevice.h"
#include "Ubra_LCMethod.h"
#include "Ubra_LCMethodLimits.h"
#include "Units.h"
#include "kvobase.h"
#include "ubra_method_ids.h"

template <class Property>
class CUbra_LCAuxiliaryPumpPage : public CGenericPage<Property, CUbra_LCMethod> {
    using Base = CGenericPage<Property, CUbra_LCMethod>;

public:
    static constexpr LPCTSTR kSource = L"Ubra_LC\\CUbra_LCAuxiliaryPumpPage";
    // Both fields show three places in whichever unit the user chose.
    static constexpr int kDecimals = 3;

    // `shown`: the pump is an auxiliary pump, so the page has a tab.
    CUbra_LCAuxiliaryPumpPage(Property* pProperty, CUbra_LCMethod* pMethod, bool shown = true)
        : Base(IDD_UBRA_LC_AUX_PAGE, IDS_UBRA_PAGE_AUX_PUMP, pProperty, pMethod, shown) {}
    ~CUbra_LCAuxiliaryPumpPage() override = default;

    // Nothing is exchanged when the owner, its read-only configuration, the
    // pump's user record or the method's pump part is missing (reported).
    void ExchangeMethodData(CDataExchange* pDX) override {
        UbraMethodLimits limits;
        CUbra_LCSpecificMethod* s = Specific();
        CSubDeviceRWConfig* record = this->GetSubDeviceRWConfig();
        if (!ReadLimits(limits) || !s) return;
        if (!record) {
            KvoAssertFailed(kSource, __LINE__, L"pSDRW");
            return;
        }
        const CUserUnits& units = record->m_Units;
        if (!pDX->m_bSaveAndValidate) {
            CString text;
            KvoUserUnitText(text, units, KVO_QUANTITY_FLOW);
            ::SetDlgItemTextW(this->m_hWnd, IDC_UBRA_AUX_FLOW_UNIT, text.GetString());
            KvoUserUnitText(text, units, KVO_QUANTITY_PRESSURE);
            ::SetDlgItemTextW(this->m_hWnd, IDC_UBRA_AUX_PRESSURE_UNIT, text.GetString());
        }
        m_Flow.SetRange(0.0, KvoConvertToUserUnit(limits.maxFlow, KVO_QUANTITY_FLOW, units), L"Initial Flow");
        m_HighLimit.SetRange(0.0, KvoConvertToUserUnit(limits.maxPressure, KVO_QUANTITY_PRESSURE, units),
                             L"High Pressure Limit");
        Exchange(pDX, IDC_UBRA_AUX_INIT_FLOW, m_Flow, s->m_dAuxInitFlow, KVO_QUANTITY_FLOW, units);
        Exchange(pDX, IDC_UBRA_AUX_HIGH_LIMIT, m_HighLimit, s->m_dAuxHighPressureLimit, KVO_QUANTITY_PRESSURE, units);
    }

    CMyNumEdit m_Flow;
    CMyNumEdit m_HighLimit;

private:
    static void Exchange(CDataExchange* pDX, int id, CMyNumEdit& edit, double& base, long quantity,
                         const CUserUnits& units) {
        double shown = KvoConvertToUserUnit(base, quantity, units);
        DDX_PageNumEdit(pDX, id, edit, shown, kDecimals);
        if (pDX->m_bSaveAndValidate) base = KvoConvertFromUserUnit(shown, quantity, units);
    }

    // The model's limits, read under the device's lock when the page is
    // bound to a pump (identification may refresh the configuration).
    bool ReadLimits(UbraMethodLimits& limits) {
        Property* owner = this->GetProperty();
        if (!owner) {
            KvoAssertFailed(kSource, __LINE__, L"GetProperty()");
            return false;
        }
        CDevice* device = this->m_pSubDevice ? this->m_pSubDevice->GetDevice() : nullptr;
        std::optional<CSingleLock> lock;
        if (device) lock.emplace(&device->GetDeviceLock(), TRUE);
        if (!GetUbraMethodLimits(owner->GetROConfig(), limits)) {
            KvoAssertFailed(kSource, __LINE__, L"GetROConfig()");
            return false;
        }
        return true;
    }

    CUbra_LCSpecificMethod* Specific() {
        CUbra_LCMethod* method = this->GetPoolMethod();
        CUbra_LCSpecificMethod* specific = method ? method->GetUbraSpecific() : nullptr;
        if (!specific) KvoAssertFailed(kSource, __LINE__, L"pS");
        return specific;
    }
};
