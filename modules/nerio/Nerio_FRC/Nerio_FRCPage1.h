// The collector's method page, "Basic Settings": the flow rate in the
// user's flow unit and the dead volume under "LC Parameters", the colour of
// the recycle events under "Color Options" (a swatch and the button that
// opens its colour dialog).
//
// A template over its owner control, so that the module builds it for its
// property control and tests for a stand-in owner. The owner offers
// m_HelperDlg (the page's parent) and GetSubDeviceRWConfig (the collector's
// user record, whose flow unit the page shows). Made and destroyed by the
// property control; window thread.
#pragma once

#include "ColorStatic.h"
#include "DataClass.h"
#include "GenericPage.h"
#include "MyNumEdit.h"
#include "Nerio_FRCMethod.h"
#include "PageExchange.h"
#include "SDKFunctions.h"
#include "Units.h"
#include "kvobase.h"
#include "nerio_shell_ids.h"

// Decimals of the flow edit: none in µl/min, four in l/min, one otherwise.
inline int NerioFlowDecimals(long flowUnit) {
    if (flowUnit == CFlow::fu_ulmin) return 0;
    if (flowUnit == CFlow::fu_lmin) return 4;
    return 1;
}

template <class Property>
class CNerio_FRCPage1 : public CGenericPage<Property, CNerio_FRCMethod> {
    using Base = CGenericPage<Property, CNerio_FRCMethod>;

public:
    static constexpr LPCTSTR kSource = L"Nerio_FRC\\CNerio_FRCPage1";
    // The method's limits (the method check applies the same).
    static constexpr double kMinFlow = 0.1, kMaxFlow = 300.0;  // ml/min
    static constexpr double kMaxDeadVolume = 1000.0;           // ml

    CNerio_FRCPage1(Property* pProperty, CNerio_FRCMethod* pMethod)
        : Base(IDD_NERIO_FRC_PAGE1, IDS_NERIO_PAGE_BASIC, pProperty, pMethod, true) {}
    ~CNerio_FRCPage1() override = default;

    // The ranges in the user's flow unit and the button's swatch, then the
    // method into the controls.
    BOOL OnInitDialog() override {
        CSubDeviceRWConfig* record = this->GetSubDeviceRWConfig();
        if (!record) {
            KvoAssertFailed(kSource, __LINE__, L"pSDRW");
            return FALSE;
        }
        const long unit = record->m_Units.GetFlowUnit();
        m_FlowRate.SetRange(ConvertFlow(kMinFlow, unit), ConvertFlow(kMaxFlow, unit));
        m_DeadVolume.SetRange(0.0, kMaxDeadVolume);
        m_ColorButton.SetColorStatic(&m_ColorStatic);
        Base::OnInitDialog();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CNerio_FRCMethod* m = this->GetPoolMethod();
        if (!m) return KvoAssertFailed(kSource, __LINE__, L"pM");
        CSubDeviceRWConfig* record = this->GetSubDeviceRWConfig();
        if (!record) return KvoAssertFailed(kSource, __LINE__, L"pSDRW");
        // The method keeps ml/min; the user sees and types the chosen unit.
        const long unit = record->m_Units.GetFlowUnit();
        double flow = ConvertFlow(m->m_dFlowRate, unit);
        DDX_PageNumEdit(pDX, IDC_NERIO_FLOW_RATE, m_FlowRate, flow, NerioFlowDecimals(unit));
        m->m_dFlowRate = ConvertFlowToBase(flow, unit);
        ::SetDlgItemTextW(this->m_hWnd, IDC_NERIO_FLOW_UNIT, FlowUnitText(unit).GetString());
        DDX_PageNumEdit(pDX, IDC_NERIO_DEAD_VOLUME, m_DeadVolume, m->m_dDeadVolume, 1);
        DDX_Control(pDX, IDC_NERIO_COLOR_BUTTON, m_ColorButton);
        COLORREF color = static_cast<COLORREF>(m->m_nRecycleColor);
        DDX_ColorStatic(pDX, IDC_NERIO_COLOR_SWATCH, m_ColorStatic, &color);
        m->m_nRecycleColor = static_cast<long>(color);
    }

    // The swatch takes clicks only on a page that may be edited.
    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        if (this->GetSafeHwnd())
            KvoSetDlgItemState(this->m_hWnd, IDC_NERIO_COLOR_SWATCH, this->m_bReadOnly ? FALSE : TRUE, 0);
    }

    CMyNumEdit m_FlowRate;
    CMyNumEdit m_DeadVolume;
    CColorButton m_ColorButton;
    CColorStatic m_ColorStatic;
};
