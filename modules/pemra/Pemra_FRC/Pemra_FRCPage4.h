// The collector's fourth method page, "I/O Settings": the modes of the two
// digital inputs, the digital output and the analog input.
//
// A template over its owner control (see Pemra_FRCPage1.h); window thread.
#pragma once

#include "GenericPage.h"
#include "PageExchange.h"
#include "PemraMethodTexts.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCPageTools.h"
#include "pemra_pages_ids.h"

template <class Property>
class CPemra_FRCPage4 : public CGenericPage<Property, CPemra_FRCMethod> {
    using Base = CGenericPage<Property, CPemra_FRCMethod>;

public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCPage4";

    CPemra_FRCPage4(Property* pProperty, CPemra_FRCMethod* pMethod)
        : Base(IDD_PEMRA_FRC_PAGE4, IDS_PEMRA_PAGE_IO, pProperty, pMethod, true) {}
    ~CPemra_FRCPage4() override = default;

    BOOL OnInitDialog() override {
        FillPemraChoiceCombo(this->m_hWnd, IDC_PEMRA_DIN1_MODE, kPemraDigitalInputTexts);
        FillPemraChoiceCombo(this->m_hWnd, IDC_PEMRA_DIN2_MODE, kPemraDigitalInputTexts);
        FillPemraChoiceCombo(this->m_hWnd, IDC_PEMRA_DOUT_MODE, kPemraDigitalOutputTexts);
        FillPemraChoiceCombo(this->m_hWnd, IDC_PEMRA_AIN_MODE, kPemraAnalogInputTexts);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CPemra_FRCMethod* m = this->GetPoolMethod();
        if (!HasPemraPageParts(m, this->GetSubDeviceRWConfig(), kSource)) return;
        DDX_PageList(pDX, IDC_PEMRA_DIN1_MODE, m->m_nDIn1Cfg);
        DDX_PageList(pDX, IDC_PEMRA_DIN2_MODE, m->m_nDIn2Cfg);
        DDX_PageList(pDX, IDC_PEMRA_DOUT_MODE, m->m_nDOutCfg);
        DDX_PageList(pDX, IDC_PEMRA_AIN_MODE, m->m_nAInCfg);
    }
};
