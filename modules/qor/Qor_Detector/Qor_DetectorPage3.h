// The Qor Detector's third method page, "Other Settings": the negative
// range, the leak handling, the display's channel and brightness, the remote
// key lock and the sounds the instrument makes. Shown for the series-18
// models only.
//
// A template over its owner control (see Qor_DetectorPage1.h). Window thread.
#pragma once

#include <iterator>

#include "GenericPage.h"
#include "PageExchange.h"
#include "QorCommonDetectorMethod.h"
#include "QorMethodValues.h"
#include "QorPageTools.h"
#include "SDKFunctions.h"
#include "qor_pages_ids.h"
#include "stools.h"

template <class Property>
class CQor_DetectorPage3 : public CGenericPage<Property, CBasePoolMethod> {
    using Base = CGenericPage<Property, CBasePoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"CQor_DetectorPage3";
    // The sound check boxes by their bit of BeepMask: keyboard, errors,
    // warnings, operations, state change.
    static constexpr int kBeepIds[] = {IDC_QOR_BEEP_KEYBOARD, IDC_QOR_BEEP_ERRORS, IDC_QOR_BEEP_WARNINGS,
                                       IDC_QOR_BEEP_OPERATIONS, IDC_QOR_BEEP_STATE};

    CQor_DetectorPage3(Property* pProperty, CBasePoolMethod* pPoolMethod)
        : Base(IDD_QOR_DETECTOR_PAGE3, IDH_QOR_DETECTOR_PAGE3, pProperty, pPoolMethod, true) {}
    ~CQor_DetectorPage3() override = default;

    BOOL OnInitDialog() override {
        HWND page = this->m_hWnd;
        FillCombo(page, IDC_QOR_NEGATIVE_RANGE, g_nQorNegativeRangeIds, LoadComboText);
        FillCombo(page, IDC_QOR_LEAK_MODE, g_nQorLeakModeIds, LoadComboText);
        FillCombo(page, IDC_QOR_DISPLAY_CHANNEL, g_szQorDisplayChannelTexts, CopyComboText);
        FillCombo(page, IDC_QOR_BRIGHTNESS, g_szQorBrightnessTexts, CopyComboText);
        FillCombo(page, IDC_QOR_KEY_LOCK, g_nQorKeyLockIds, LoadComboText);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CQorCommonDetectorMethod* c =
            GetQorPageCommon(true, this->GetSubDeviceRWConfig(), this->m_pPoolMethod, kSource);
        if (!c) return;
        DDX_PageList(pDX, IDC_QOR_NEGATIVE_RANGE, c->m_nNegativeRange);
        DDX_PageList(pDX, IDC_QOR_LEAK_MODE, c->m_nLeakMode);
        DDX_PageList(pDX, IDC_QOR_DISPLAY_CHANNEL, c->m_nChanSel);
        DDX_PageList(pDX, IDC_QOR_BRIGHTNESS, c->m_nBrightness);
        DDX_PageList(pDX, IDC_QOR_KEY_LOCK, c->m_nRemoteKeyLock);
        // Each box sets or clears its own bit; the other bits stay.
        for (int bit = 0; bit < static_cast<int>(std::size(kBeepIds)); ++bit) {
            bool on = (c->m_nBeepMask & (1L << bit)) != 0;
            KvoDDXCheck(pDX, kBeepIds[bit], on);
            c->m_nBeepMask = on ? (c->m_nBeepMask | (1L << bit)) : (c->m_nBeepMask & ~(1L << bit));
        }
    }
};
