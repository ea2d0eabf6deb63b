// The collector's first method page, "Fraction Table": where the flow comes
// from, the constant flow in the user's flow unit, the dead volume, and the
// fraction table's grid, whose signal column offers the signal inputs the
// station defined for the collector.
//
// A template over its owner control, so that the module builds it for its
// property control and tests for a stand-in owner. The owner offers
// m_HelperDlg (the page's parent), GetSubDeviceRWConfig (the collector's
// user record) and GetFRCSignalNames (the names of the collector's signal
// inputs; false when the subdevice is none of the module's collectors, and
// the method's own list stays). Made and destroyed by the property control;
// window thread.
#pragma once

#include <vector>

#include "DataClass.h"
#include "FCTableCtrl.h"
#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "PemraMethodTexts.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCPageTools.h"
#include "Units.h"
#include "pemra_pages_ids.h"

template <class Property>
class CPemra_FRCPage1 : public CGenericPage<Property, CPemra_FRCMethod> {
    using Base = CGenericPage<Property, CPemra_FRCMethod>;

public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCPage1";
    static constexpr double kMaxDeadVolume = 1000.0;

    CPemra_FRCPage1(Property* pProperty, CPemra_FRCMethod* pMethod)
        : Base(IDD_PEMRA_FRC_PAGE1, IDS_PEMRA_PAGE_FRACTION_TABLE, pProperty, pMethod, true) {}
    ~CPemra_FRCPage1() override = default;

    // The lists, the ranges and the grid's options are set before the method
    // is shown in them.
    BOOL OnInitDialog() override {
        CPemra_FRCMethod* m = this->GetPoolMethod();
        CSubDeviceRWConfig* record = this->GetSubDeviceRWConfig();
        if (!HasPemraPageParts(m, record, kSource)) return FALSE;
        const long unit = record->m_Units.GetFlowUnit();
        double minimum = 0, maximum = 0;
        GetPemraFlowRange(unit, minimum, maximum);
        m_FlowRate.SetRange(minimum, maximum, L"Flow Rate");
        ::SetDlgItemTextW(this->m_hWnd, IDC_PEMRA_FLOW_UNIT, FlowUnitText(unit).GetString());
        m_DeadVolume.SetRange(0.0, kMaxDeadVolume, L"Dead Volume [ml]");
        std::vector<CString> inputs;
        if (this->GetProperty() && this->GetProperty()->GetFRCSignalNames(inputs)) m->m_ExtSignalDataArr = inputs;
        CStringArray signals, conditions;
        for (const CString& name : m->m_ExtSignalDataArr) signals.Add(name);
        for (int c = 0; c < static_cast<int>(std::size(kPemraConditionTexts)); ++c)
            conditions.Add(PemraChoiceText(kPemraConditionTexts, c));
        m_Grid.SetSignalNames(signals);
        m_Grid.SetConditionNames(conditions);
        FillPemraChoiceCombo(this->m_hWnd, IDC_PEMRA_FLOW_BY, kPemraFlowByTexts);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CPemra_FRCMethod* m = this->GetPoolMethod();
        CSubDeviceRWConfig* record = this->GetSubDeviceRWConfig();
        if (!HasPemraPageParts(m, record, kSource)) return;
        DDX_PageList(pDX, IDC_PEMRA_FLOW_BY, m->m_nExtFlowIdx);
        // The method keeps ml/min; the user sees and types the chosen unit.
        const long unit = record->m_Units.GetFlowUnit();
        double flow = ConvertFlow(m->m_dFlowRate, unit);
        DDX_PageNumEdit(pDX, IDC_PEMRA_FLOW_RATE, m_FlowRate, flow, PemraFlowDecimals(unit));
        if (pDX->m_bSaveAndValidate) m->m_dFlowRate = ConvertFlowToBase(flow, unit);
        DDX_PageNumEdit(pDX, IDC_PEMRA_DEAD_VOLUME, m_DeadVolume, m->m_dDeadVolume, 1);
        DDX_Control(pDX, IDC_PEMRA_FC_TABLE, m_Grid);
        if (pDX->m_bSaveAndValidate) {
            m_Grid.ReadBack(m->m_FCTable);
        } else {
            m_Grid.SetupGrid();
            m_Grid.Fill(m->m_FCTable);
        }
    }

    // "Simulate" is never offered; the grid scrolls on a read-only page but
    // takes no edit.
    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        if (!this->GetSafeHwnd()) return;
        if (HWND simulate = ::GetDlgItem(this->m_hWnd, IDC_PEMRA_SIMULATE)) ::EnableWindow(simulate, FALSE);
        if (HWND grid = ::GetDlgItem(this->m_hWnd, IDC_PEMRA_FC_TABLE)) ::EnableWindow(grid, TRUE);
        m_Grid.SetEditable(!this->m_bReadOnly);
    }

    CMyNumEdit m_FlowRate;
    CMyNumEdit m_DeadVolume;
    CFCTableCtrl m_Grid;
};
