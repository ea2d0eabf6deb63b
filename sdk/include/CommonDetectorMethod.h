// The common method part of a detector device: the sample rate in Hz that
// every channel of the device shares ("MET_DBTREE_dRate"; older methods
// name it "Rate", read but never written).
#pragma once

#include "DataClass.h"

class CCommonDetectorMethod : public CCommonMethod {
public:
    static constexpr double kDefaultRate = 10.0;

    CCommonDetectorMethod() { CCommonDetectorMethod::SetDefault(); }
    // A copy is a new part: it starts without references (as the base).
    CCommonDetectorMethod(const CCommonDetectorMethod&) = default;
    CCommonDetectorMethod& operator=(const CCommonDetectorMethod& other) {
        CCommonDetectorMethod::operator=(static_cast<const CCommonMethod&>(other));
        return *this;
    }

    void SetDefault() override;
    CCommonMethod& operator=(const CCommonMethod& other) override;
    bool operator==(const CCommonMethod& other) const override;
    void Save(CKeyNode* node) override;
    // True when the rate was read (under either key). A rate that is not
    // above 0 (negative, 0 or NaN) cannot be sampled at: the default takes
    // its place, whatever the result.
    bool Load(CKeyNode* node) override;

    double m_dRate = kDefaultRate;
};
