// The MathDetector's method page: the sample rate and the two math
// functions, the same settings of the device's common method that the
// Detector's pages show.
//
// A template over its owner control (see Tavra_DetectorPage1.h).
#pragma once

#include "GenericPage.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraPageTools.h"
#include "Tavra_MathDetectorPoolMethod.h"
#include "pages_ids.h"
#include "stools.h"

// Shows and edits three values that live in the common method's m_ConfigPars. OnInitDialog fills
// the lists first and then calls UpdatePage; ExchangeMethodData ties each list to its field. The
// common method is fetched anew on each exchange, so the page keeps no copy of the values.
class COMTavra_MathDetectorProperty;

// The default argument needs only the forward declaration above, because the member bodies are
// compiled when the template is instantiated with a complete owner class.
template <class Property = COMTavra_MathDetectorProperty>
class CTavra_MathDetectorPage1 : public CGenericPage<Property, CTavra_MathDetectorPoolMethod> {
    using Base = CGenericPage<Property, CTavra_MathDetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Tavra_MathDetector\\CTavra_MathDetectorPage1";

    CTavra_MathDetectorPage1(Property* pProperty, CTavra_MathDetectorPoolMethod* pPoolMethod)
        : Base(IDD_TAVRA_MATHDETECTOR_PAGE1, IDS_TAVRA_PAGE_MATH, pProperty, pPoolMethod, true) {}
    ~CTavra_MathDetectorPage1() override = default;

    BOOL OnInitDialog() override {
        // Without the channel's configuration the page stops here, with its lists unfilled and
        // UpdatePage not called.
        if (!this->GetSubDeviceRWConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"pSubDeviceRWConfig");
            return FALSE;
        }
        FillTavraRateCombo(this->m_hWnd, IDC_TAVRA_SAMPLE_RATE);
        FillCombo(this->m_hWnd, IDC_TAVRA_MATH_FUNCTION1, g_nTavraMathFunction1Ids, LoadComboText);
        FillCombo(this->m_hWnd, IDC_TAVRA_MATH_FUNCTION2, g_nTavraMathFunction2Ids, LoadComboText);
        // This must follow the filling of the lists, since a stored value can only be selected
        // among entries that exist.
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CTavraCommonDetectorMethod* c = GetTavraPageCommon(false, nullptr, this->m_pPoolMethod, kSource);
        // Without a common method nothing is exchanged, and the controls keep what they show.
        if (!c) return;
        DDX_TavraRate(pDX, IDC_TAVRA_SAMPLE_RATE, c->m_ConfigPars.wChannelRate);
        // m_dRate repeats the channel rate and is set in both directions of the exchange, so the
        // two fields agree after the page is shown as well as after it is saved.
        c->m_dRate = c->m_ConfigPars.wChannelRate;
        DDX_PageList(pDX, IDC_TAVRA_MATH_FUNCTION1, c->m_ConfigPars.nMathFunction1);
        DDX_PageList(pDX, IDC_TAVRA_MATH_FUNCTION2, c->m_ConfigPars.nMathFunction2);
    }
};
