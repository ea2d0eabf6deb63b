// The user record of a subdevice that has no settings beyond the runtime's
// part (index, name, user units): a PDA channel, for one. Its default name is
// the runtime's text of its kind, because the station shows a channel by its
// name and takes an empty one for a fault. `Self` names the record
// (kClassName, kSource, kCast, kKindText) and is what copies and comparisons
// insist on. Owned by the device's user configuration; station and window
// threads.
#pragma once

#include "DataClass.h"
#include "SubDeviceKindTexts.h"
#include "SubDeviceRWConfigEqual.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

template <class Self>
class CKindSubDeviceRWConfig : public CSubDeviceRWConfig {
public:
    CKindSubDeviceRWConfig() { CKindSubDeviceRWConfig::SetDefault(); }
    CKindSubDeviceRWConfig(const CKindSubDeviceRWConfig&) = default;
    // Records are held by value in vectors that assign them one by one.
    CKindSubDeviceRWConfig& operator=(const CKindSubDeviceRWConfig&) = default;

    LPCTSTR GetClassName() const override { return Self::kClassName; }
    // Its own key inside the device configuration (see SubDeviceRecords.h).
    CString GetKeyName(int index) const override { return SubDeviceRecordKeyName(*this, index); }
    using CSubDeviceRWConfig::SetDefault;
    void SetDefault() override {
        CSubDeviceRWConfig::SetDefault();
        m_strName = GetTypeText();
    }
    bool Load(CKeyNode* node) override { return CSubDeviceRWConfig::Load(node); }
    bool Save(CKeyNode* node) override { return CSubDeviceRWConfig::Save(node); }
    // The text of the subdevice kind, as the setup dialog lists it.
    CString GetTypeText() const { return LoadSubDeviceKindText(Self::kKindText); }
    // Another class is reported; the runtime's part is copied all the same.
    CDataClass& operator=(const CDataClass& a) override {
        CSubDeviceRWConfig::operator=(a);
        if (!dynamic_cast<const Self*>(&a)) KvoAssertFailed(Self::kSource, __LINE__, Self::kCast);
        return *this;
    }
    bool operator==(const CDataClass& a) const override {
        auto* base = dynamic_cast<const CSubDeviceRWConfig*>(&a);
        if (!base || !SubDeviceRWConfigEqual(*this, *base)) return false;
        if (dynamic_cast<const Self*>(&a)) return true;
        KvoAssertFailed(Self::kSource, __LINE__, Self::kCast);
        return false;
    }
    using CDataClass::operator!=;
};
