// CLCPoolMethod: the method pool of a pump channel. Its common part is the
// pump gradient, which every pump channel of a device shares through the
// device's common slot (the pool is built with sharing on); its specific
// part is the module's pump-specific method; CBaseLCMethod adds the two
// solvent indexes.
//
// The module's method class derives from it over its specific part and
// names itself (GetClassName). Made by the module's factory; bound by the
// runtime to its channel, or by the property control to the channel it
// edits for. AttachToDevice runs on the station's threads and the
// runtime's and holds the pool's lock; the data operations take no lock of
// their own (the gradient guards its table itself).
//
// Save writes the method as the module keeps it: the method text, the
// pump-specific keys and the gradient side by side in the node it is given
// (stored method files look so, and so does what GetMethod hands out). The
// station may instead wrap that in the child "LCSpecificMethod" with its own
// table beside it; Load reads the child where there is one, else the node
// itself when it holds a method of this class, so that a method handed out
// comes back whole.
#pragma once

#include <algorithm>

#include "BaseLCMethod.h"
#include "KeyNode.h"
#include "LCGradientCheck.h"
#include "LCSubDevice.h"
#include "PoolMethod.h"
#include "PumpGradient.h"
#include "kvobase.h"

namespace kvo::sdk::lc {

inline constexpr LPCTSTR kSpecificMethodChild = L"LCSpecificMethod";

inline bool Check(bool ok, int line, LPCTSTR expression) {
    if (!ok) KvoAssertFailed(L"LCPoolMethod.h", line, expression);
    return ok;
}

}  // namespace kvo::sdk::lc

template <class Specific, class Gradient = CPumpGradient>
class CLCPoolMethod : public CPoolMethod<Gradient, Specific>, public CBaseLCMethod {
public:
    using PoolBase = CPoolMethod<Gradient, Specific>;

    CLCPoolMethod() : PoolBase(TRUE) {}
    // A copy is detached, with the other's parts and indexes.
    CLCPoolMethod(const CLCPoolMethod& other) : PoolBase(other), CBaseLCMethod(other) {}
    CLCPoolMethod& operator=(const CLCPoolMethod& other) {
        operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    void SetDefault() override {
        CBasePoolMethod::SetDefault();
        ResetIndexes();
    }

    // The parts as the pool base copies them; the indexes only from a pump
    // pool of this same class.
    CDataClass& operator=(const CDataClass& a) override {
        CBasePoolMethod::operator=(a);
        auto* t = dynamic_cast<const CLCPoolMethod*>(&a);
        if (kvo::sdk::lc::Check(t != nullptr, __LINE__, L"t") && t != this) CopyIndexes(*t);
        return *this;
    }

    // Equal parts bound to the same solvent; the order index is the
    // station's bookkeeping and does not make two methods differ.
    bool operator==(const CDataClass& a) const override {
        if (!CBasePoolMethod::operator==(a)) return false;
        auto* t = dynamic_cast<const CLCPoolMethod*>(&a);
        if (!kvo::sdk::lc::Check(t != nullptr, __LINE__, L"t")) return false;
        return m_nSolventIndex.load() == t->m_nSolventIndex.load();
    }
    using CDataClass::operator!=;

    bool Save(CKeyNode* node) override {
        if (!node) return false;
        return SaveGradientAndSpecific(node);
    }

    // The parts come from the pump-specific child, or from the node itself
    // when it is a method of this class as Save writes it; a node with
    // neither loads nothing (the bound channel is told), and parts that do
    // not load are no failure. Once both indexes are known the node's table
    // is taken in the channel's solvent order, and only that can fail the
    // load.
    bool Load(CKeyNode* node) override {
        using kvo::sdk::lc::Check;
        if (!node) return false;
        if (!Check(this->GetSpecific() != nullptr, __LINE__, L"GetSpecific()")) return false;
        CKeyNode* parts = node->FindChild(kvo::sdk::lc::kSpecificMethodChild);
        if (!parts && SavedByThisClass(*node)) parts = node;
        NoteTableFaults(parts, node);
        Gradient* pg = GetGradient();
        if (!pg) return false;
        if (parts) {
            LoadGradientAndSpecific(parts);
        } else if (auto* lc = dynamic_cast<CLCSubDevice*>(this->m_pSubDevice)) {
            lc->OnNoSpecificMethod();
        }
        return ApplySolventOrder(node);
    }

    // The runtime loads the station's node into a fresh pool of the
    // module's, which knows nothing of this method's binding: the fresh
    // pool takes this method's indexes and places the node's table in the
    // bound solvent's column before this method takes its parts. The
    // indexes stay this method's; a table that cannot be placed leaves the
    // method untouched.
    bool TakeLoaded(CBasePoolMethod& loaded, CKeyNode* node) override {
        auto* t = dynamic_cast<CLCPoolMethod*>(&loaded);
        if (!kvo::sdk::lc::Check(t != nullptr, __LINE__, L"t")) return false;
        if (t != this) {
            t->CopyIndexes(*this);
            if (!t->ApplySolventOrder(node)) return false;
        }
        CBasePoolMethod::operator=(static_cast<const CDataClass&>(loaded));
        return true;
    }

    // Binds as the pool base does; the pool then delivers the bound
    // channel's solvent. Detaching (index -1) forgets the solvent.
    bool AttachToDevice(int index, CSubDevice* subDevice) override {
        CSingleLock lock(&this->m_Lock, TRUE);
        const bool result = PoolBase::AttachToDevice(index, subDevice);
        if (this->m_pSubDevice) {
            if (auto* lc = dynamic_cast<CLCSubDevice*>(this->m_pSubDevice)) m_nSolventIndex.store(lc->GetSolventIndex());
        } else if (index == -1) {
            m_nSolventIndex.store(kUnset);
        }
        return result;
    }

    // The gradient in force: the device's shared one while bound.
    Gradient* GetGradient() const {
        auto* pg = dynamic_cast<Gradient*>(this->GetCommon());
        kvo::sdk::lc::Check(pg != nullptr, __LINE__, L"pg");
        return pg;
    }

    // The method text, the specific part and the gradient into `node`.
    bool SaveGradientAndSpecific(CKeyNode* node) {
        CSpecificMethod* specific = nullptr;
        CCommonMethod* gradient = nullptr;
        if (!Parts(node, specific, gradient)) return false;
        CMethod::Save(node);
        specific->Save(node);
        gradient->Save(node);
        return true;
    }

    // Both parts are read whatever the other answered; true when both
    // loaded. The method text is optional.
    bool LoadGradientAndSpecific(CKeyNode* node) {
        CSpecificMethod* specific = nullptr;
        CCommonMethod* gradient = nullptr;
        if (!Parts(node, specific, gradient)) return false;
        CMethod::Load(node);
        const bool specificLoaded = specific->Load(node);
        const bool gradientLoaded = gradient->Load(node);
        return specificLoaded && gradientLoaded;
    }

private:
    // The refused rows of the method's own table and of the station's
    // beside it, each told once.
    void NoteTableFaults(const CKeyNode* parts, const CKeyNode* node) {
        m_TableFaults = PumpGradientFaults(parts);
        if (node == parts) return;
        for (const CPumpGradientFault& fault : PumpGradientFaults(node)) {
            auto told = [&](const CPumpGradientFault& f) { return f.m_Text == fault.m_Text; };
            if (std::none_of(m_TableFaults.begin(), m_TableFaults.end(), told)) m_TableFaults.push_back(fault);
        }
    }

    // A node that Save of this class filled: it carries the class name.
    bool SavedByThisClass(const CKeyNode& node) const {
        LPCTSTR name = this->GetClassName();
        CString saved;
        return name && node.GetValue(L"ClassName", saved) && saved == name;
    }

    // Once both indexes are known, the station's table in `node` is taken
    // in the channel's solvent order.
    bool ApplySolventOrder(CKeyNode* node) {
        const int solvent = m_nSolventIndex.load();
        const int order = m_nSolventOrderIndex.load();
        if (solvent == kUnset || order == kUnset) return true;
        Gradient* pg = GetGradient();
        return pg && pg->ApplySolventOrder(node, solvent, order, this->GetSpecific());
    }

    // Both parts for an exchange with `node`; false (a missing part
    // reported) when there is no node or a part is missing.
    bool Parts(CKeyNode* node, CSpecificMethod*& specific, CCommonMethod*& gradient) const {
        using kvo::sdk::lc::Check;
        if (!node) return false;
        specific = this->GetSpecific();
        if (!Check(specific != nullptr, __LINE__, L"GetSpecific()")) return false;
        gradient = this->GetCommon();
        return Check(gradient != nullptr, __LINE__, L"GetGradient()");
    }
};
