// The OrvexDAD spectral detector's method page: the sampling rate (the one
// rate the channel page edits too: both edit the device's one common part)
// with the narrowest peak it resolves, the time constant, and the slice of
// the spectrum that is recorded (whole nm). A start above the end is the
// method check's to refuse, not the page's.
//
// A template over its owner control (see OrvexDAD_DetectorPage1.h). Window
// thread.
#pragma once

#include "OrvexDAD_DetectorPage1.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"

template <class Property>
class COrvexDAD_PDADetectorPage1 : public CGenericPage<Property, CBasePoolMethod> {
    using Base = CGenericPage<Property, CBasePoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"COrvexDAD_PDADetectorPage1";

    COrvexDAD_PDADetectorPage1(Property* pProperty, CBasePoolMethod* pPoolMethod)
        : Base(IDD_ORVEXDAD_PDADETECTOR_PAGE1, IDH_ORVEXDAD_PDADETECTOR_PAGE1, pProperty, pPoolMethod, true) {}
    ~COrvexDAD_PDADetectorPage1() override = default;

    BOOL OnInitDialog() override {
        FillOrvexDADRateCombo(this->m_hWnd, IDC_ORVEXDAD_SAMPLE_RATE);
        FillOrvexDADTimeConstantCombo(this->m_hWnd, IDC_ORVEXDAD_TIME_CONSTANT);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        auto* c = GetPageCommon<COrvexDADCommonDetectorMethod>(false, nullptr, this->m_pPoolMethod, kSource);
        if (!c) return;
        auto* s = dynamic_cast<COrvexDAD_PDADetectorSpecificMethod*>(this->m_pPoolMethod->GetSpecific());
        if (!s) {
            KvoAssertFailed(kSource, __LINE__, L"pSpecific");
            return;
        }
        DDX_OrvexDADRate(pDX, IDC_ORVEXDAD_SAMPLE_RATE, IDC_ORVEXDAD_PEAK_WIDTH, *c);
        DDX_PageList(pDX, IDC_ORVEXDAD_TIME_CONSTANT, c->m_nTimeConstant);
        DDX_OrvexDADWholeNumber(pDX, IDC_ORVEXDAD_SCAN_START, s->m_nWLStart);
        DDX_OrvexDADWholeNumber(pDX, IDC_ORVEXDAD_SCAN_END, s->m_nWLEnd);
    }

    void OnRateChanged() { ShowOrvexDADMinPeakWidth(this->m_hWnd, IDC_ORVEXDAD_SAMPLE_RATE, IDC_ORVEXDAD_PEAK_WIDTH); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(COrvexDAD_PDADetectorPage1, Property, Base)
    ON_CBN_SELCHANGE(IDC_ORVEXDAD_SAMPLE_RATE, &ThisClass::OnRateChanged)
END_MESSAGE_MAP()

// Creates the spectral page for the property control `pProperty`.
template <class Property>
CGenericPage<Property, CBasePoolMethod>* CreateOrvexDAD_PDADetectorPage1(Property* pProperty,
                                                                         CBasePoolMethod* pPoolMethod) {
    return new COrvexDAD_PDADetectorPage1<Property>(pProperty, pPoolMethod);
}
