// CGantu_LCPageBase: what every method page of the Gantu pump channel asks
// of its owner control and method before it shows or stores anything - the
// owner, the channel's user record (its units) and the pump part of the
// method - each reported under the page's source when it is missing, so
// that the page then exchanges nothing. The owner is the page's Property
// (see CGenericPage). Window thread.
#pragma once

#include "DataClass.h"
#include "GenericPage.h"
#include "Gantu_LCMethod.h"
#include "kvobase.h"

template <class Property>
class CGantu_LCPageBase : public CGenericPage<Property, CGantu_LCMethod> {
    using Base = CGenericPage<Property, CGantu_LCMethod>;

protected:
    CGantu_LCPageBase(UINT nIDTemplate, UINT nIDTitle, Property* pProperty, CGantu_LCMethod* pMethod, bool bShown,
                      LPCTSTR source)
        : Base(nIDTemplate, nIDTitle, pProperty, pMethod, bShown), m_szSource(source) {}

    Property* Owner() {
        Property* owner = this->GetProperty();
        if (!owner) KvoAssertFailed(m_szSource, __LINE__, L"GetProperty()");
        return owner;
    }
    CSubDeviceRWConfig* Record() {
        CSubDeviceRWConfig* record = this->GetSubDeviceRWConfig();
        if (!record) KvoAssertFailed(m_szSource, __LINE__, L"pSDRW");
        return record;
    }
    CGantu_LCSpecificMethod* Specific() {
        CGantu_LCMethod* method = this->GetPoolMethod();
        if (!method) {
            KvoAssertFailed(m_szSource, __LINE__, L"pMethod");
            return nullptr;
        }
        CGantu_LCSpecificMethod* specific = method->GetGantuSpecific();
        if (!specific) KvoAssertFailed(m_szSource, __LINE__, L"pS");
        return specific;
    }

    LPCTSTR m_szSource;
};
