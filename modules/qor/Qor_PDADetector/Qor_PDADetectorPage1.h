// The Qor PDA's method page: the sample rate (the one rate the Detector's
// first page edits too: both pages edit the device's one common part) with
// the narrowest peak it resolves, and the spectrum's scan range within the
// instrument's wavelengths. A start above the end is the method check's to
// refuse, not the page's.
//
// A template over its owner control (see Qor_DetectorPage1.h); the owner
// offers m_HelperDlg and GetROConfig. Window thread.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "QorCommonDetectorMethod.h"
#include "QorPageTools.h"
#include "QorROConfig.h"
#include "qor_pages_ids.h"

template <class Property>
class CQor_PDADetectorPage1 : public CGenericPage<Property, CBasePoolMethod> {
    using Base = CGenericPage<Property, CBasePoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"CQor_PDADetectorPage1";

    CQor_PDADetectorPage1(Property* pProperty, CBasePoolMethod* pPoolMethod)
        : Base(IDD_QOR_PDADETECTOR_PAGE1, IDH_QOR_PDADETECTOR_PAGE1, pProperty, pPoolMethod, true) {}
    ~CQor_PDADetectorPage1() override = default;

    BOOL OnInitDialog() override {
        const auto* ro =
            this->m_pProperty ? dynamic_cast<const CQorROConfig*>(this->m_pProperty->GetROConfig()) : nullptr;
        if (!ro) {
            KvoAssertFailed(kSource, __LINE__, L"pRO");
            return FALSE;
        }
        FillQorRateCombo(this->m_hWnd, IDC_QOR_SAMPLE_RATE);
        const int low = static_cast<int>(ro->m_nWLMin), high = static_cast<int>(ro->m_nWLMax);
        m_WLStart.SetRange(low, high, L"Start Wavelength [nm]");
        m_WLEnd.SetRange(low, high, L"End Wavelength [nm]");
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CQorCommonDetectorMethod* c = GetQorPageCommon(false, nullptr, this->m_pPoolMethod, kSource);
        if (!c) return;
        DDX_QorRate(pDX, IDC_QOR_SAMPLE_RATE, IDC_QOR_PEAK_WIDTH, *c);
        DDX_PageNumEdit(pDX, IDC_QOR_WL_START, m_WLStart, c->m_nWLStart);
        DDX_PageNumEdit(pDX, IDC_QOR_WL_END, m_WLEnd, c->m_nWLEnd);
    }

    void OnRateChanged() { ShowQorMinPeakWidth(this->m_hWnd, IDC_QOR_SAMPLE_RATE, IDC_QOR_PEAK_WIDTH); }

    CMyNumEdit m_WLStart;
    CMyNumEdit m_WLEnd;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CQor_PDADetectorPage1, Property, Base)
    ON_CBN_SELCHANGE(IDC_QOR_SAMPLE_RATE, &ThisClass::OnRateChanged)
END_MESSAGE_MAP()
