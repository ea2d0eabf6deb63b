// CPartlessPoolMethod: the method base of a subdevice kind that shares no
// common part with the other subdevices of its device (a column thermostat,
// a signal box's signal). The runtime holds every method as a pool method, so
// this is one, but one without parts: every field lives in the kind's own
// class and the data operations are the runtime method's, never the pool's
// part-wise ones. It insists that a copy or comparison meets another method
// of the kind (`Self`), so that a kind's method never takes over parts of a
// method of another kind.
//
// `Self` names the kind (kSource: where reports come from; kKindCast: the text
// of the failed cast). The subdevice owns its method; the station's thread,
// the property control's pages and the print load, save, copy and compare it
// under the owner's guard.
#pragma once

#include "DataClass.h"
#include "kvobase.h"

template <class Self>
class CPartlessPoolMethod : public CBasePoolMethod {
public:
    CPartlessPoolMethod() : CBasePoolMethod(FALSE) {}
    // The pool's attachment and lock stay the new method's own.
    CPartlessPoolMethod(const CPartlessPoolMethod& other) : CBasePoolMethod(FALSE) {
        CMethod::operator=(static_cast<const CDataClass&>(other));
    }

    void SetDefault() override { CMethod::SetDefault(); }
    // False for a null node, else the runtime method's load.
    bool Load(CKeyNode* node) override { return node && CMethod::Load(node); }
    bool Save(CKeyNode* node) override { return node && CMethod::Save(node); }
    // The runtime base's copy; another kind of method is reported (and the
    // base part is still taken).
    CDataClass& operator=(const CDataClass& other) override {
        CMethod::operator=(other);
        if (!dynamic_cast<const Self*>(&other)) KvoAssertFailed(Self::kSource, __LINE__, Self::kKindCast);
        return *this;
    }
    // False when the base parts differ or the other is of another kind
    // (reported).
    bool operator==(const CDataClass& other) const override {
        if (!CMethod::operator==(other)) return false;
        if (dynamic_cast<const Self*>(&other)) return true;
        KvoAssertFailed(Self::kSource, __LINE__, Self::kKindCast);
        return false;
    }
    using CDataClass::operator!=;

    // Nothing to share, so binding always succeeds and there are no parts.
    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return nullptr; }
    CSpecificMethod* GetSpecific() const override { return nullptr; }
};
