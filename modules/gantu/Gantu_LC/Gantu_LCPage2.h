// The pump channel's second method page (1002): the panel - display
// brightness, the pressure unit the pump shows, the log mode, the four beep
// flags (the pump's other bits of the beep byte stay as stored) - and the
// valve map, each gradient channel A to D given one of the pump's valves.
// The valve lists offer as many valves as the pump has (read-only
// configuration), never fewer than the four channels.
//
// A template over its owner control (see CGantu_LCPage1 for what the owner
// offers). Made and destroyed by the property control; window thread.
#pragma once

#include "Gantu_LCPageBase.h"
#include "Gantu_LCPageTools.h"
#include "GantuWire.h"
#include "PageExchange.h"
#include "gantu_pages_ids.h"

template <class Property>
class CGantu_LCPage2 : public CGantu_LCPageBase<Property> {
    using Base = CGantu_LCPageBase<Property>;

public:
    static constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCPage2";
    static constexpr int kBeepFlags = 4;

    CGantu_LCPage2(Property* pProperty, CGantu_LCMethod* pMethod)
        : Base(IDD_GANTU_LC_PAGE2, IDS_GANTU_PAGE2_TITLE, pProperty, pMethod, true, kSource) {}
    ~CGantu_LCPage2() override = default;

    BOOL OnInitDialog() override {
        const HWND page = this->m_hWnd;
        FillGantuCombo(page, IDC_GANTU_BRIGHTNESS, GantuValueList::Brightness);
        FillGantuCombo(page, IDC_GANTU_PRESS_UNIT, GantuValueList::PressureUnit);
        FillGantuCombo(page, IDC_GANTU_LOG_LEVEL, GantuValueList::LogLevel);
        GantuPageConfig config;
        Property* owner = this->Owner();
        const bool known =
            owner && ReadGantuPageConfig(owner->GetROConfig(), nullptr, this->m_pSubDevice, config, kSource);
        const int valves = GantuValveChoiceCount(known ? config.limits.MaxValves : 0);
        for (int i = 0; i < GANTU_CHANNELS; ++i)
            FillGantuCombo(page, IDC_GANTU_VALVE_FIRST + i, GantuValueList::ValveIndex, valves);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CGantu_LCSpecificMethod* s = this->Specific();
        if (!s) return;
        DDX_PageList(pDX, IDC_GANTU_BRIGHTNESS, s->m_nBrightness);
        DDX_PageList(pDX, IDC_GANTU_PRESS_UNIT, s->m_nPressUnit);
        DDX_PageList(pDX, IDC_GANTU_LOG_LEVEL, s->m_nLogLevel);
        for (int bit = 0; bit < kBeepFlags; ++bit) {
            const long mask = 1L << bit;
            int on = (s->m_nBeepMode & mask) ? 1 : 0;
            DDX_Check(pDX, IDC_GANTU_BEEP_FIRST + bit, on);
            if (pDX->m_bSaveAndValidate) s->m_nBeepMode = on ? (s->m_nBeepMode | mask) : (s->m_nBeepMode & ~mask);
        }
        for (int i = 0; i < GANTU_CHANNELS; ++i) DDX_PageList(pDX, IDC_GANTU_VALVE_FIRST + i, s->m_nValveIndex[i]);
    }
};
