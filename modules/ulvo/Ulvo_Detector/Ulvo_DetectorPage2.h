// The Ulvo detector's second method page, "Advance Settings": lamp preheat
// time, turn mode and preset, the optical filter, the display (brightness,
// absorbance unit and precision), the fan with the one setting its mode
// holds (voltage, speed or illuminator temperature, the last shown in the
// detector's temperature unit while the method keeps degrees Celsius), the
// beeper and, from firmware 110 on, whether a wavelength change skips the
// autozero.
//
// A template over its owner control (see Ulvo_DetectorPage1.h); window thread.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "SDKFunctions.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "UlvoTexts.h"
#include "Ulvo_DetectorPageTools.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Units.h"
#include "ulvo_pages_ids.h"
#include "ulvo_print_ids.h"

template <class Property>
class CUlvo_DetectorPage2 : public CGenericPage<Property, CUlvo_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CUlvo_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorPage2";
    static constexpr double kMinTemperature = 20.0;  // degrees Celsius
    static constexpr double kMaxTemperature = 60.0;
    // The beeper check boxes by their bit of "BeepMask".
    static constexpr int kBeepIds[] = {IDC_ULVO_BEEP_KEYBOARD, IDC_ULVO_BEEP_ERRORS, IDC_ULVO_BEEP_WARNINGS,
                                       IDC_ULVO_BEEP_OPERATIONS};

    CUlvo_DetectorPage2(Property* pProperty, CUlvo_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_ULVO_DETECTOR_PAGE2, IDS_ULVO_PAGE_ADVANCED, pProperty, pPoolMethod, true) {}
    ~CUlvo_DetectorPage2() override = default;

    BOOL OnInitDialog() override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return FALSE;
        HWND page = this->m_hWnd;
        FillUlvoValueCombo(page, IDC_ULVO_LAMP_TURN_MODE, UlvoValueList::OnOff);
        FillUlvoValueCombo(page, IDC_ULVO_LAMP_USE, UlvoValueList::LampUse);
        FillUlvoValueCombo(page, IDC_ULVO_OPT_FILTER, UlvoValueList::OptFilterUse);
        FillUlvoValueCombo(page, IDC_ULVO_BRIGHTNESS, UlvoValueList::Brightness);
        FillUlvoValueCombo(page, IDC_ULVO_ABS_UNITS, UlvoValueList::AbsUnits);
        FillUlvoValueCombo(page, IDC_ULVO_ABS_PRECISION, UlvoValueList::AbsPrecision);
        FillUlvoValueCombo(page, IDC_ULVO_FAN_MODE, UlvoValueList::FanMode);
        m_PreheatTime.SetRange(0, 3600, L"Preheat Time [s]");
        m_FanVoltage.SetRange(5.0, 24.0, L"Fan Voltage [V]");
        m_FanSpeed.SetRange(2000, 10000, L"Fan Speed [RPM]");
        const long unit = UlvoTemperatureUnit(context.record);
        CString label = LoadUlvoString(IDS_ULVO_PRN_ILLUM_TEMPER);
        label.AppendFormat(L" [%s]", KvoTemperatureUnitText(unit).GetString());
        m_Temperature.SetRange(KvoConvertTemperature(kMinTemperature, CTemperature::tu_C, unit),
                               KvoConvertTemperature(kMaxTemperature, CTemperature::tu_C, unit), label);
        ::SetDlgItemTextW(page, IDC_ULVO_ILLUM_TEMPER_LABEL, label.GetString());
        // Older firmware has no such option: the method must not ask for it.
        if (context.ro->GetFWNumber() < kUlvoExtendedFirmware) context.common->m_bWlChgAutozero = false;
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return;
        CUlvoCommonDetectorMethod& c = *context.common;
        DDX_UlvoNumEdit(pDX, IDC_ULVO_PREHEAT_TIME, m_PreheatTime, c.m_nLampsPreheatTime);
        DDX_PageList(pDX, IDC_ULVO_LAMP_TURN_MODE, c.m_nLampsTurnMode);
        DDX_PageList(pDX, IDC_ULVO_LAMP_USE, c.m_nLampUse);
        DDX_PageList(pDX, IDC_ULVO_OPT_FILTER, c.m_nOptFilterUse);
        DDX_PageList(pDX, IDC_ULVO_BRIGHTNESS, c.m_nBrightness);
        DDX_PageList(pDX, IDC_ULVO_ABS_UNITS, c.m_nAbsUnits);
        DDX_PageList(pDX, IDC_ULVO_ABS_PRECISION, c.m_nAbsPrecision);
        DDX_PageList(pDX, IDC_ULVO_FAN_MODE, c.m_nFanMode);
        UpdateEnabling();
        DDX_PageNumEdit(pDX, IDC_ULVO_FAN_VOLTAGE, m_FanVoltage, c.m_dFanVoltage, 3);
        DDX_UlvoNumEdit(pDX, IDC_ULVO_FAN_SPEED, m_FanSpeed, c.m_nFanSpeed);
        // Shown in the user's unit; only a changed value goes back, so that
        // the round trip through a rounded text never alters the method.
        const long unit = UlvoTemperatureUnit(context.record);
        const double loaded = KvoConvertTemperature(c.m_dIlluminatorTemper, CTemperature::tu_C, unit);
        double shown = loaded;
        DDX_PageNumEdit(pDX, IDC_ULVO_ILLUM_TEMPER, m_Temperature, shown, unit == CTemperature::tu_F ? 2 : 1);
        if (pDX->m_bSaveAndValidate && shown != RoundedAsShown(loaded, unit))
            c.m_dIlluminatorTemper = KvoConvertTemperature(shown, unit, CTemperature::tu_C);
        for (int bit = 0; bit < static_cast<int>(std::size(kBeepIds)); ++bit)
            DDX_UlvoBit(pDX, kBeepIds[bit], c.m_nBeepMask, bit);
        KvoDDXCheck(pDX, IDC_ULVO_WL_CHG_AUTOZERO, c.m_bWlChgAutozero);
    }

    // Also on every change of the fan mode.
    void UpdateEnabling() {
        UlvoPageContext context;
        if (!this->GetSafeHwnd() || !GetUlvoPageContext(*this, kSource, context)) return;
        HWND page = this->m_hWnd;
        HWND modes = ::GetDlgItem(page, IDC_ULVO_FAN_MODE);
        const int mode = modes ? static_cast<int>(::SendMessageW(modes, CB_GETCURSEL, 0, 0)) : -1;
        const UlvoFanEdits open = GetUlvoFanEdits(mode, this->m_bReadOnly);
        KvoSetDlgItemState(page, IDC_ULVO_FAN_VOLTAGE, open.voltage, 0);
        KvoSetDlgItemState(page, IDC_ULVO_FAN_SPEED, open.speed, 0);
        KvoSetDlgItemState(page, IDC_ULVO_ILLUM_TEMPER, open.temperature, 0);
        KvoSetDlgItemState(page, IDC_ULVO_WL_CHG_AUTOZERO,
                           IsUlvoWlChgAutozeroOpen(context.ro->GetFWNumber(), this->m_bReadOnly), 0);
    }

    CMyNumEdit m_PreheatTime;
    CMyNumEdit m_FanVoltage;
    CMyNumEdit m_FanSpeed;
    CMyNumEdit m_Temperature;

    DECLARE_MESSAGE_MAP()

private:
    // The value as the edit shows it (2 decimals in Fahrenheit, else 1).
    static double RoundedAsShown(double value, long unit) {
        CString text;
        text.Format(unit == CTemperature::tu_F ? L"%.2lf" : L"%.1lf", value);
        return std::wcstod(text.GetString(), nullptr);
    }
};

BEGIN_TEMPLATE_MESSAGE_MAP(CUlvo_DetectorPage2, Property, Base)
    ON_CBN_SELCHANGE(IDC_ULVO_FAN_MODE, &ThisClass::UpdateEnabling)
END_MESSAGE_MAP()
