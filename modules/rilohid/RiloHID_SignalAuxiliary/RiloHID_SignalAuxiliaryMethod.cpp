/*
 * Gives the signal method its defaults, copying, comparison and key-tree storage by passing them
 * to the runtime's method class, adding no data of its own.
 */
#include "RiloHID_SignalAuxiliaryMethod.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kCast = L"dynamic_cast<const CRiloHID_SignalAuxiliaryMethod *>(& a)";
}  // namespace

CRiloHID_SignalAuxiliaryMethod::CRiloHID_SignalAuxiliaryMethod() : CBasePoolMethod(FALSE) { SetDefault(); }

CRiloHID_SignalAuxiliaryMethod::CRiloHID_SignalAuxiliaryMethod(const CRiloHID_SignalAuxiliaryMethod& other)
    : CBasePoolMethod(FALSE) {
    CMethod::operator=(static_cast<const CDataClass&>(other));
}

bool CRiloHID_SignalAuxiliaryMethod::Load(CKeyNode* node) { return node && CMethod::Load(node); }

bool CRiloHID_SignalAuxiliaryMethod::Save(CKeyNode* node) { return node && CMethod::Save(node); }

CDataClass& CRiloHID_SignalAuxiliaryMethod::operator=(const CDataClass& other) {
    // Runs before the class check, so a source of another class is reported only after the
    // runtime's assignment has been done.
    CMethod::operator=(other);
    if (!dynamic_cast<const CRiloHID_SignalAuxiliaryMethod*>(&other)) KvoAssertFailed(kSource, __LINE__, kCast);
    return *this;
}

bool CRiloHID_SignalAuxiliaryMethod::operator==(const CDataClass& other) const {
    // Here the class is checked first, so a method of another class is unequal whatever its
    // contents.
    if (!dynamic_cast<const CRiloHID_SignalAuxiliaryMethod*>(&other)) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return CMethod::operator==(other);
}
