// The collector's second method page, "Tube Settings": the rack types in
// positions A and B with the tube summary they give, the start and last
// tube within it, when the tube position is reset and what happens after
// the last tube.
//
// A template over its owner control (see Pemra_FRCPage1.h); window thread.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCPageTools.h"
#include "pemra_pages_ids.h"

template <class Property>
class CPemra_FRCPage2 : public CGenericPage<Property, CPemra_FRCMethod> {
    using Base = CGenericPage<Property, CPemra_FRCMethod>;

public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCPage2";
    // Two racks of the largest type hold 96 tubes.
    static constexpr int kMostTubes = 96;

    CPemra_FRCPage2(Property* pProperty, CPemra_FRCMethod* pMethod)
        : Base(IDD_PEMRA_FRC_PAGE2, IDS_PEMRA_PAGE_TUBES, pProperty, pMethod, true) {}
    ~CPemra_FRCPage2() override = default;

    BOOL OnInitDialog() override {
        FillPemraRackCombo(this->m_hWnd, IDC_PEMRA_RACK_A);
        FillPemraRackCombo(this->m_hWnd, IDC_PEMRA_RACK_B);
        m_StartTube.SetRange(1, kMostTubes, L"Start Tube");
        m_LastTube.SetRange(1, kMostTubes, L"Last Tube");
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CPemra_FRCMethod* m = this->GetPoolMethod();
        if (!HasPemraPageParts(m, this->GetSubDeviceRWConfig(), kSource)) return;
        DDX_PageList(pDX, IDC_PEMRA_RACK_A, m->m_nRackAIndex);
        DDX_PageList(pDX, IDC_PEMRA_RACK_B, m->m_nRackBIndex);
        UpdateTubeSummary();
        DDX_PageNumEdit(pDX, IDC_PEMRA_START_TUBE, m_StartTube, m->m_nStartTube);
        DDX_PageNumEdit(pDX, IDC_PEMRA_LAST_TUBE, m_LastTube, m->m_nLastTube);
        DDX_PageRadio(pDX, IDC_PEMRA_RESET_AT, m->m_nResetAt);
        DDX_PageRadio(pDX, IDC_PEMRA_AFTER_LAST, m->m_nAfterLast);
    }

    // Also on every change of either rack list.
    void UpdateTubeSummary() {
        if (!this->GetSafeHwnd()) return;
        HWND page = this->m_hWnd;
        auto selection = [&](int id) { return static_cast<int>(::SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0)); };
        const PemraTubeSummary s = GetPemraTubeSummary(selection(IDC_PEMRA_RACK_A), selection(IDC_PEMRA_RACK_B));
        ::SetDlgItemTextW(page, IDC_PEMRA_MAX_TUBES, s.tubesText.GetString());
        ::SetDlgItemTextW(page, IDC_PEMRA_MAX_VOLUME, s.volumeText.GetString());
        m_StartTube.SetRange(1, s.maxTube, L"Start Tube");
        m_LastTube.SetRange(1, s.maxTube, L"Last Tube");
    }

    CMyNumEdit m_StartTube;
    CMyNumEdit m_LastTube;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CPemra_FRCPage2, Property, Base)
    ON_CBN_SELCHANGE(IDC_PEMRA_RACK_A, &ThisClass::UpdateTubeSummary)
    ON_CBN_SELCHANGE(IDC_PEMRA_RACK_B, &ThisClass::UpdateTubeSummary)
END_MESSAGE_MAP()
