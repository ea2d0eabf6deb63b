// The thermostat's third method page, "I/O Settings": the modes of analog
// input 1, digital inputs 1 and 2 and digital output 1. Instruments before
// firmware 2.21 have none of them, so the lists are offered only from there
// on.
//
// A template over its owner control (see Heliq_ThermostatPageParts.h). Made
// and destroyed by the property control; window thread.
#pragma once

#include "GenericPage.h"
#include "HeliqMethodTexts.h"
#include "Heliq_ThermostatPageParts.h"
#include "PageExchange.h"
#include "heliq_method_ids.h"

template <class Property>
class CHeliq_ThermostatPage3 : public CGenericPage<Property, CHeliq_ThermostatMethod> {
    using Base = CGenericPage<Property, CHeliq_ThermostatMethod>;

public:
    static constexpr LPCTSTR kSource = L"Heliq_Thermostat\\CHeliq_ThermostatPage3";
    static constexpr struct {
        int id;
        HeliqSetting setting;
        long CHeliq_ThermostatMethod::*field;
    } kLists[] = {{IDC_HELIQ_AIN1, HeliqSetting::AnalogInput, &CHeliq_ThermostatMethod::m_nDBAIn1Cfg},
                  {IDC_HELIQ_DIN1, HeliqSetting::DigitalInput, &CHeliq_ThermostatMethod::m_nDBDIn1Cfg},
                  {IDC_HELIQ_DIN2, HeliqSetting::DigitalInput, &CHeliq_ThermostatMethod::m_nDBDIn2Cfg},
                  {IDC_HELIQ_DOUT1, HeliqSetting::DigitalOutput, &CHeliq_ThermostatMethod::m_nDBDOutCfg}};

    CHeliq_ThermostatPage3(Property* pProperty, CHeliq_ThermostatMethod* pMethod)
        : Base(IDD_HELIQ_THERMOSTAT_PAGE3, IDS_HELIQ_PAGE_IO, pProperty, pMethod, true) {}
    ~CHeliq_ThermostatPage3() override = default;

    BOOL OnInitDialog() override {
        for (const auto& list : kLists) FillHeliqSettingCombo(::GetDlgItem(this->m_hWnd, list.id), list.setting);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CHeliq_ThermostatMethod* m = HeliqPageMethod(*this, kSource);
        if (!m) return;
        for (const auto& list : kLists) DDX_PageList(pDX, list.id, m->*list.field);
    }

    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        if (!this->GetSafeHwnd()) return;
        const bool offered =
            !this->m_bReadOnly && HeliqHasIOSettings(HeliqPageLimits(this->GetProperty(), kSource).firmware);
        for (const auto& list : kLists) ::EnableWindow(::GetDlgItem(this->m_hWnd, list.id), offered);
    }
};
