// The thermostat's first method page, "General Settings": the set
// temperature and the equilibration tolerance in the user's temperature
// unit (ranges from the instrument's limits, the tolerance as a difference),
// what the heating does at the start, the leakage sensor's use and the
// remote key lock.
//
// A template over its owner control (see Heliq_ThermostatPageParts.h). Made
// and destroyed by the property control; window thread.
#pragma once

#include "GenericPage.h"
#include "HeliqMethodTexts.h"
#include "HeliqUserTemperature.h"
#include "Heliq_ThermostatMethodCheck.h"
#include "Heliq_ThermostatPageParts.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "heliq_method_ids.h"

template <class Property>
class CHeliq_ThermostatPage1 : public CGenericPage<Property, CHeliq_ThermostatMethod> {
    using Base = CGenericPage<Property, CHeliq_ThermostatMethod>;

public:
    static constexpr LPCTSTR kSource = L"Heliq_Thermostat\\CHeliq_ThermostatPage1";

    CHeliq_ThermostatPage1(Property* pProperty, CHeliq_ThermostatMethod* pMethod)
        : Base(IDD_HELIQ_THERMOSTAT_PAGE1, IDS_HELIQ_PAGE_GENERAL, pProperty, pMethod, true) {}
    ~CHeliq_ThermostatPage1() override = default;

    // The lists, the ranges and the units are set before the method is
    // shown in them.
    BOOL OnInitDialog() override {
        FillHeliqSettingCombo(Item(IDC_HELIQ_LEAK_MODE), HeliqSetting::LeakMode);
        FillHeliqSettingCombo(Item(IDC_HELIQ_KEY_LOCK), HeliqSetting::KeyLock);
        const CHeliqUserTemperature user = UserTemperature();
        const HeliqMethodLimits limits = HeliqPageLimits(this->GetProperty(), kSource);
        m_Temperature.SetRange(user.ToUser(limits.minTemp), user.ToUser(limits.maxTemp), L"Set Temperature");
        m_Tolerance.SetRange(user.DifferenceToUser(kHeliqMinTolerance), user.DifferenceToUser(kHeliqMaxTolerance),
                             L"Eq. Temp. Tolerance");
        const CString unit = user.GetText();
        ::SetWindowTextW(Item(IDC_HELIQ_TEMPERATURE_UNIT), unit.GetString());
        ::SetWindowTextW(Item(IDC_HELIQ_TOLERANCE_UNIT), unit.GetString());
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CHeliq_ThermostatMethod* m = HeliqPageMethod(*this, kSource);
        if (!m) return;
        // The method keeps degrees Celsius; the user sees and types the
        // chosen unit, and the number the page shows is what it stores back
        // (a value finer than the page's decimals takes the shown one).
        const CHeliqUserTemperature user = UserTemperature();
        double temperature = user.Shown(m->m_dTemperature);
        DDX_PageNumEdit(pDX, IDC_HELIQ_SET_TEMPERATURE, m_Temperature, temperature, user.GetDecimals());
        double tolerance = user.ShownDifference(m->m_dTempTolerance);
        DDX_PageNumEdit(pDX, IDC_HELIQ_TOLERANCE, m_Tolerance, tolerance, user.GetDecimals());
        LONG heat = static_cast<LONG>(m->m_nHeat);
        DDX_PageRadio(pDX, IDC_HELIQ_HEAT_KEEP, heat);
        DDX_PageList(pDX, IDC_HELIQ_LEAK_MODE, m->m_nLeakMode);
        DDX_PageList(pDX, IDC_HELIQ_KEY_LOCK, m->m_nKeyLock);
        if (pDX->m_bSaveAndValidate) {
            m->m_dTemperature = user.Taken(temperature);
            m->m_dTempTolerance = user.TakenDifference(tolerance);
            m->m_nHeat = heat;
        }
    }

    // The two numbers are disabled on a read-only page, and enabled again
    // when the page becomes editable.
    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        if (!this->GetSafeHwnd()) return;
        ::EnableWindow(Item(IDC_HELIQ_SET_TEMPERATURE), !this->m_bReadOnly);
        ::EnableWindow(Item(IDC_HELIQ_TOLERANCE), !this->m_bReadOnly);
    }

    CMyNumEdit m_Temperature;
    CMyNumEdit m_Tolerance;

private:
    HWND Item(int id) const { return ::GetDlgItem(this->m_hWnd, id); }
    CHeliqUserTemperature UserTemperature() {
        return CHeliqUserTemperature::Of(this->GetProperty() ? this->GetSubDeviceRWConfig() : nullptr);
    }
};
