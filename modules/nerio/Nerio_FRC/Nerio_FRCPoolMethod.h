// CNerio_FRCPoolMethod: the collector's method in the form the runtime keeps
// a subdevice's method, a pool method of a common part (the sample rate of
// a detector device, "MET_DBTREE_dRate", 10 Hz by default) and the
// collector's own part, CNerio_FRCMethod. The collector and its protocol
// reach their method by casting the runtime's pool to CNerio_FRCMethod, so
// the pool is that method as well; its common part is its own (the
// collector shares nothing with other subdevices). Owned and guarded like
// the collector method.
#pragma once

#include "CommonDetectorMethod.h"
#include "DataClass.h"
#include "Nerio_FRCMethod.h"

// The collector's common part: the framework's detector part, whose reset
// sets only the rate.
using CNerioCommonDetectorMethod = CCommonDetectorMethod;

class CNerio_FRCPoolMethod : public CBasePoolMethod, public CNerio_FRCMethod {
public:
    CNerio_FRCPoolMethod() : CBasePoolMethod(FALSE) {}
    CNerio_FRCPoolMethod(const CNerio_FRCPoolMethod& other)
        : CBasePoolMethod(FALSE), CNerio_FRCMethod(other), m_Common(other.m_Common) {}
    CNerio_FRCPoolMethod& operator=(const CNerio_FRCPoolMethod& other) {
        operator=(static_cast<const CDataClass&>(static_cast<const CNerio_FRCMethod&>(other)));
        return *this;
    }

    LPCTSTR GetClassName() const override { return CNerio_FRCMethod::GetClassName(); }
    void SetDefault() override {
        CNerio_FRCMethod::SetDefault();
        m_Common.SetDefault();
    }
    // The collector's keys decide; the rate is read when the node has it
    // (a rate that cannot be sampled at falls back to the default).
    bool Load(CKeyNode* node) override {
        if (!CNerio_FRCMethod::Load(node)) return false;
        m_Common.Load(node);
        return true;
    }
    bool Save(CKeyNode* node) override {
        if (!CNerio_FRCMethod::Save(node)) return false;
        m_Common.Save(node);
        return true;
    }
    CDataClass& operator=(const CDataClass& other) override {
        CDataClass& self = CNerio_FRCMethod::operator=(other);
        if (const auto* pool = dynamic_cast<const CNerio_FRCPoolMethod*>(&other); pool && pool != this)
            m_Common = pool->m_Common;
        return self;
    }
    bool operator==(const CDataClass& other) const override {
        if (!CNerio_FRCMethod::operator==(other)) return false;
        const auto* pool = dynamic_cast<const CNerio_FRCPoolMethod*>(&other);
        return !pool || m_Common == static_cast<const CCommonMethod&>(pool->m_Common);
    }
    bool operator!=(const CDataClass& other) const { return !operator==(other); }
    // Between two pools (the property control's method and its copy).
    bool operator==(const CNerio_FRCPoolMethod& other) const {
        return operator==(static_cast<const CDataClass&>(static_cast<const CNerio_FRCMethod&>(other)));
    }

    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return &m_Common; }
    CSpecificMethod* GetSpecific() const override { return &m_Specific; }

private:
    mutable CNerioCommonDetectorMethod m_Common;
    mutable CSpecificMethod m_Specific;
};
