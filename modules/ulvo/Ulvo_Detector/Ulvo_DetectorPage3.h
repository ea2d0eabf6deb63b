// The Ulvo detector's third method page, "I/O Settings": the digital
// output's mode with the thresholds it compares with, the two digital
// inputs' modes and the analog output's range, ratio and offset. The extra
// output modes and the "---" ratio exist from firmware 110 on.
//
// A template over its owner control (see Ulvo_DetectorPage1.h); window thread.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "SDKFunctions.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "Ulvo_DetectorPageTools.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "ulvo_pages_ids.h"

template <class Property>
class CUlvo_DetectorPage3 : public CGenericPage<Property, CUlvo_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CUlvo_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorPage3";
    // Older firmware: the first eight output modes and six ratios.
    static constexpr int kOlderOutputModes = 8;
    static constexpr int kOlderRatios = 6;

    CUlvo_DetectorPage3(Property* pProperty, CUlvo_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_ULVO_DETECTOR_PAGE3, IDS_ULVO_PAGE_IO, pProperty, pPoolMethod, true) {}
    ~CUlvo_DetectorPage3() override = default;

    BOOL OnInitDialog() override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return FALSE;
        const bool extended = context.ro->GetFWNumber() >= kUlvoExtendedFirmware;
        HWND page = this->m_hWnd;
        FillUlvoValueCombo(page, IDC_ULVO_DOUT_MODE, UlvoValueList::DOutCfg, extended ? -1 : kOlderOutputModes);
        FillUlvoValueCombo(page, IDC_ULVO_DIN1_MODE, UlvoValueList::DInCfg);
        FillUlvoValueCombo(page, IDC_ULVO_DIN2_MODE, UlvoValueList::DInCfg);
        FillUlvoValueCombo(page, IDC_ULVO_A_RANGE, UlvoValueList::ARange);
        FillUlvoValueCombo(page, IDC_ULVO_A_RATIO, UlvoValueList::ARatio, extended ? -1 : kOlderRatios);
        m_ThresholdA.SetRange(-100, 4000, L"Threshold A [mAU]");
        m_ThresholdB.SetRange(-100, 4000, L"Threshold B [mAU]");
        m_AOffset.SetRange(0, 1000, L"AO Offset [mV]");
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return;
        CUlvoCommonDetectorMethod& c = *context.common;
        DDX_PageList(pDX, IDC_ULVO_DOUT_MODE, c.m_nDOutCfg);
        UpdateThresholds();
        DDX_UlvoNumEdit(pDX, IDC_ULVO_THRESHOLD_A, m_ThresholdA, c.m_nThresholdA);
        DDX_UlvoNumEdit(pDX, IDC_ULVO_THRESHOLD_B, m_ThresholdB, c.m_nThresholdB);
        DDX_PageList(pDX, IDC_ULVO_DIN1_MODE, c.m_nDIn1Cfg);
        DDX_PageList(pDX, IDC_ULVO_DIN2_MODE, c.m_nDIn2Cfg);
        DDX_PageList(pDX, IDC_ULVO_A_RANGE, c.m_nARange);
        DDX_PageList(pDX, IDC_ULVO_A_RATIO, c.m_nARatio);
        DDX_UlvoNumEdit(pDX, IDC_ULVO_A_OFFSET, m_AOffset, c.m_nAOffset);
    }

    // Also on every change of the output mode.
    void UpdateThresholds() {
        if (!this->GetSafeHwnd()) return;
        HWND page = this->m_hWnd;
        HWND modes = ::GetDlgItem(page, IDC_ULVO_DOUT_MODE);
        const int mode = modes ? static_cast<int>(::SendMessageW(modes, CB_GETCURSEL, 0, 0)) : -1;
        KvoSetDlgItemState(page, IDC_ULVO_THRESHOLD_A, IsUlvoThresholdOpen(0, mode, this->m_bReadOnly), 0);
        KvoSetDlgItemState(page, IDC_ULVO_THRESHOLD_B, IsUlvoThresholdOpen(1, mode, this->m_bReadOnly), 0);
    }

    CMyNumEdit m_ThresholdA;
    CMyNumEdit m_ThresholdB;
    CMyNumEdit m_AOffset;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CUlvo_DetectorPage3, Property, Base)
    ON_CBN_SELCHANGE(IDC_ULVO_DOUT_MODE, &ThisClass::UpdateThresholds)
END_MESSAGE_MAP()
