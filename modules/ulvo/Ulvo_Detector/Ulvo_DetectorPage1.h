// The Ulvo detector's first method page, "Basic Settings": the wavelength
// within the instrument's range, the sample rate with the narrowest peak it
// resolves, the time constant, the lamps at the start, leakage use, the
// remote key lock, the negative range and the autozero at the start.
//
// A template over its owner control, so that the module builds it for its
// property control and tests for a stand-in owner. The owner offers
// m_HelperDlg (the page's parent), GetSubDeviceRWConfig (the detector's
// user record) and GetROConfig (the device's read-only configuration).
// Made and destroyed by the property control; window thread.
#pragma once

#include "GenericPage.h"
#include "MyNumEdit.h"
#include "PageExchange.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "Ulvo_DetectorPageTools.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "SDKFunctions.h"
#include "ulvo_pages_ids.h"

template <class Property>
class CUlvo_DetectorPage1 : public CGenericPage<Property, CUlvo_DetectorPoolMethod> {
    using Base = CGenericPage<Property, CUlvo_DetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorPage1";

    CUlvo_DetectorPage1(Property* pProperty, CUlvo_DetectorPoolMethod* pPoolMethod)
        : Base(IDD_ULVO_DETECTOR_PAGE1, IDS_ULVO_PAGE_BASIC, pProperty, pPoolMethod, true) {}
    ~CUlvo_DetectorPage1() override = default;

    // The lists and the range are set before the method is shown in them.
    BOOL OnInitDialog() override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return FALSE;
        HWND page = this->m_hWnd;
        FillUlvoNumberCombo(page, IDC_ULVO_SAMPLE_RATE, s_dUlvoRates, L"Hz");
        FillUlvoNumberCombo(page, IDC_ULVO_TIME_CONSTANT, s_dUlvoTimeConstants, L"s");
        FillUlvoValueCombo(page, IDC_ULVO_LEAK_MODE, UlvoValueList::LeakMode);
        FillUlvoValueCombo(page, IDC_ULVO_KEY_LOCK, UlvoValueList::KeyLock);
        FillUlvoValueCombo(page, IDC_ULVO_NEGATIVE_RANGE, UlvoValueList::NegativeRange);
        m_Wavelength.SetRange(context.ro->m_HWConfig.MinWL, context.ro->m_HWConfig.MaxWL, L"Wavelength [nm]");
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        UlvoPageContext context;
        if (!GetUlvoPageContext(*this, kSource, context)) return;
        CUlvoCommonDetectorMethod& c = *context.common;
        DDX_UlvoNearest(pDX, IDC_ULVO_SAMPLE_RATE, c.m_dRate, s_dUlvoRates, FindNearestRate);
        OnRateChanged();
        DDX_UlvoNearest(pDX, IDC_ULVO_TIME_CONSTANT, c.m_dTimeConst, s_dUlvoTimeConstants, FindNearestTimeConstant);
        DDX_PageNumEdit(pDX, IDC_ULVO_WAVELENGTH, m_Wavelength, context.specific->m_dWavelength, 0);
        DDX_UlvoRadio(pDX, IDC_ULVO_D2_KEEP, c.m_nPriLamp);
        DDX_UlvoRadio(pDX, IDC_ULVO_W_KEEP, c.m_nSecLamp);
        DDX_PageList(pDX, IDC_ULVO_LEAK_MODE, c.m_nLeakMode);
        DDX_PageList(pDX, IDC_ULVO_KEY_LOCK, c.m_nKeyLock);
        DDX_PageList(pDX, IDC_ULVO_NEGATIVE_RANGE, c.m_nNegativeRange);
        KvoDDXCheck(pDX, IDC_ULVO_START_AUTOZERO, c.m_bStartAutozero);
    }

    void OnRateChanged() { ShowUlvoMinPeakWidth(this->m_hWnd, IDC_ULVO_SAMPLE_RATE, IDC_ULVO_PEAK_WIDTH); }

    CMyNumEdit m_Wavelength;

    DECLARE_MESSAGE_MAP()
};

BEGIN_TEMPLATE_MESSAGE_MAP(CUlvo_DetectorPage1, Property, Base)
    ON_CBN_SELCHANGE(IDC_ULVO_SAMPLE_RATE, &ThisClass::OnRateChanged)
END_MESSAGE_MAP()
