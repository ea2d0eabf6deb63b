// The read-only record of one Tavra subdevice channel: the runtime's
// subdevice part only. The Detector, MathDetector and PDADetector records
// are this one behaviour under three class names; `Self` names them
// (kClassName, kSource, kCast) and is what copies and comparisons insist on.
#pragma once

#include "DataClass.h"
#include "TavraRecordKey.h"
#include "kvobase.h"

template <class Self>
class CTavraSubDeviceROConfig : public CSubDeviceROConfig {
public:
    LPCTSTR GetClassName() const override { return Self::kClassName; }
    // Its own key inside the device configuration (see TavraRecordKey.h).
    CString GetKeyName(int index) const override { return TavraRecordKeyName(*this, index); }
    // The record keeps what the instrument or the stored tree gave it.
    void SetDefault() override {}
    using CSubDeviceROConfig::SetDefault;
    bool Load(CKeyNode* node) override { return CSubDeviceROConfig::Load(node); }
    bool Save(CKeyNode* node) override { return node && CSubDeviceROConfig::Save(node); }
    // Another class is reported; the runtime's part is copied all the same.
    CDataClass& operator=(const CDataClass& a) override {
        CSubDeviceROConfig::operator=(a);
        if (!dynamic_cast<const Self*>(&a)) KvoAssertFailed(Self::kSource, Self::kAssignLine, Self::kCast);
        return *this;
    }
    bool operator==(const CDataClass& a) const override {
        if (!CSubDeviceROConfig::operator==(a)) return false;
        if (dynamic_cast<const Self*>(&a)) return true;
        KvoAssertFailed(Self::kSource, Self::kCompareLine, Self::kCast);
        return false;
    }
    using CDataClass::operator!=;
};
