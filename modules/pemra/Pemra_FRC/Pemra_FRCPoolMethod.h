// CPemra_FRCPoolMethod: the collector's fraction method in the form the
// runtime keeps a subdevice's method, a pool method. The collector's code
// reaches its method by casting the runtime's pool to CPemra_FRCMethod, so
// the pool is that method: every data operation is the fraction method's.
// A collector shares nothing with other subdevices, so the pool never
// attaches to a device's common part and its parts stay empty. Owned and
// guarded like the fraction method (by the subdevice or the control that
// holds it).
#pragma once

#include "DataClass.h"
#include "Pemra_FRCMethod.h"

class CPemra_FRCPoolMethod : public CBasePoolMethod, public CPemra_FRCMethod {
public:
    CPemra_FRCPoolMethod() : CBasePoolMethod(FALSE) {}
    CPemra_FRCPoolMethod(const CPemra_FRCPoolMethod& other) : CBasePoolMethod(FALSE), CPemra_FRCMethod(other) {}
    CPemra_FRCPoolMethod& operator=(const CPemra_FRCPoolMethod& other) {
        CPemra_FRCMethod::operator=(static_cast<const CDataClass&>(static_cast<const CPemra_FRCMethod&>(other)));
        return *this;
    }

    LPCTSTR GetClassName() const override { return CPemra_FRCMethod::GetClassName(); }
    void SetDefault() override { CPemra_FRCMethod::SetDefault(); }
    bool Load(CKeyNode* node) override { return CPemra_FRCMethod::Load(node); }
    bool Save(CKeyNode* node) override { return CPemra_FRCMethod::Save(node); }
    CDataClass& operator=(const CDataClass& other) override { return CPemra_FRCMethod::operator=(other); }
    bool operator==(const CDataClass& other) const override { return CPemra_FRCMethod::operator==(other); }
    bool operator!=(const CDataClass& other) const { return !operator==(other); }
    // Between two pools (the property control's method and its copy) the
    // fraction method compares.
    bool operator==(const CPemra_FRCPoolMethod& other) const {
        return CPemra_FRCMethod::operator==(static_cast<const CPemra_FRCMethod&>(other));
    }

    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return &m_Common; }
    CSpecificMethod* GetSpecific() const override { return &m_Specific; }

private:
    mutable CCommonMethod m_Common;
    mutable CSpecificMethod m_Specific;
};
