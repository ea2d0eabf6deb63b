// The Detector's fourth method page, "Other Settings": the instrument's
// display (channel, brightness, unit, precision), its cooling (fan mode with
// the fan voltage, fan speed or illuminator temperature it holds) and its
// sounds. The illuminator temperature is shown and typed in the temperature
// unit of the Detector channel's user units.
//
// A template over its owner control (see Tavra_DetectorPage1.h); the owner
// offers GetSubDeviceRWConfig (the Detector's user record) and GetROConfig.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "SDKFunctions.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraPageTools.h"
#include "TavraTexts.h"
#include "Tavra_DetectorPoolMethod.h"
#include "Tavra_DetectorRWConfig.h"
#include "Units.h"
#include "pages_ids.h"
#include "stools.h"

class COMTavra_DetectorProperty;

template <class Property = COMTavra_DetectorProperty>
class CTavra_DetectorPage4 : public CGenericPage<Property, CTavra_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CTavra_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorPage4";
    // The instrument stores the illuminator temperature in tenths of a
    // degree Celsius (unit code 2) and holds it between 20 and 60.
    static constexpr long kCelsius = CTemperature::tu_C;
    static constexpr double kMinTemperature = 20.0;
    static constexpr double kMaxTemperature = 60.0;
    enum { FAN_OFF = 0, FAN_VOLTAGE = 1, FAN_SPEED = 2, FAN_TEMPERATURE = 3 };

    CTavra_DetectorPage4(Property* pProperty, CTavra_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_TAVRA_DETECTOR_PAGE4, IDS_TAVRA_PAGE_OTHER, pProperty, pPoolMethod, true) {}
    ~CTavra_DetectorPage4() override = default;

    BOOL OnInitDialog() override {
        const CTavra_DetectorRWConfig* record = GetDetectorRecord();
        if (!record) {
            KvoAssertFailed(kSource, 70, L"pSDRW");
            return FALSE;
        }
        const long unit = TemperatureUnit(*record);
        static const LPCTSTR channels[] = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H",
                                           L"M1", L"M2", L"Spectrum ABS", L"Spectrum INT", nullptr};
        static const LPCTSTR brightness[] = {L"1 (12.5%)", L"2 (25%)", L"3 (37.5%)", L"4 (50%)", L"5 (62.5%)",
                                             L"6 (75%)",   L"7 (87.5%)", L"8 (100%)", nullptr};
        static const UINT units[] = {3833, 3834, 3835, 0};
        static const LPCTSTR precisions[] = {L"1.235", L"1.2346", L"1.23457", nullptr};
        static const UINT fanModes[] = {3836, 3837, 3838, 3839, 0};
        HWND page = this->m_hWnd;
        FillCombo(page, IDC_TAVRA_DISPLAY_CHANNEL, channels, CopyComboText);
        FillCombo(page, IDC_TAVRA_BRIGHTNESS, brightness, CopyComboText);
        FillCombo(page, IDC_TAVRA_DISPLAY_UNIT, units, LoadComboText);
        FillCombo(page, IDC_TAVRA_DISPLAY_PRECISION, precisions, CopyComboText);
        FillCombo(page, IDC_TAVRA_FAN_MODE, fanModes, LoadComboText);
        CString label = LoadModuleString(IDS_TAVRA_ILLUM_TEMPERATURE);
        label.AppendFormat(L" [%s]", KvoTemperatureUnitText(unit).GetString());
        m_FanVoltage.SetRange(6.0, 24.0, L"Fan Voltage [V]");
        m_FanSpeed.SetRange(2000, 10000, L"Fan Speed [RPM]");
        m_Temperature.SetRange(KvoConvertTemperature(kMinTemperature, kCelsius, unit),
                               KvoConvertTemperature(kMaxTemperature, kCelsius, unit), label);
        ::SetDlgItemTextW(page, IDC_TAVRA_TEMPERATURE_LABEL, label);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        if (!this->GetSubDeviceRWConfig()) {
            KvoAssertFailed(kSource, 117, L"pSubDeviceRWConfig");
            return;
        }
        if (!this->m_pPoolMethod) {
            KvoAssertFailed(kSource, 120, L"pMethod");
            return;
        }
        auto* c = dynamic_cast<CTavraCommonDetectorMethod*>(this->m_pPoolMethod->GetCommon());
        if (!c) {
            KvoAssertFailed(kSource, 122, L"pC");
            return;
        }
        const CTavra_DetectorRWConfig* record = GetDetectorRecord();
        if (!record) {
            KvoAssertFailed(kSource, 126, L"pSDRW");
            return;
        }
        const long unit = TemperatureUnit(*record);
        TAVRA_CONFIG_PARS& config = c->m_ConfigPars;
        DDX_PageList(pDX, IDC_TAVRA_DISPLAY_CHANNEL, config.nDisplayChannel);
        // The list shows levels 1..8; a stored 0 shows (and is saved as) the first.
        DDX_PageList(pDX, IDC_TAVRA_BRIGHTNESS, config.nDisplayBrightness, 1);
        DDX_PageList(pDX, IDC_TAVRA_DISPLAY_UNIT, config.nDisplayUnit);
        DDX_PageList(pDX, IDC_TAVRA_DISPLAY_PRECISION, config.nDisplayPrecision);
        DDX_PageList(pDX, IDC_TAVRA_FAN_MODE, config.nFanMode);
        UpdateFanControls();

        double volts = config.wFanVoltage / 1000.0;
        DDX_PageNumEdit(pDX, IDC_TAVRA_FAN_VOLTAGE, m_FanVoltage, volts, 3);
        ShowTavraNumber(pDX, IDC_TAVRA_FAN_VOLTAGE, volts, 3);
        if (pDX->m_bSaveAndValidate) config.wFanVoltage = static_cast<WORD>(volts * 1000.0 + 0.5);

        int speed = config.wFanSpeed;
        DDX_PageNumEdit(pDX, IDC_TAVRA_FAN_SPEED, m_FanSpeed, speed);
        config.wFanSpeed = static_cast<WORD>(speed);

        const int decimals = unit == CTemperature::tu_F ? 2 : 1;
        double shown = KvoConvertTemperature(config.wIlluminatorTemp / 10.0, kCelsius, unit);
        DDX_PageNumEdit(pDX, IDC_TAVRA_TEMPERATURE, m_Temperature, shown, decimals);
        ShowTavraNumber(pDX, IDC_TAVRA_TEMPERATURE, shown, decimals);
        if (pDX->m_bSaveAndValidate) {
            double celsius = KvoConvertTemperature(shown, unit, kCelsius);
            if (celsius < 0.0) celsius = 0.0;
            config.wIlluminatorTemp = static_cast<WORD>(celsius * 10.0 + 0.5);
        }

        KvoDDXCheck(pDX, IDC_TAVRA_SOUND_KEYBOARD, &config.nSoundFlags, 0x01);
        KvoDDXCheck(pDX, IDC_TAVRA_SOUND_ERRORS, &config.nSoundFlags, 0x02);
        KvoDDXCheck(pDX, IDC_TAVRA_SOUND_WARNINGS, &config.nSoundFlags, 0x04);
        KvoDDXCheck(pDX, IDC_TAVRA_SOUND_OPERATIONS, &config.nSoundFlags, 0x08);
    }

    // The one field the fan mode holds is open (voltage, speed or
    // temperature), none on a read-only page or with the fan off.
    void UpdateFanControls() {
        Property* owner = this->GetProperty();
        if (!owner || !owner->GetROConfig()) {
            KvoAssertFailed(kSource, 226, L"GetROConfig()");
            return;
        }
        HWND modes = ::GetDlgItem(this->m_hWnd, IDC_TAVRA_FAN_MODE);
        const int mode = modes ? static_cast<int>(::SendMessage(modes, CB_GETCURSEL, 0, 0)) : -1;
        const bool editable = !this->m_bReadOnly;
        KvoSetDlgItemState(this->m_hWnd, IDC_TAVRA_FAN_VOLTAGE, editable && mode == FAN_VOLTAGE, 0);
        KvoSetDlgItemState(this->m_hWnd, IDC_TAVRA_FAN_SPEED, editable && mode == FAN_SPEED, 0);
        KvoSetDlgItemState(this->m_hWnd, IDC_TAVRA_TEMPERATURE, editable && mode == FAN_TEMPERATURE, 0);
    }

    const CTavra_DetectorRWConfig* GetDetectorRecord() {
        return dynamic_cast<const CTavra_DetectorRWConfig*>(this->GetSubDeviceRWConfig());
    }
    // The temperature unit the user chose for the channel (the first unit
    // of its user units; 0, none chosen, is the base unit Celsius).
    static long TemperatureUnit(const CTavra_DetectorRWConfig& record) {
        const long unit = record.m_Units.m_nUnits[CUserUnits::TEMPERATURE];
        return unit == 0 ? kCelsius : unit;
    }

    CMyNumEdit m_FanVoltage;
    CMyNumEdit m_FanSpeed;
    CMyNumEdit m_Temperature;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CTavra_DetectorPage4, Property, Base)
    ON_CBN_SELCHANGE(IDC_TAVRA_FAN_MODE, &ThisClass::UpdateFanControls)
END_MESSAGE_MAP()
