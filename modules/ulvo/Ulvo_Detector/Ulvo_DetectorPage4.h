// The Ulvo detector's fourth method page, "Wavelength Program": the
// program's grid (CWLTableCtrl), which edits the method's table as the user
// types, and "Reset", which empties it. Every load of the page attaches the
// grid again and gives it the instrument's wavelength range, so a
// wavelength typed after a reload is still held within the range.
//
// A template over its owner control (see Ulvo_DetectorPage1.h); window thread.
#pragma once

#include "GenericPage.h"
#include "UlvoROConfig.h"
#include "Ulvo_DetectorPageTools.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "WLTableCtrl.h"
#include "ulvo_pages_ids.h"

template <class Property>
class CUlvo_DetectorPage4 : public CGenericPage<Property, CUlvo_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CUlvo_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorPage4";

    CUlvo_DetectorPage4(Property* pProperty, CUlvo_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_ULVO_DETECTOR_PAGE4, IDS_ULVO_PAGE_PROGRAM, pProperty, pPoolMethod, true) {}
    ~CUlvo_DetectorPage4() override = default;

    BOOL OnInitDialog() override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return FALSE;
        this->UpdatePage();
        return TRUE;
    }

    // Saving needs nothing: the grid keeps the table up to date.
    void ExchangeMethodData(CDataExchange* pDX) override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return;
        DDX_Control(pDX, IDC_ULVO_WL_TABLE, m_Grid);
        if (pDX->m_bSaveAndValidate) return;
        m_Grid.AttachMethod(context.common);
        m_Grid.SetWavelengthRange(context.ro->m_HWConfig.MinWL, context.ro->m_HWConfig.MaxWL);
    }

    // A read-only page shows a grid that scrolls but cannot be edited.
    void UpdateReadOnly() override {
        Base::UpdateReadOnly();
        if (!this->GetSafeHwnd()) return;
        if (HWND grid = ::GetDlgItem(this->m_hWnd, IDC_ULVO_WL_TABLE)) ::EnableWindow(grid, TRUE);
        m_Grid.SetEditable(!this->m_bReadOnly);
    }

    void OnReset() {
        m_Grid.ClearRows();
        if (m_Grid.GetSafeHwnd()) m_Grid.Invalidate();
    }

    CWLTableCtrl m_Grid;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CUlvo_DetectorPage4, Property, Base)
    ON_BN_CLICKED(IDC_ULVO_WL_RESET, &ThisClass::OnReset)
END_MESSAGE_MAP()
