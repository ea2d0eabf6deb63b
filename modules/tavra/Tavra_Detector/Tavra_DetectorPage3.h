// The Detector's third method page, "I/O Settings": the mode of digital
// output 1 with the channel it compares and its two thresholds, the modes
// of the two digital inputs and the four analog outputs.
//
// A template over its owner control (see Tavra_DetectorPage1.h).
#pragma once

#include "AOTableCtrl.h"
#include "GenericPage.h"
#include "MyNumEdit.h"
#include "SDKFunctions.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraMethodValues.h"
#include "TavraPageTools.h"
#include "Tavra_DetectorPoolMethod.h"
#include "pages_ids.h"
#include "stools.h"

// Edits the digital and analog I/O settings of a detector method through one dialog page.
// OnInitDialog fills the lists and sets the threshold ranges before it calls UpdatePage.
// ExchangeMethodData moves values between the controls and the method's configuration, in the
// direction pDX gives. The selected output mode also decides which threshold fields are open, both
// during an exchange and when the user picks another mode.
class COMTavra_DetectorProperty;

template <class Property = COMTavra_DetectorProperty>
class CTavra_DetectorPage3 : public CGenericPage<Property, CTavra_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CTavra_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorPage3";

    CTavra_DetectorPage3(Property* pProperty, CTavra_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_TAVRA_DETECTOR_PAGE3, IDS_TAVRA_PAGE_IO, pProperty, pPoolMethod, true) {}
    ~CTavra_DetectorPage3() override = default;

    BOOL OnInitDialog() override {
        // Order matters: the position in this list is the mode number that OnOutputModeChanged
        // hands to IsOutputUsedByMode, so text 3850, third here, is mode 2. The closing 0 ends the
        // list.
        static const UINT outputModes[] = {3848, 3849, 3850, 3851, 3852, 3853, 3854, 3855, 3856, 3857, 0};
        static const UINT inputModes[] = {3844, 3845, 3846, 3847, 0};
        HWND page = this->m_hWnd;
        FillCombo(page, IDC_TAVRA_OUTPUT_MODE, outputModes, LoadComboText);
        FillCombo(page, IDC_TAVRA_COMPARED_CHANNEL, g_szTavraChannelTexts, CopyComboText);
        m_ThresholdS1.SetRange(-100, 4000, L"Threshold S1 [mAU]");
        m_ThresholdS2.SetRange(-100, 4000, L"Threshold S2 [mAU]");
        FillCombo(page, IDC_TAVRA_INPUT1_MODE, inputModes, LoadComboText);
        FillCombo(page, IDC_TAVRA_INPUT2_MODE, inputModes, LoadComboText);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CTavraCommonDetectorMethod* c =
            GetTavraPageCommon(true, this->GetSubDeviceRWConfig(), this->m_pPoolMethod, kSource);
        if (!c) return;
        TAVRA_CONFIG_PARS& config = c->m_ConfigPars;
        DDX_PageList(pDX, IDC_TAVRA_OUTPUT_MODE, config.nDigitalOutputMode);
        // Called directly because selecting a combo entry from code sends no CBN_SELCHANGE. It
        // must follow the mode's exchange, since it reads the list's present selection and not the
        // configuration.
        OnOutputModeChanged();
        DDX_PageList(pDX, IDC_TAVRA_COMPARED_CHANNEL, config.nDigitalOutputChannel);
        // The thresholds are stored as SHORT but edited as int, so they pass through local copies.
        // The limits set in OnInitDialog, -100 and 4000, fit a SHORT, so a value within them
        // survives the casts back.
        int s1 = config.nThresholdS1, s2 = config.nThresholdS2;
        DDX_PageNumEdit(pDX, IDC_TAVRA_THRESHOLD_S1, m_ThresholdS1, s1);
        DDX_PageNumEdit(pDX, IDC_TAVRA_THRESHOLD_S2, m_ThresholdS2, s2);
        config.nThresholdS1 = static_cast<SHORT>(s1);
        config.nThresholdS2 = static_cast<SHORT>(s2);
        DDX_PageList(pDX, IDC_TAVRA_INPUT1_MODE, config.nDigitalInputMode[0]);
        DDX_PageList(pDX, IDC_TAVRA_INPUT2_MODE, config.nDigitalInputMode[1]);
        DDX_TavraTable(pDX, IDC_TAVRA_OUTPUT_TABLE, m_OutputTable, config.AnalogOutput);
    }

    // A threshold is open only for the output modes that compare with it,
    // and never on a read-only page; the stored thresholds stay either way.
    void OnOutputModeChanged() {
        HWND modes = ::GetDlgItem(this->m_hWnd, IDC_TAVRA_OUTPUT_MODE);
        if (!modes) return;
        // With nothing selected CB_GETCURSEL gives -1, which goes on to IsOutputUsedByMode as the
        // mode.
        const int mode = static_cast<int>(::SendMessage(modes, CB_GETCURSEL, 0, 0));
        const bool editable = !this->m_bReadOnly;
        // The first argument picks the threshold, 0 for S1 and 1 for S2.
        KvoSetDlgItemState(this->m_hWnd, IDC_TAVRA_THRESHOLD_S1, editable && IsOutputUsedByMode(0, mode), 0);
        KvoSetDlgItemState(this->m_hWnd, IDC_TAVRA_THRESHOLD_S2, editable && IsOutputUsedByMode(1, mode), 0);
    }

    CMyNumEdit m_ThresholdS1;
    CMyNumEdit m_ThresholdS2;
    CAOTableCtrl m_OutputTable;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CTavra_DetectorPage3, Property, Base)
    ON_CBN_SELCHANGE(IDC_TAVRA_OUTPUT_MODE, &ThisClass::OnOutputModeChanged)
END_MESSAGE_MAP()
