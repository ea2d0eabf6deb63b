// The pump channel's third method page (1003): what the pump's analog input,
// its two digital inputs and its digital output are used for.
//
// A template over its owner control (see CGantu_LCPage1 for what the owner
// offers). Made and destroyed by the property control; window thread.
#pragma once

#include "Gantu_LCPageBase.h"
#include "Gantu_LCPageTools.h"
#include "PageExchange.h"
#include "gantu_pages_ids.h"

template <class Property>
class CGantu_LCPage3 : public CGantu_LCPageBase<Property> {
    using Base = CGantu_LCPageBase<Property>;

public:
    static constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCPage3";

    CGantu_LCPage3(Property* pProperty, CGantu_LCMethod* pMethod)
        : Base(IDD_GANTU_LC_PAGE3, IDS_GANTU_PAGE3_TITLE, pProperty, pMethod, true, kSource) {}
    ~CGantu_LCPage3() override = default;

    BOOL OnInitDialog() override {
        const HWND page = this->m_hWnd;
        FillGantuCombo(page, IDC_GANTU_AIN1_MODE, GantuValueList::AnalogInputMode);
        FillGantuCombo(page, IDC_GANTU_DIN1_MODE, GantuValueList::DigitalInputMode);
        FillGantuCombo(page, IDC_GANTU_DIN2_MODE, GantuValueList::DigitalInputMode);
        FillGantuCombo(page, IDC_GANTU_DOUT_MODE, GantuValueList::DigitalOutputMode);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CGantu_LCSpecificMethod* s = this->Specific();
        if (!s) return;
        DDX_PageList(pDX, IDC_GANTU_AIN1_MODE, s->m_nAIn1Cfg);
        DDX_PageList(pDX, IDC_GANTU_DIN1_MODE, s->m_nDIn1Cfg);
        DDX_PageList(pDX, IDC_GANTU_DIN2_MODE, s->m_nDIn2Cfg);
        DDX_PageList(pDX, IDC_GANTU_DOUT_MODE, s->m_nDOutCfg);
    }
};
