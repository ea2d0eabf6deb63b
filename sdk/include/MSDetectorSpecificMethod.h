// The specific method part of a detector that measures over a wavelength
// interval: the range and the interval's ends ("MET_DBTREE_dFrom",
// "MET_DBTREE_dTo", in nm).
#pragma once

#include "DetectorSpecificMethod.h"

class CMSDetectorSpecificMethod : public CDetectorSpecificMethod {
public:
    CMSDetectorSpecificMethod() { CMSDetectorSpecificMethod::SetDefault(); }
    CMSDetectorSpecificMethod(const CMSDetectorSpecificMethod&) = default;
    CMSDetectorSpecificMethod& operator=(const CMSDetectorSpecificMethod& other) {
        CMSDetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }

    void SetDefault() override;
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    bool operator==(const CSpecificMethod& other) const override;
    void Save(CKeyNode* node) override;
    // Every key is attempted; true only when all were present (a node
    // holding only the older "Range" gives the range but false).
    bool Load(CKeyNode* node) override;

    // Cleared by SetDefault; neither copied, compared, saved nor loaded
    // here (the modules' methods give it its meaning).
    bool m_bFlag = false;
    double m_dFrom = 190.0;
    double m_dTo = 450.0;
};
