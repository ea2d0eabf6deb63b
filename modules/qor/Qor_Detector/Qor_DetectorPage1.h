// The Qor Detector's first method page, "Basic Settings": the sample rate
// with the narrowest peak it resolves, the time constant, the bandwidth
// within the model's limits, the lamp request and turn mode, the autozero
// at the start, the computed D channel with its threshold, and the four
// channel wavelengths within the instrument's range (on fixed-wavelength
// models only those of the channels the instrument has can be edited).
// Shown for every model.
//
// A template over its owner control, so that the module builds it for its
// Detector property control and tests for a stand-in owner. The owner
// offers m_HelperDlg (the page's parent), GetSubDeviceRWConfig (the
// channel's record), and GetROConfig and GetRWConfig (the device's
// configurations). The page reaches the method only through the pool
// method's common part, so it takes any pool method. Window thread.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "QorCommonDetectorMethod.h"
#include "QorMethodValues.h"
#include "QorPageTools.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "SDKFunctions.h"
#include "qor_pages_ids.h"
#include "stools.h"

template <class Property>
class CQor_DetectorPage1 : public CGenericPage<Property, CBasePoolMethod> {
    using Base = CGenericPage<Property, CBasePoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"CQor_DetectorPage1";
    static constexpr int kWavelengthIds[CQorCommonDetectorMethod::CHANNELS] = {
        IDC_QOR_WAVELENGTH_A, IDC_QOR_WAVELENGTH_B, IDC_QOR_WAVELENGTH_C, IDC_QOR_WAVELENGTH_D};

    CQor_DetectorPage1(Property* pProperty, CBasePoolMethod* pPoolMethod)
        : Base(IDD_QOR_DETECTOR_PAGE1, IDH_QOR_DETECTOR_PAGE1, pProperty, pPoolMethod, true) {}
    ~CQor_DetectorPage1() override = default;

    // The lists and ranges are set before the method is shown in them.
    BOOL OnInitDialog() override {
        if (!this->GetSubDeviceRWConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"pSubDeviceRWConfig");
            return FALSE;
        }
        const CQorROConfig* ro = GetQorROConfig();
        if (!ro) {
            KvoAssertFailed(kSource, __LINE__, L"pRO");
            return FALSE;
        }
        HWND page = this->m_hWnd;
        FillQorRateCombo(page, IDC_QOR_SAMPLE_RATE);
        FillCombo(page, IDC_QOR_TIME_CONSTANT, g_szQorTimeConstTexts, CopyComboText);
        int low = 0, high = 0;
        ro->GetBandwidthRange(low, high);
        m_BandWidth.SetRange(low, high, L"Bandwidth [nm]");
        FillCombo(page, IDC_QOR_LAMP_STATE, g_nQorLampStateIds, LoadComboText);
        FillCombo(page, IDC_QOR_LAMP_MODE, g_nQorLampModeIds, LoadComboText);
        FillCombo(page, IDC_QOR_D_FUNCTION, g_szQorDFunctionTexts, CopyComboText);
        m_DThreshold.SetRange(kQorDThresholdMin, kQorDThresholdMax, L"A/B Threshold [mAU]");
        for (auto& edit : m_Wavelength)
            edit.SetRange(static_cast<int>(ro->m_nWLMin), static_cast<int>(ro->m_nWLMax), L"Wavelength [nm]");
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CQorCommonDetectorMethod* c =
            GetQorPageCommon(true, this->GetSubDeviceRWConfig(), this->m_pPoolMethod, kSource);
        if (!c) return;
        if (!GetQorROConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"pRO");
            return;
        }
        DDX_QorRate(pDX, IDC_QOR_SAMPLE_RATE, IDC_QOR_PEAK_WIDTH, *c);
        DDX_PageList(pDX, IDC_QOR_TIME_CONSTANT, c->m_nTimeConstIdx);
        DDX_PageNumEdit(pDX, IDC_QOR_BANDWIDTH, m_BandWidth, c->m_nBandWidth);
        DDX_PageList(pDX, IDC_QOR_LAMP_STATE, c->m_nLampState);
        KvoDDXCheck(pDX, IDC_QOR_START_AUTOZERO, c->m_bStartAutozero);
        LONG lampMode = c->m_bAutoLampMode ? 1 : 0;
        DDX_PageList(pDX, IDC_QOR_LAMP_MODE, lampMode);
        c->m_bAutoLampMode = lampMode != 0;
        DDX_PageList(pDX, IDC_QOR_D_FUNCTION, c->m_nDFunc);
        DDX_PageNumEdit(pDX, IDC_QOR_D_THRESHOLD, m_DThreshold, c->m_dDThreshold, 2);
        for (int i = 0; i < CQorCommonDetectorMethod::CHANNELS; ++i)
            DDX_PageNumEdit(pDX, kWavelengthIds[i], m_Wavelength[i], c->m_nWavelength[i]);
    }

    // A fixed-wavelength instrument measures only at the channels it has:
    // the other channels' wavelengths cannot be edited.
    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        const CQorROConfig* ro = GetQorROConfig();
        const auto* rw = this->m_pProperty ? dynamic_cast<const CQorRWConfig*>(this->m_pProperty->GetRWConfig())
                                           : nullptr;
        if (!this->GetSafeHwnd() || !ro || !rw || !ro->IsFixModel()) return;
        for (int i = 0; i < CQorCommonDetectorMethod::CHANNELS; ++i)
            KvoSetDlgItemState(this->m_hWnd, kWavelengthIds[i], i < rw->m_nAvailChannels, 0);
    }

    void OnRateChanged() { ShowQorMinPeakWidth(this->m_hWnd, IDC_QOR_SAMPLE_RATE, IDC_QOR_PEAK_WIDTH); }

    CMyNumEdit m_BandWidth;
    CMyNumEdit m_DThreshold;
    CMyNumEdit m_Wavelength[CQorCommonDetectorMethod::CHANNELS];

    DECLARE_MESSAGE_MAP()

private:
    const CQorROConfig* GetQorROConfig() const {
        return this->m_pProperty ? dynamic_cast<const CQorROConfig*>(this->m_pProperty->GetROConfig()) : nullptr;
    }
};

BEGIN_TEMPLATE_MESSAGE_MAP(CQor_DetectorPage1, Property, Base)
    ON_CBN_SELCHANGE(IDC_QOR_SAMPLE_RATE, &ThisClass::OnRateChanged)
END_MESSAGE_MAP()
