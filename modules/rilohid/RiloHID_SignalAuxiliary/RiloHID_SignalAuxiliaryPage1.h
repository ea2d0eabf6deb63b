// CRiloHID_SignalAuxiliaryPage1: the one method page of a RiloHID signal. The
// method has no settings, so the page shows none; it only insists that the
// property control gave it a method. A template over its owner control;
// window thread.
#pragma once

#include "GenericPage.h"
#include "RiloHID_SignalAuxiliaryMethod.h"
#include "kvobase.h"
#include "rilohid_window_ids.h"

template <class Property>
class CRiloHID_SignalAuxiliaryPage1 : public CGenericPage<Property, CRiloHID_SignalAuxiliaryMethod> {
    using Base = CGenericPage<Property, CRiloHID_SignalAuxiliaryMethod>;

public:
    static constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\CRiloHID_SignalAuxiliaryPage1";

    CRiloHID_SignalAuxiliaryPage1(Property* pProperty, CRiloHID_SignalAuxiliaryMethod* pMethod)
        : Base(IDD_RILOHID_SIGNAL_PAGE1, IDS_RILOHID_PAGE_GENERAL, pProperty, pMethod, true) {}
    ~CRiloHID_SignalAuxiliaryPage1() override = default;

    BOOL OnInitDialog() override {
        Base::OnInitDialog();
        return TRUE;
    }

    void ExchangeMethodData(CDataExchange*) override {
        if (!this->m_pPoolMethod) KvoAssertFailed(kSource, __LINE__, L"pMethod");
    }
};
