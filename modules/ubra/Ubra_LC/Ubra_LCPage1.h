// The Ubra pump's method page (2609) for a solvent pump: the pump follows
// the gradient, which the station's own pages edit, so the page holds no
// field of its own and only shows its frame in the property control's sheet.
//
// A template over its owner control (the property control: m_HelperDlg, the
// sheet window the page is made in). Made and destroyed by the property
// control; window thread.
#pragma once

#include "GenericPage.h"
#include "Ubra_LCMethod.h"
#include "ubra_method_ids.h"

template <class Property>
class CUbra_LCPage1 : public CGenericPage<Property, CUbra_LCMethod> {
    using Base = CGenericPage<Property, CUbra_LCMethod>;

public:
    // `shown`: the pump is a solvent pump, so the page has a tab.
    CUbra_LCPage1(Property* pProperty, CUbra_LCMethod* pMethod, bool shown = true)
        : Base(IDD_UBRA_LC_PAGE1, IDS_UBRA_PAGE1_TITLE, pProperty, pMethod, shown) {}
    ~CUbra_LCPage1() override = default;

    void ExchangeMethodData(CDataExchange*) override {}
};
