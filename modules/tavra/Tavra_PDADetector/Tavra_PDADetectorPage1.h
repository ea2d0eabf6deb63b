// The PDA's method page: the rate at which the instrument sends spectra,
// and the spectrum itself (wavelength range, bandwidths, reference) in a
// one-row table.
//
// A template over its owner control (see Tavra_DetectorPage1.h).
//
// The page moves only the spectrum's own rate. The common part's sample
// rate (the double the property controls and the channels answer as their
// rate) is the channel rate that the Detector's and MathDetector's pages
// keep: with the spectrum rate written there too, whichever page was shown
// last would decide the rate of the other subdevices' data.
#pragma once

#include "GenericPage.h"
#include "SPTableCtrl.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraPageTools.h"
#include "Tavra_PDADetectorPoolMethod.h"
#include "pages_ids.h"

class COMTavra_PDADetectorProperty;

template <class Property = COMTavra_PDADetectorProperty>
class CTavra_PDADetectorPage1 : public CGenericPage<Property, CTavra_PDADetectorPoolMethod> {
    using Base = CGenericPage<Property, CTavra_PDADetectorPoolMethod>;

public:
    static constexpr LPCTSTR kSource = L"Tavra_PDADetector\\CTavra_PDADetectorPage1";

    CTavra_PDADetectorPage1(Property* pProperty, CTavra_PDADetectorPoolMethod* pPoolMethod)
        : Base(IDD_TAVRA_PDADETECTOR_PAGE1, IDS_TAVRA_PAGE_PDA, pProperty, pPoolMethod, true) {}
    ~CTavra_PDADetectorPage1() override = default;

    BOOL OnInitDialog() override {
        FillTavraRateCombo(this->m_hWnd, IDC_TAVRA_SAMPLE_RATE);
        this->UpdatePage();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange* pDX) override {
        CTavraCommonDetectorMethod* c = GetTavraPageCommon(false, nullptr, this->m_pPoolMethod, kSource);
        if (!c) return;
        DDX_TavraRate(pDX, IDC_TAVRA_SAMPLE_RATE, c->m_ConfigPars.wSpectrumRate);
        DDX_TavraTable(pDX, IDC_TAVRA_SPECTRUM_TABLE, m_SpectrumTable, c->m_SpectrumPars);
    }

    CSPTableCtrl m_SpectrumTable;
};
