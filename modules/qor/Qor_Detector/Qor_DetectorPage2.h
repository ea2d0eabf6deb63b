// The Qor Detector's second method page, "I/O Settings": the modes of the
// two digital outputs with their thresholds S1 and S2 (each editable only
// while an output mode compares with it), the modes of the two digital
// inputs, and the four analog outputs' ratio and offset. Shown for the
// series-18 models only.
//
// A template over its owner control (see Qor_DetectorPage1.h). Window thread.
#pragma once

#include "AOTableCtrl.h"
#include "GenericPage.h"
#include "MyNumEdit.h"
#include "OutputModes.h"
#include "PageExchange.h"
#include "QorCommonDetectorMethod.h"
#include "QorMethodValues.h"
#include "QorPageTools.h"
#include "SDKFunctions.h"
#include "qor_pages_ids.h"
#include "stools.h"

template <class Property>
class CQor_DetectorPage2 : public CGenericPage<Property, CBasePoolMethod> {
    using Base = CGenericPage<Property, CBasePoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"CQor_DetectorPage2";

    CQor_DetectorPage2(Property* pProperty, CBasePoolMethod* pPoolMethod)
        : Base(IDD_QOR_DETECTOR_PAGE2, IDH_QOR_DETECTOR_PAGE2, pProperty, pPoolMethod, true) {}
    ~CQor_DetectorPage2() override = default;

    BOOL OnInitDialog() override {
        HWND page = this->m_hWnd;
        FillCombo(page, IDC_QOR_OUTPUT1_MODE, g_nQorOutputModeIds, LoadComboText);
        FillCombo(page, IDC_QOR_OUTPUT2_MODE, g_nQorOutputModeIds, LoadComboText);
        m_ThresholdS1.SetRange(kQorOutputThresholdMin, kQorOutputThresholdMax, L"Threshold S1 [mAU]");
        m_ThresholdS2.SetRange(kQorOutputThresholdMin, kQorOutputThresholdMax, L"Threshold S2 [mAU]");
        FillCombo(page, IDC_QOR_INPUT1_MODE, g_nQorInputModeIds, LoadComboText);
        FillCombo(page, IDC_QOR_INPUT2_MODE, g_nQorInputModeIds, LoadComboText);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CQorCommonDetectorMethod* c =
            GetQorPageCommon(true, this->GetSubDeviceRWConfig(), this->m_pPoolMethod, kSource);
        if (!c) return;
        DDX_PageList(pDX, IDC_QOR_OUTPUT1_MODE, c->m_nDOutCfg[0]);
        DDX_PageList(pDX, IDC_QOR_OUTPUT2_MODE, c->m_nDOutCfg[1]);
        OnOutputModeChanged();
        DDX_PageNumEdit(pDX, IDC_QOR_THRESHOLD_S1, m_ThresholdS1, c->m_nDOThresh[0]);
        DDX_PageNumEdit(pDX, IDC_QOR_THRESHOLD_S2, m_ThresholdS2, c->m_nDOThresh[1]);
        DDX_PageList(pDX, IDC_QOR_INPUT1_MODE, c->m_nDInCfg[0]);
        DDX_PageList(pDX, IDC_QOR_INPUT2_MODE, c->m_nDInCfg[1]);
        DDX_Control(pDX, IDC_QOR_OUTPUT_TABLE, m_OutputTable);
        if (pDX->m_bSaveAndValidate) {
            CString refusal;
            if (!m_OutputTable.GetData(*c, &refusal)) RefusePageExchange(pDX, IDC_QOR_OUTPUT_TABLE, refusal);
        } else {
            m_OutputTable.Init();
            m_OutputTable.SetData(*c);
        }
    }

    // A threshold is open while either output's chosen mode compares with
    // it, and never on a read-only page; the stored thresholds stay either way.
    void OnOutputModeChanged() {
        const int modes[] = {selection(IDC_QOR_OUTPUT1_MODE), selection(IDC_QOR_OUTPUT2_MODE)};
        const bool editable = !this->m_bReadOnly;
        for (int threshold = 0; threshold < 2; ++threshold) {
            const bool used = IsOutputUsedByMode(threshold, modes[0]) || IsOutputUsedByMode(threshold, modes[1]);
            KvoSetDlgItemState(this->m_hWnd, threshold == 0 ? IDC_QOR_THRESHOLD_S1 : IDC_QOR_THRESHOLD_S2,
                               editable && used, 0);
        }
    }

    CMyNumEdit m_ThresholdS1;
    CMyNumEdit m_ThresholdS2;
    CAOTableCtrl m_OutputTable;

    DECLARE_MESSAGE_MAP()

private:
    int selection(int id) const {
        HWND list = ::GetDlgItem(this->m_hWnd, id);
        return list ? static_cast<int>(::SendMessage(list, CB_GETCURSEL, 0, 0)) : -1;
    }
};

BEGIN_TEMPLATE_MESSAGE_MAP(CQor_DetectorPage2, Property, Base)
    ON_CBN_SELCHANGE(IDC_QOR_OUTPUT1_MODE, &ThisClass::OnOutputModeChanged)
    ON_CBN_SELCHANGE(IDC_QOR_OUTPUT2_MODE, &ThisClass::OnOutputModeChanged)
END_MESSAGE_MAP()
