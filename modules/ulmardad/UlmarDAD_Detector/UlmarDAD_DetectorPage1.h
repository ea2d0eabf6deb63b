// The UlmarDAD channel's method page: the instrument-wide settings (sampling
// rate with the narrowest peak it resolves, time constant, half width, lamp
// state at the start, autozero at the start), the D channel's function and
// its A/B threshold, and this channel's wavelength.
//
// A template over its owner control, so that the module builds it for its
// property control and tests for a stand-in owner. The owner offers
// m_HelperDlg (the page's parent), GetSubDeviceRWConfig (the channel's
// record) and GetROConfig (the instrument's read-only configuration, which
// answers the method limits: which time constants and whether the D-channel
// functions exist). Window thread.
#pragma once

#include <climits>
#include <cmath>
#include <cwchar>

#include "GenericPage.h"
#include "PageCommon.h"
#include "PageExchange.h"
#include "SDKFunctions.h"
#include "UlmarDAD_DetectorMethodLimits.h"
#include "UlmarDAD_DetectorMethodValues.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "kvobase.h"
#include "stools.h"
#include "ulmardad_method_ids.h"

// A number in a plain edit, shown with `format` ("%d" for a whole number,
// which is then read back as one). Text that is no number is stored as 0, for
// the method check to refuse rather than keep a value the user did not see.
inline void DDX_UlmarDADNumberText(CDataExchange* pDX, int id, double& value, bool whole) {
    HWND edit = ::GetDlgItem(pDX->m_pDlgWnd->GetSafeHwnd(), id);
    if (!edit) return;
    if (!pDX->m_bSaveAndValidate) {
        CString text;
        if (whole)
            text.Format(L"%d", static_cast<int>(std::lround(std::fmax(INT_MIN, std::fmin(INT_MAX, value)))));
        else
            text.Format(L"%0.2lf", value);
        ::SetWindowTextW(edit, text);
        return;
    }
    wchar_t text[64] = {};
    ::GetWindowTextW(edit, text, 64);
    if (whole) {
        const long long number = std::wcstoll(text, nullptr, 10);
        value = static_cast<double>(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
    } else {
        const double number = std::wcstod(text, nullptr);
        value = std::isfinite(number) ? number : 0.0;
    }
}

template <class Property>
class CUlmarDAD_DetectorPage1 : public CGenericPage<Property, CBasePoolMethod> {
    using Base = CGenericPage<Property, CBasePoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\CUlmarDAD_DetectorPage1";
    // What a read-only page disables; the D function and the threshold also
    // stay disabled on an instrument without the D-channel functions.
    static constexpr int kSettingIds[] = {IDC_ULMARDAD_SAMPLE_RATE, IDC_ULMARDAD_TIME_CONSTANT,
                                          IDC_ULMARDAD_HALF_WIDTH, IDC_ULMARDAD_WAVELENGTH};
    static constexpr int kMathIds[] = {IDC_ULMARDAD_D_FUNCTION, IDC_ULMARDAD_THRESHOLD};

    CUlmarDAD_DetectorPage1(Property* pProperty, CBasePoolMethod* pPoolMethod)
        : Base(IDD_ULMARDAD_DETECTOR_PAGE1, IDH_ULMARDAD_DETECTOR_PAGE1, pProperty, pPoolMethod, true) {}
    ~CUlmarDAD_DetectorPage1() override = default;

    // The lists are filled before the method is shown in them. A page without
    // the channel's record stays empty.
    BOOL OnInitDialog() override {
        if (!this->GetSubDeviceRWConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"pSubDeviceRWConfig");
            return FALSE;
        }
        HWND page = this->m_hWnd;
        FillCombo(page, IDC_ULMARDAD_SAMPLE_RATE, g_dUlmarDADRates, [](CString& text, double rate) {
            text.Format(L"%s %s", KvoFormatDouble(rate, -5, 0, TRUE, 0).GetString(), L"Hz");
        });
        LPCTSTR timeConstants[kUlmarDADTimeConstantCount + 1] = {};
        const int offered = UlmarDADTimeConstantsOffered(Limits().allTimeConstants);
        for (int i = 0; i < offered; ++i) timeConstants[i] = g_szUlmarDADTimeConstants[i];
        FillCombo(page, IDC_ULMARDAD_TIME_CONSTANT, timeConstants, CopyComboText);
        static const LPCTSTR halfWidths[kUlmarDADMaxHalfWidth + 2] = {
            L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8",
            L"9", L"10", L"11", L"12", L"13", L"14", L"15", nullptr};
        FillCombo(page, IDC_ULMARDAD_HALF_WIDTH, halfWidths, CopyComboText);
        FillCombo(page, IDC_ULMARDAD_LAMP_STATE, g_nUlmarDADLampStateIds, LoadComboText);
        FillCombo(page, IDC_ULMARDAD_D_FUNCTION, g_szUlmarDADDFunctions, CopyComboText);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        auto* c = GetPageCommon<CUlmarDADCommonDetectorMethod>(true, this->GetSubDeviceRWConfig(),
                                                               this->m_pPoolMethod, kSource);
        if (!c) return;
        auto* s = dynamic_cast<CUlmarDAD_DetectorSpecificMethod*>(this->m_pPoolMethod->GetSpecific());
        if (!s) {
            KvoAssertFailed(kSource, __LINE__, L"pSpecific");
            return;
        }
        ExchangeRate(pDX, *c);
        DDX_PageList(pDX, IDC_ULMARDAD_TIME_CONSTANT, c->m_nTimeConstant);
        DDX_PageList(pDX, IDC_ULMARDAD_HALF_WIDTH, c->m_nHalfWidth);
        DDX_PageList(pDX, IDC_ULMARDAD_LAMP_STATE, c->m_nLampState);
        bool autozero = c->m_nAutozero != 0;
        KvoDDXCheck(pDX, IDC_ULMARDAD_START_AUTOZERO, autozero);
        c->m_nAutozero = autozero ? 1 : 0;
        DDX_PageList(pDX, IDC_ULMARDAD_D_FUNCTION, c->m_nDFunction);
        DDX_UlmarDADNumberText(pDX, IDC_ULMARDAD_THRESHOLD, c->m_dDThreshold, false);
        DDX_UlmarDADNumberText(pDX, IDC_ULMARDAD_WAVELENGTH, s->m_dWavelength, true);
    }

    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        if (!this->GetSafeHwnd()) return;
        const bool editable = !this->m_bReadOnly;
        for (int id : kSettingIds) ::EnableWindow(::GetDlgItem(this->m_hWnd, id), editable);
        const bool math = editable && Limits().dChannelFunctions;
        for (int id : kMathIds) ::EnableWindow(::GetDlgItem(this->m_hWnd, id), math);
    }

    void OnRateChanged() { ShowPeakWidth(); }

    DECLARE_MESSAGE_MAP()

private:
    // The instrument's limits; a control without a read-only configuration
    // that answers them offers what every instrument has.
    UlmarDADMethodLimits Limits() const {
        UlmarDADMethodLimits limits;
        if (this->m_pProperty) GetUlmarDADMethodLimits(this->m_pProperty->GetROConfig(), limits);
        return limits;
    }

    // The list shows the table rate nearest the method's and stores back the
    // rate of the selected entry, so showing the page already stores the rate
    // the instrument will run. A rate the table cannot place (not above 0)
    // shows and stores the first entry.
    void ExchangeRate(CDataExchange* pDX, CUlmarDADCommonDetectorMethod& c) {
        double rate = c.m_dRate;
        unsigned matched = 0;
        if (rate > 0.0) UlmarDADMatchRate(rate, matched);
        long index = static_cast<long>(matched);
        DDX_PageList(pDX, IDC_ULMARDAD_SAMPLE_RATE, index);
        if (index >= 0 && index < kUlmarDADRateCount) c.m_dRate = g_dUlmarDADRates[index];
        ShowPeakWidth();
    }

    void ShowPeakWidth() {
        HWND list = ::GetDlgItem(this->m_hWnd, IDC_ULMARDAD_SAMPLE_RATE);
        HWND hint = ::GetDlgItem(this->m_hWnd, IDC_ULMARDAD_PEAK_WIDTH);
        if (!list || !hint) return;
        const int index = static_cast<int>(::SendMessage(list, CB_GETCURSEL, 0, 0));
        ::SetWindowTextW(hint, FormatUlmarDADMinPeakWidth(index));
    }
};

BEGIN_TEMPLATE_MESSAGE_MAP(CUlmarDAD_DetectorPage1, Property, Base)
    ON_CBN_SELCHANGE(IDC_ULMARDAD_SAMPLE_RATE, &ThisClass::OnRateChanged)
END_MESSAGE_MAP()

// Creates the channel's method page for the property control `pProperty`.
template <class Property>
CGenericPage<Property, CBasePoolMethod>* CreateUlmarDAD_DetectorPage1(Property* pProperty,
                                                                      CBasePoolMethod* pPoolMethod) {
    return new CUlmarDAD_DetectorPage1<Property>(pProperty, pPoolMethod);
}
