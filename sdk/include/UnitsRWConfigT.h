// The user record of a channel that reports a signal in units: the
// runtime's subdevice part (index, name) and the channel's units, kept in
// the child "Units". The signal channels of every module share this
// behaviour; `Self` names them (kClassName, kSource, kCast, the assertion
// lines) and is what copies and comparisons insist on. Owned by the device's
// user configuration; station and window threads.
#pragma once

#include "DataClass.h"
#include "SubDeviceRWConfigEqual.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

template <class Self, class Units>
class CUnitsSubDeviceRWConfig : public CSubDeviceRWConfig {
public:
    LPCTSTR GetClassName() const override { return Self::kClassName; }
    // Its own key inside the device configuration (see SubDeviceRecords.h).
    CString GetKeyName(int index) const override { return SubDeviceRecordKeyName(*this, index); }
    // The runtime's defaults and the units'. The index says which channel
    // the record belongs to; defaults keep it.
    void SetDefault() override {
        const long index = m_nIndex;
        CSubDeviceRWConfig::SetDefault();
        m_nIndex = index;
        m_SignalUnits.SetDefault();
    }
    // The defaults of the channel at `index`.
    void SetDefault(int index) override {
        m_nIndex = index;
        SetDefault();
    }
    // False when the runtime's part fails or the "Units" child is missing
    // or incomplete.
    bool Load(CKeyNode* node) override {
        if (!CSubDeviceRWConfig::Load(node)) return false;
        return m_SignalUnits.LoadChild(L"Units", node);
    }
    bool Save(CKeyNode* node) override {
        if (!CSubDeviceRWConfig::Save(node)) return false;
        return m_SignalUnits.SaveChild(L"Units", node);
    }
    // Another class is reported; the runtime's part is copied, the units stay.
    CDataClass& operator=(const CDataClass& a) override {
        CSubDeviceRWConfig::operator=(a);
        if (auto* other = dynamic_cast<const Self*>(&a))
            m_SignalUnits = other->m_SignalUnits;
        else
            KvoAssertFailed(Self::kSource, Self::kAssignLine, Self::kCast);
        return *this;
    }
    bool operator==(const CDataClass& a) const override {
        auto* base = dynamic_cast<const CSubDeviceRWConfig*>(&a);
        if (!base || !SubDeviceRWConfigEqual(*this, *base)) return false;
        if (auto* other = dynamic_cast<const Self*>(&a)) return m_SignalUnits.operator==(other->m_SignalUnits);
        KvoAssertFailed(Self::kSource, Self::kCompareLine, Self::kCast);
        return false;
    }
    using CDataClass::operator!=;

    Units m_SignalUnits;
};
