// The pump channel's auxiliary pump page (2604), shown when the pump runs
// as an auxiliary pump: its mode (shown, not chosen here), the initial flow
// (constant-flow mode) or pressure (constant-pressure mode), the pressure
// limits, and the composition over the channels in use. Flow and pressures
// show in the user's units within the pump's limits (read-only
// configuration); the method keeps ml/min and MPa. The shares of channels
// the pump does not use (DB_LCCount) are disabled, read as 0 and stored as
// 0. When the user leaves a share, the composition is made whole again with
// that share kept (GantuNormaliseShares), and the shares it changed are
// rewritten with one decimal.
//
// A template over its owner control (see CGantu_LCPage1 for what the owner
// offers; this page also reads GetRWConfig, the device's user configuration,
// for the channel count). Made and destroyed by the property control;
// window thread.
#pragma once

#include "Gantu_LCPageBase.h"
#include "Gantu_LCPageTools.h"
#include "GantuWire.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "Units.h"
#include "gantu_pages_ids.h"

template <class Property>
class CGantu_LCAuxiliaryPumpPage : public CGantu_LCPageBase<Property> {
    using Base = CGantu_LCPageBase<Property>;

public:
    static constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCAuxiliaryPumpPage";
    static constexpr int kShareDecimals = 1;

    // `shown`: the pump is run as an auxiliary pump, so the page has a tab.
    CGantu_LCAuxiliaryPumpPage(Property* pProperty, CGantu_LCMethod* pMethod, bool shown = true)
        : Base(IDD_GANTU_LC_AUX_PAGE, IDS_GANTU_PAGE_AUX_PUMP, pProperty, pMethod, shown, kSource) {}
    ~CGantu_LCAuxiliaryPumpPage() override = default;

    BOOL OnInitDialog() override {
        const HWND page = this->m_hWnd;
        FillGantuCombo(page, IDC_GANTU_AUX_MODE, GantuValueList::PumpMode);
        m_Config = GantuPageConfig();
        Property* owner = this->Owner();
        m_bConfig = owner && ReadGantuPageConfig(owner->GetROConfig(), owner->GetRWConfig(), this->m_pSubDevice,
                                                 m_Config, kSource);
        if (CSubDeviceRWConfig* record = this->Record()) {
            const long flowUnit = GantuShownFlowUnit(record->m_Units);
            const long pressUnit = GantuShownPressureUnit(record->m_Units);
            const PumpLimits& l = m_Config.limits;
            const double maxPressure = ConvertPressure(l.MaxPressure, pressUnit);
            m_Flow.SetRange(0.0, ConvertFlow(l.MaxFlow, flowUnit), L"Flow");
            m_Pressure.SetRange(0.0, maxPressure, L"Pressure");
            m_LowLimit.SetRange(0.0, maxPressure, L"Low Pressure Limit");
            m_HighLimit.SetRange(ConvertPressure(l.MinPressDifference, pressUnit), maxPressure, L"High Pressure Limit");
            ::SetDlgItemTextW(page, IDC_GANTU_AUX_FLOW_UNIT, FlowUnitText(flowUnit).GetString());
            for (int id : {IDC_GANTU_AUX_PRESSURE_UNIT, IDC_GANTU_AUX_LOW_LIMIT_UNIT, IDC_GANTU_AUX_HIGH_LIMIT_UNIT})
                ::SetDlgItemTextW(page, id, PressureUnitText(pressUnit).GetString());
        }
        for (int i = 0; i < GANTU_CHANNELS; ++i) m_Shares[i].SetRange(0.0, 100.0, kShareNames[i]);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CGantu_LCSpecificMethod* s = this->Specific();
        CSubDeviceRWConfig* record = this->Record();
        if (!s || !record) return;
        DDX_PageList(pDX, IDC_GANTU_AUX_MODE, s->m_nAuxPumpMode);
        const long flowUnit = GantuShownFlowUnit(record->m_Units);
        const long pressUnit = GantuShownPressureUnit(record->m_Units);
        const int pressDecimals = GantuPressureDecimals(pressUnit);
        double flow = ConvertFlow(s->m_dAuxInitFlow, flowUnit);
        DDX_PageNumEdit(pDX, IDC_GANTU_AUX_FLOW, m_Flow, flow, GantuFlowDecimals(flowUnit));
        if (pDX->m_bSaveAndValidate) s->m_dAuxInitFlow = ConvertFlowToBase(flow, flowUnit);
        ExchangePressure(pDX, IDC_GANTU_AUX_PRESSURE, m_Pressure, s->m_dAuxInitPressure, pressUnit, pressDecimals);
        ExchangePressure(pDX, IDC_GANTU_AUX_LOW_LIMIT, m_LowLimit, s->m_dAuxLowPLimit, pressUnit, pressDecimals);
        ExchangePressure(pDX, IDC_GANTU_AUX_HIGH_LIMIT, m_HighLimit, s->m_dAuxHighPLimit, pressUnit, pressDecimals);
        const int channels = Channels();
        for (int i = 0; i < GANTU_CHANNELS; ++i) {
            // A channel the pump does not use delivers nothing.
            double share = i < channels ? s->m_dAuxSolvent[i] : 0.0;
            DDX_PageNumEdit(pDX, IDC_GANTU_AUX_SHARE_FIRST + i, m_Shares[i], share, kShareDecimals);
            if (pDX->m_bSaveAndValidate) s->m_dAuxSolvent[i] = i < channels ? share : 0.0;
        }
        if (!pDX->m_bSaveAndValidate) ApplyModeAndChannels(s->m_nAuxPumpMode);
    }

    // The read-only state first, then what the mode and the channels allow.
    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        CGantu_LCMethod* method = this->GetPoolMethod();
        const CGantu_LCSpecificMethod* s = method ? method->GetGantuSpecific() : nullptr;
        if (s) ApplyModeAndChannels(s->m_nAuxPumpMode);
    }

    CMyNumEdit m_Flow;
    CMyNumEdit m_Pressure;
    CMyNumEdit m_LowLimit;
    CMyNumEdit m_HighLimit;
    CMyNumEdit m_Shares[GANTU_CHANNELS];

protected:
    static constexpr LPCTSTR kShareNames[GANTU_CHANNELS] = {L"A [%]", L"B [%]", L"C [%]", L"D [%]"};

    // The channels in use; all four when the user configuration could not
    // be read (reported when the page opened).
    int Channels() const { return m_bConfig && m_Config.channels > 0 ? m_Config.channels : GANTU_CHANNELS; }

    static void ExchangePressure(CDataExchange* pDX, int id, CMyNumEdit& edit, double& mpa, long unit, int decimals) {
        double shown = ConvertPressure(mpa, unit);
        DDX_PageNumEdit(pDX, id, edit, shown, decimals);
        if (pDX->m_bSaveAndValidate) mpa = ConvertPressureToBase(shown, unit);
    }

    void ApplyModeAndChannels(long mode) {
        const HWND page = this->GetSafeHwnd();
        if (!page) return;
        // Edits a read-only page keeps enabled are read-only already.
        EnableGantuItem(page, IDC_GANTU_AUX_MODE, false);
        EnableGantuItem(page, IDC_GANTU_AUX_FLOW, mode == CGantu_LCSpecificMethod::AUX_CONSTANT_FLOW);
        EnableGantuItem(page, IDC_GANTU_AUX_PRESSURE, mode == CGantu_LCSpecificMethod::AUX_CONSTANT_PRESSURE);
        for (int i = 0; i < GANTU_CHANNELS; ++i) EnableGantuItem(page, IDC_GANTU_AUX_SHARE_FIRST + i, i < Channels());
    }

    // The share the user left is kept; the others make the composition whole.
    void OnShareKillFocus(UINT id) {
        const int held = static_cast<int>(id) - IDC_GANTU_AUX_SHARE_FIRST;
        const int channels = Channels();
        if (held < 0 || held >= channels || this->m_bReadOnly) return;
        double shares[GANTU_CHANNELS] = {};
        for (int i = 0; i < channels; ++i)
            if (!m_Shares[i].GetSafeHwnd() || !m_Shares[i].GetValue(shares[i])) return;
        GantuNormaliseShares(shares, channels, held);
        for (int i = 0; i < channels; ++i) {
            CString text;
            text.Format(L"%.1lf", shares[i]);
            CString current;
            m_Shares[i].GetWindowText(current);
            if (current != text) m_Shares[i].SetWindowText(text);
        }
    }

    GantuPageConfig m_Config;
    bool m_bConfig = false;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CGantu_LCAuxiliaryPumpPage, Property, Base)
    ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_GANTU_AUX_SHARE_FIRST, IDC_GANTU_AUX_SHARE_FIRST + GANTU_CHANNELS - 1,
                     &ThisClass::OnShareKillFocus)
END_MESSAGE_MAP()
