// The thermostat's second method page, "Advance Settings": the panel's
// brightness, the beeper's four flags and the instrument's log level. The
// panel's temperature unit list is on the template but the method's unit
// is not edited here (the instrument is never sent it).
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
class CHeliq_ThermostatPage2 : public CGenericPage<Property, CHeliq_ThermostatMethod> {
    using Base = CGenericPage<Property, CHeliq_ThermostatMethod>;

public:
    static constexpr LPCTSTR kSource = L"Heliq_Thermostat\\CHeliq_ThermostatPage2";
    // Each check box with its beeper bit.
    static constexpr struct {
        int id;
        long bit;
    } kBeepBoxes[] = {{IDC_HELIQ_BEEP_KEYBOARD, CHeliq_ThermostatMethod::BEEP_KEYBOARD},
                      {IDC_HELIQ_BEEP_ERRORS, CHeliq_ThermostatMethod::BEEP_ERRORS},
                      {IDC_HELIQ_BEEP_WARNINGS, CHeliq_ThermostatMethod::BEEP_WARNINGS},
                      {IDC_HELIQ_BEEP_OPERATIONS, CHeliq_ThermostatMethod::BEEP_OPERATIONS}};

    CHeliq_ThermostatPage2(Property* pProperty, CHeliq_ThermostatMethod* pMethod)
        : Base(IDD_HELIQ_THERMOSTAT_PAGE2, IDS_HELIQ_PAGE_ADVANCE, pProperty, pMethod, true) {}
    ~CHeliq_ThermostatPage2() override = default;

    BOOL OnInitDialog() override {
        FillHeliqSettingCombo(::GetDlgItem(this->m_hWnd, IDC_HELIQ_BRIGHTNESS), HeliqSetting::Brightness);
        FillHeliqSettingCombo(::GetDlgItem(this->m_hWnd, IDC_HELIQ_LOG_LEVEL), HeliqSetting::LogLevel);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CHeliq_ThermostatMethod* m = HeliqPageMethod(*this, kSource);
        if (!m) return;
        DDX_PageList(pDX, IDC_HELIQ_BRIGHTNESS, m->m_nBrightness);
        for (const auto& box : kBeepBoxes) {
            int ticked = (m->m_nBeepMask & box.bit) ? BST_CHECKED : BST_UNCHECKED;
            DDX_Check(pDX, box.id, ticked);
            if (pDX->m_bSaveAndValidate)
                m->m_nBeepMask = ticked == BST_CHECKED ? (m->m_nBeepMask | box.bit) : (m->m_nBeepMask & ~box.bit);
        }
        DDX_PageList(pDX, IDC_HELIQ_LOG_LEVEL, m->m_nLogLevel);
    }
};
