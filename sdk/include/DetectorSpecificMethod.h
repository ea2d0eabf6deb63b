// The specific method part of a detector channel: its signal range.
//
// The key tree carries the range as "MET_DBTREE_dRange"; methods stored by
// older station versions name it "Range", which is still read but never
// written. Load leaves a field whose key is missing as it was.
#pragma once

#include "DataClass.h"

class CDetectorSpecificMethod : public CSpecificMethod {
public:
    CDetectorSpecificMethod() { CDetectorSpecificMethod::SetDefault(); }
    CDetectorSpecificMethod(const CDetectorSpecificMethod&) = default;
    CDetectorSpecificMethod& operator=(const CDetectorSpecificMethod& other) {
        CDetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }

    void SetDefault() override;
    // Another class of part: reported, this level's fields stay.
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    // Exact comparison; another class of part is reported and unequal.
    bool operator==(const CSpecificMethod& other) const override;
    void Save(CKeyNode* node) override;
    // True when the range was read (under either key).
    bool Load(CKeyNode* node) override;

    double m_dRange = 10000.0;
};

// Compares two mode-flag bytes of the modules' detector methods: bit 0 is a
// flag, bits 1 and 2 a two-bit field, bits 3..7 are not looked at. Equal
// only when both the flag and the field agree, so that a change of either
// makes the methods differ and the method is sent again.
bool CompareModeFlags(BYTE a, BYTE b);
