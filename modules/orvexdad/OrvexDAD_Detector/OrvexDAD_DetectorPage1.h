// The OrvexDAD channel detectors' method page: the sampling rate with the
// narrowest peak it resolves, the time constant, the half width (the
// instrument has one; shown, never editable), the lamp state the run starts
// with, the autozero at the start, and the wavelengths of channels A to D
// (only those of the channels the user configured can be edited). All of it
// is the device's one common part, which the spectral page shares.
//
// A template over its owner control, so that the module builds it for its
// property control and tests for a stand-in owner. The owner offers
// m_HelperDlg (the page's parent), GetSubDeviceRWConfig (the channel's
// record) and GetRWConfig (the device's user configuration). Also holds what
// the spectral page shares with it. Window thread.
#pragma once

#include <climits>
#include <cwchar>

#include "GenericPage.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_Channel.h"
#include "OrvexDAD_Detector.h"
#include "PageCommon.h"
#include "PageExchange.h"
#include "SDKFunctions.h"
#include "kvobase.h"
#include "orvexdad_pages_ids.h"
#include "stools.h"

// ---- what both pages share -----------------------------------------------------
// The rate list: each table rate in the runtime's number format and "Hz".
inline void FillOrvexDADRateCombo(HWND page, int id) {
    FillCombo(page, id, s_dOrvexDAD_DetectorRates, [](CString& text, double rate) {
        text.Format(L"%s %s", KvoFormatValue(rate, -5, 0, TRUE, 0).GetString(), L"Hz");
    });
}

// The time-constant list, in index order.
inline void FillOrvexDADTimeConstantCombo(HWND page, int id) {
    LPCTSTR texts[kOrvexDADTimeConstantCount + 1] = {};
    for (int i = 0; i < kOrvexDADTimeConstantCount; ++i) texts[i] = g_OrvexDADTimeConstants[i].text;
    FillCombo(page, id, texts, CopyComboText);
}

// The hint under the rate list follows the list's selection.
inline void ShowOrvexDADMinPeakWidth(HWND page, int listId, int hintId) {
    HWND list = ::GetDlgItem(page, listId);
    HWND hint = ::GetDlgItem(page, hintId);
    if (!list || !hint) return;
    CString text;
    COrvexDAD_Detector::FormatMinPeakWidth(text, static_cast<int>(::SendMessage(list, CB_GETCURSEL, 0, 0)));
    ::SetWindowTextW(hint, text);
}

// The rate against the list: the method's rate is snapped to its table
// entry, the list exchanges the entry's index, and in both directions the
// rate becomes the entry's rate, so that showing a page already stores the
// rate the instrument will run. A rate the table cannot place (not above 0)
// shows and stores the first entry rather than an unset index.
inline void DDX_OrvexDADRate(CDataExchange* pDX, int id, int hintId, COrvexDADCommonDetectorMethod& common) {
    double rate = common.m_dRate;
    long index = 0;
    FindOrvexDADRate(rate, index);
    DDX_PageList(pDX, id, index);
    if (index >= 0 && index < kOrvexDADRateCount) common.m_dRate = s_dOrvexDAD_DetectorRates[index];
    ShowOrvexDADMinPeakWidth(pDX->m_pDlgWnd->GetSafeHwnd(), id, hintId);
}

// A whole number in a plain edit: shown as "%d", read back as the leading
// integer of the text (0 for text that is no number; the method check
// refuses what the instrument cannot take).
inline void DDX_OrvexDADWholeNumber(CDataExchange* pDX, int id, long& value) {
    HWND edit = ::GetDlgItem(pDX->m_pDlgWnd->GetSafeHwnd(), id);
    if (!edit) return;
    if (!pDX->m_bSaveAndValidate) {
        CString text;
        text.Format(L"%d", static_cast<int>(value));
        ::SetWindowTextW(edit, text);
        return;
    }
    wchar_t text[32] = {};
    ::GetWindowTextW(edit, text, 32);
    const long long number = std::wcstoll(text, nullptr, 10);
    value = static_cast<long>(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
}

// ---- the channel page ------------------------------------------------------------
template <class Property>
class COrvexDAD_DetectorPage1 : public CGenericPage<Property, CBasePoolMethod> {
    using Base = CGenericPage<Property, CBasePoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"COrvexDAD_DetectorPage1";
    static constexpr int kWavelengthIds[COrvexDADCommonDetectorMethod::CHANNELS] = {
        IDC_ORVEXDAD_WAVELENGTH_A, IDC_ORVEXDAD_WAVELENGTH_B, IDC_ORVEXDAD_WAVELENGTH_C, IDC_ORVEXDAD_WAVELENGTH_D};

    COrvexDAD_DetectorPage1(Property* pProperty, CBasePoolMethod* pPoolMethod)
        : Base(IDD_ORVEXDAD_DETECTOR_PAGE1, IDH_ORVEXDAD_DETECTOR_PAGE1, pProperty, pPoolMethod, true) {}
    ~COrvexDAD_DetectorPage1() override = default;

    // The lists are filled before the method is shown in them.
    BOOL OnInitDialog() override {
        if (!this->GetSubDeviceRWConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"pSubDeviceRWConfig");
            return FALSE;
        }
        HWND page = this->m_hWnd;
        FillOrvexDADRateCombo(page, IDC_ORVEXDAD_SAMPLE_RATE);
        FillOrvexDADTimeConstantCombo(page, IDC_ORVEXDAD_TIME_CONSTANT);
        static const LPCTSTR halfWidths[] = {L"4", nullptr};
        FillCombo(page, IDC_ORVEXDAD_HALF_WIDTH, halfWidths, CopyComboText);
        FillCombo(page, IDC_ORVEXDAD_LAMP_STATE, g_nOrvexDADLampStateIds, LoadComboText);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        auto* c = GetPageCommon<COrvexDADCommonDetectorMethod>(true, this->GetSubDeviceRWConfig(), this->m_pPoolMethod,
                                                               kSource);
        if (!c) return;
        if (!this->m_pPoolMethod->GetSpecific()) {
            KvoAssertFailed(kSource, __LINE__, L"pSpecific");
            return;
        }
        DDX_OrvexDADRate(pDX, IDC_ORVEXDAD_SAMPLE_RATE, IDC_ORVEXDAD_PEAK_WIDTH, *c);
        DDX_PageList(pDX, IDC_ORVEXDAD_TIME_CONSTANT, c->m_nTimeConstant);
        long halfWidth = 0;  // the instrument's one half width; nothing to store
        DDX_PageList(pDX, IDC_ORVEXDAD_HALF_WIDTH, halfWidth);
        DDX_PageList(pDX, IDC_ORVEXDAD_LAMP_STATE, c->m_nLampState);
        bool autozero = c->m_nAutozero != 0;
        KvoDDXCheck(pDX, IDC_ORVEXDAD_START_AUTOZERO, autozero);
        c->m_nAutozero = autozero ? 1 : 0;
        for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i)
            DDX_OrvexDADWholeNumber(pDX, kWavelengthIds[i], c->m_nWavelength[i]);
    }

    // Only the configured channels measure: the other wavelengths cannot be
    // edited, and the half width never can.
    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        if (!this->GetSafeHwnd()) return;
        ::EnableWindow(::GetDlgItem(this->m_hWnd, IDC_ORVEXDAD_HALF_WIDTH), FALSE);
        const auto* rw =
            this->m_pProperty ? dynamic_cast<const COrvexDADRWConfig*>(this->m_pProperty->GetRWConfig()) : nullptr;
        const long channels = rw ? rw->m_nChannels : 0;
        for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i)
            ::EnableWindow(::GetDlgItem(this->m_hWnd, kWavelengthIds[i]), i < channels ? TRUE : FALSE);
    }

    void OnRateChanged() { ShowOrvexDADMinPeakWidth(this->m_hWnd, IDC_ORVEXDAD_SAMPLE_RATE, IDC_ORVEXDAD_PEAK_WIDTH); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(COrvexDAD_DetectorPage1, Property, Base)
    ON_CBN_SELCHANGE(IDC_ORVEXDAD_SAMPLE_RATE, &ThisClass::OnRateChanged)
END_MESSAGE_MAP()

// Creates the channel page for the property control `pProperty`.
template <class Property>
CGenericPage<Property, CBasePoolMethod>* CreateOrvexDAD_DetectorPage1(Property* pProperty,
                                                                      CBasePoolMethod* pPoolMethod) {
    return new COrvexDAD_DetectorPage1<Property>(pProperty, pPoolMethod);
}
