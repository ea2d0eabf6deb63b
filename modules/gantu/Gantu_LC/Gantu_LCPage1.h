// The pump channel's first method page (1001): pressure compensation with
// its pulsation limit, the solvent limit and its use, leakage use, the
// remote key lock and the automatic closing of the gradient valves. The
// pulsation limit shows in the user's pressure unit within the pump's
// compensation range (read-only configuration); the method keeps MPa.
//
// A template over its owner control, so that the module builds it for its
// property control and tests for a stand-in owner. The owner offers
// m_HelperDlg (the page's parent), GetSubDeviceRWConfig (the channel's user
// record with its units) and GetROConfig (the device's read-only
// configuration). Made and destroyed by the property control; window thread.
#pragma once

#include "Gantu_LCPageBase.h"
#include "Gantu_LCPageTools.h"
#include "GantuWire.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "Units.h"
#include "gantu_pages_ids.h"
#include "kvobase.h"

template <class Property>
class CGantu_LCPage1 : public CGantu_LCPageBase<Property> {
    using Base = CGantu_LCPageBase<Property>;

public:
    static constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCPage1";

    CGantu_LCPage1(Property* pProperty, CGantu_LCMethod* pMethod)
        : Base(IDD_GANTU_LC_PAGE1, IDS_GANTU_PAGE1_TITLE, pProperty, pMethod, true, kSource) {}
    ~CGantu_LCPage1() override = default;

    // The lists and ranges are set before the method is shown in them.
    BOOL OnInitDialog() override {
        const HWND page = this->m_hWnd;
        FillGantuCombo(page, IDC_GANTU_COMPENSATION, GantuValueList::Compensation);
        FillGantuCombo(page, IDC_GANTU_LEAKAGE_USE, GantuValueList::Use);
        FillGantuCombo(page, IDC_GANTU_KEY_LOCK, GantuValueList::KeyLock);
        FillGantuCombo(page, IDC_GANTU_SOLVENT_USE, GantuValueList::Use);
        m_SolventsLimit.SetRange(0.0, GANTU_SOLVENTS_LIMIT_MAX, L"Solvents Limit");
        if (CSubDeviceRWConfig* record = this->Record()) {
            const long unit = GantuShownPressureUnit(record->m_Units);
            GantuPageConfig config;
            Property* owner = this->Owner();
            if (owner && ReadGantuPageConfig(owner->GetROConfig(), nullptr, this->m_pSubDevice, config, kSource))
                m_MaxPulsation.SetRange(ConvertPressure(config.limits.MinCompPress, unit),
                                        ConvertPressure(config.limits.MaxCompPress, unit), L"Maximal Pulsation");
            ::SetDlgItemTextW(page, IDC_GANTU_PULSATION_UNIT, PressureUnitText(unit).GetString());
        }
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CGantu_LCSpecificMethod* s = this->Specific();
        CSubDeviceRWConfig* record = this->Record();
        if (!s || !record) return;
        DDX_PageList(pDX, IDC_GANTU_COMPENSATION, s->m_nCompensation);
        const long unit = GantuShownPressureUnit(record->m_Units);
        double pulsation = ConvertPressure(s->m_dMaxPulsation, unit);
        DDX_PageNumEdit(pDX, IDC_GANTU_MAX_PULSATION, m_MaxPulsation, pulsation, GantuPressureDecimals(unit));
        if (pDX->m_bSaveAndValidate) s->m_dMaxPulsation = ConvertPressureToBase(pulsation, unit);
        DDX_PageList(pDX, IDC_GANTU_LEAKAGE_USE, s->m_nLeakageUse);
        DDX_PageList(pDX, IDC_GANTU_KEY_LOCK, s->m_nRemoteKeyLock);
        DDX_PageList(pDX, IDC_GANTU_SOLVENT_USE, s->m_nSolventUse);
        DDX_PageNumEdit(pDX, IDC_GANTU_SOLVENTS_LIMIT, m_SolventsLimit, s->m_dSolventsLimit, 0);
        int closing = s->m_byAutoGrValveClosing ? 1 : 0;
        DDX_Check(pDX, IDC_GANTU_AUTO_VALVE_CLOSING, closing);
        if (pDX->m_bSaveAndValidate) s->m_byAutoGrValveClosing = closing ? 1 : 0;
    }

    CMyNumEdit m_MaxPulsation;
    CMyNumEdit m_SolventsLimit;
};
