// The Detector's first method page, "Basic Settings": the sample rate with
// the narrowest peak it resolves, the time constant, the eight absorbance
// channels and the autozero when an analysis starts.
//
// The page is a template over its owner control so that the module builds
// it for COMTavra_DetectorProperty and tests for a stand-in owner; the owner
// offers m_HelperDlg (the page's parent) and GetSubDeviceRWConfig.
#pragma once

#include "CHTableCtrl.h"
#include "GenericPage.h"
#include "SDKFunctions.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraMethodValues.h"
#include "TavraPageTools.h"
#include "Tavra_DetectorPoolMethod.h"
#include "pages_ids.h"

class COMTavra_DetectorProperty;

template <class Property = COMTavra_DetectorProperty>
class CTavra_DetectorPage1 : public CGenericPage<Property, CTavra_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CTavra_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorPage1";

    CTavra_DetectorPage1(Property* pProperty, CTavra_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_TAVRA_DETECTOR_PAGE1, IDS_TAVRA_PAGE_BASIC, pProperty, pPoolMethod, true) {}
    ~CTavra_DetectorPage1() override = default;

    BOOL OnInitDialog() override {
        if (!this->GetSubDeviceRWConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"pSubDeviceRWConfig");
            return FALSE;
        }
        FillTavraRateCombo(this->m_hWnd, IDC_TAVRA_SAMPLE_RATE);
        FillTavraTimeConstantCombo(this->m_hWnd, IDC_TAVRA_TIME_CONSTANT);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CTavraCommonDetectorMethod* c =
            GetTavraPageCommon(true, this->GetSubDeviceRWConfig(), this->m_pPoolMethod, kSource);
        if (!c) return;
        TAVRA_CONFIG_PARS& config = c->m_ConfigPars;
        DDX_TavraRate(pDX, IDC_TAVRA_SAMPLE_RATE, config.wChannelRate);
        c->m_dRate = config.wChannelRate;
        OnRateChanged();
        DDX_TavraTimeConstant(pDX, IDC_TAVRA_TIME_CONSTANT, config.wTimeConstant);
        KvoDDXCheck(pDX, IDC_TAVRA_START_AUTOZERO, c->m_bStartAutozero);
        DDX_TavraTable(pDX, IDC_TAVRA_CHANNEL_TABLE, m_ChannelTable, c->m_ChannelPars);
    }

    // The narrowest peak the selected rate resolves (20 points across its
    // base); empty without a selection.
    void OnRateChanged() {
        HWND rates = ::GetDlgItem(this->m_hWnd, IDC_TAVRA_SAMPLE_RATE);
        if (!rates) return;
        const int index = static_cast<int>(::SendMessage(rates, CB_GETCURSEL, 0, 0));
        if (HWND hint = ::GetDlgItem(this->m_hWnd, IDC_TAVRA_PEAK_WIDTH)) ::SetWindowTextW(hint, FormatMinPeakWidth(index));
    }

    CCHTableCtrl m_ChannelTable;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CTavra_DetectorPage1, Property, Base)
    ON_CBN_SELCHANGE(IDC_TAVRA_SAMPLE_RATE, &ThisClass::OnRateChanged)
END_MESSAGE_MAP()
