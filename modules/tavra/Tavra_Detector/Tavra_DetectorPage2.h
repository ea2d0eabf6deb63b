// The Detector's second method page, "Advance Settings": what each lamp
// does when the method starts, the speed mode, the two math functions, the
// leakage sensor, the remote keylock, the negative range and the lamps'
// turn-on mode, preset and preheat time.
//
// A template over its owner control (see Tavra_DetectorPage1.h); the owner
// also offers GetROConfig, whose firmware number decides whether the
// instrument has the third negative range.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraPageTools.h"
#include "TavraROConfig.h"
#include "Tavra_DetectorPoolMethod.h"
#include "pages_ids.h"
#include "stools.h"

class COMTavra_DetectorProperty;

template <class Property = COMTavra_DetectorProperty>
class CTavra_DetectorPage2 : public CGenericPage<Property, CTavra_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CTavra_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorPage2";
    // Firmware from which the instrument reaches -0.8 AU.
    static constexpr LONG kHigherRangeFirmware = 200;

    CTavra_DetectorPage2(Property* pProperty, CTavra_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_TAVRA_DETECTOR_PAGE2, IDS_TAVRA_PAGE_ADVANCE, pProperty, pPoolMethod, true) {}
    ~CTavra_DetectorPage2() override = default;

    BOOL OnInitDialog() override {
        static const UINT speedModes[] = {3804, 3805, 3806, 0};
        static const UINT leakage[] = {3771, 3821, 3822, 0};
        static const UINT keylock[] = {3823, 3824, 3825, 0};
        static const UINT ranges[] = {3860, 3861, 3862, 0};
        static const UINT rangesBefore200[] = {3860, 3861, 0};
        static const UINT turnOn[] = {3771, 3772, 0};
        static const UINT presets[] = {3826, 3827, 3828, 0};
        HWND page = this->m_hWnd;
        FillCombo(page, IDC_TAVRA_SPEED_MODE, speedModes, LoadComboText);
        FillCombo(page, IDC_TAVRA_MATH_FUNCTION1, g_nTavraMathFunction1Ids, LoadComboText);
        FillCombo(page, IDC_TAVRA_MATH_FUNCTION2, g_nTavraMathFunction2Ids, LoadComboText);
        FillCombo(page, IDC_TAVRA_LEAKAGE, leakage, LoadComboText);
        FillCombo(page, IDC_TAVRA_KEYLOCK, keylock, LoadComboText);
        FillCombo(page, IDC_TAVRA_NEGATIVE_RANGE, HasHigherRange() ? ranges : rangesBefore200, LoadComboText);
        m_PreheatTime.SetRange(0, 3600, L"Preheat Time [s]");
        FillCombo(page, IDC_TAVRA_LAMP_TURN_ON, turnOn, LoadComboText);
        FillCombo(page, IDC_TAVRA_LAMP_PRESET, presets, LoadComboText);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CTavraCommonDetectorMethod* c =
            GetTavraPageCommon(true, this->GetSubDeviceRWConfig(), this->m_pPoolMethod, kSource);
        if (!c) return;
        TAVRA_CONFIG_PARS& config = c->m_ConfigPars;
        DDX_PageRadio(pDX, IDC_TAVRA_D2_KEEP, c->m_nPriLamp);
        DDX_PageRadio(pDX, IDC_TAVRA_W_KEEP, c->m_nSecLamp);
        DDX_PageList(pDX, IDC_TAVRA_SPEED_MODE, c->m_ModePars.wSpeedMode);
        DDX_PageList(pDX, IDC_TAVRA_MATH_FUNCTION1, config.nMathFunction1);
        DDX_PageList(pDX, IDC_TAVRA_MATH_FUNCTION2, config.nMathFunction2);
        DDX_PageList(pDX, IDC_TAVRA_LEAKAGE, config.nLeakageMode);
        DDX_PageList(pDX, IDC_TAVRA_KEYLOCK, config.nRemoteKeyLock);
        DDX_PageList(pDX, IDC_TAVRA_NEGATIVE_RANGE, c->m_ModePars.nNegativeRange);
        int preheat = config.wPreheatTime;
        DDX_PageNumEdit(pDX, IDC_TAVRA_PREHEAT_TIME, m_PreheatTime, preheat);
        config.wPreheatTime = static_cast<WORD>(preheat);
        DDX_PageList(pDX, IDC_TAVRA_LAMP_TURN_ON, c->m_ModePars.nLampTurnMode);
        // The list shows presets 1..3; a stored 0 shows (and is saved as) the first.
        DDX_PageList(pDX, IDC_TAVRA_LAMP_PRESET, config.nLampPreset, 1);
    }

    // Whether the instrument's firmware offers the third negative range; an
    // instrument that never identified itself is taken to have two.
    bool HasHigherRange() {
        Property* owner = this->GetProperty();
        const auto* ro = owner ? dynamic_cast<const CTavraROConfig*>(owner->GetROConfig()) : nullptr;
        return ro && ro->GetFWNumber() >= kHigherRangeFirmware;
    }

    CMyNumEdit m_PreheatTime;
};
