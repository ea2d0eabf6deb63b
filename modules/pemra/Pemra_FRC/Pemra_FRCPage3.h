// The collector's third method page, "Advance Settings": the display's
// brightness, the four sounds of the panel (bits 0 to 3 of the beep mask;
// the instrument's other bits stay as stored), leakage use and the remote
// key lock.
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
class CPemra_FRCPage3 : public CGenericPage<Property, CPemra_FRCMethod> {
    using Base = CGenericPage<Property, CPemra_FRCMethod>;

public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCPage3";
    // The check box of beep mask bit n.
    static constexpr int kBeepBoxes[] = {IDC_PEMRA_BEEP_KEYBOARD, IDC_PEMRA_BEEP_ERRORS, IDC_PEMRA_BEEP_WARNINGS,
                                         IDC_PEMRA_BEEP_OPERATIONS};

    CPemra_FRCPage3(Property* pProperty, CPemra_FRCMethod* pMethod)
        : Base(IDD_PEMRA_FRC_PAGE3, IDS_PEMRA_PAGE_ADVANCE, pProperty, pMethod, true) {}
    ~CPemra_FRCPage3() override = default;

    BOOL OnInitDialog() override {
        FillPemraBrightnessCombo(this->m_hWnd, IDC_PEMRA_BRIGHTNESS);
        FillPemraChoiceCombo(this->m_hWnd, IDC_PEMRA_LEAK_MODE, kPemraLeakModeTexts);
        FillPemraChoiceCombo(this->m_hWnd, IDC_PEMRA_KEY_LOCK, kPemraKeyLockTexts);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CPemra_FRCMethod* m = this->GetPoolMethod();
        if (!HasPemraPageParts(m, this->GetSubDeviceRWConfig(), kSource)) return;
        HWND page = this->m_hWnd;
        if (pDX->m_bSaveAndValidate) {
            int bits = 0;
            for (int bit = 0; bit < 4; ++bit)
                if (::IsDlgButtonChecked(page, kBeepBoxes[bit]) == BST_CHECKED) bits |= 1 << bit;
            m->m_nBeepMask = SetPemraBeepBits(m->m_nBeepMask, bits);
        } else {
            for (int bit = 0; bit < 4; ++bit)
                ::CheckDlgButton(page, kBeepBoxes[bit], (m->m_nBeepMask >> bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
        }
        DDX_PageList(pDX, IDC_PEMRA_BRIGHTNESS, m->m_nBrightness);
        DDX_PageList(pDX, IDC_PEMRA_LEAK_MODE, m->m_nLeakMode);
        DDX_PageList(pDX, IDC_PEMRA_KEY_LOCK, m->m_nKeyLock);
    }
};
