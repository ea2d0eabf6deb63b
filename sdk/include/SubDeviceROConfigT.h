// The read-only record of one subdevice channel: the runtime's subdevice
// part only. Every kind's record of every module is this one behaviour under
// its own class name; `Self` names it (kClassName, kSource, kCast, the
// assertion lines) and is what copies and comparisons insist on. Owned by
// the device's read-only configuration; station and window threads.
#pragma once

#include "DataClass.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

template <class Self>
class CKindSubDeviceROConfig : public CSubDeviceROConfig {
public:
    LPCTSTR GetClassName() const override { return Self::kClassName; }
    // Its own key inside the device configuration (see SubDeviceRecords.h).
    CString GetKeyName(int index) const override { return SubDeviceRecordKeyName(*this, index); }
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
