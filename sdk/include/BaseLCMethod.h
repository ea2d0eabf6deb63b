// CBaseLCMethod: the two solvent indexes every pump method carries beside
// its gradient and specific part (a mix-in of the pump method pool).
//
// The solvent index is the gradient column the bound pump channel delivers;
// it follows the pool's binding (CLCPoolMethod::AttachToDevice). The
// solvent-order index is the column the station's method node gives that
// channel's solvent; the first ILC::SetMethod for the method sets it, and
// every later one must agree with it.
//
// Owned by the pool that mixes it in. The station's threads set the order
// index while the runtime's threads read both (a method's load and
// comparison take no pool lock), so both are atomics and the set-if-unset
// of SyncSolventOrderIndex is one compare-and-swap: two callers cannot both
// find the index unset.
#pragma once

#include <atomic>
#include <vector>

#include "kvo/win/cstring.h"
#include "LCGradientCheck.h"

class CBaseLCMethod {
public:
    static constexpr int kUnset = -1;

    CBaseLCMethod() = default;
    CBaseLCMethod(const CBaseLCMethod& other)
        : m_nSolventOrderIndex(other.m_nSolventOrderIndex.load()), m_nSolventIndex(other.m_nSolventIndex.load()) {}
    CBaseLCMethod& operator=(const CBaseLCMethod& other) {
        CopyIndexes(other);
        return *this;
    }

    // Takes `index` when none is set (true); otherwise true exactly when
    // `index` is the one set, which then stays.
    virtual bool SyncSolventOrderIndex(int index);
    virtual int GetSolventOrderIndex();
    // Unsets the order index; the solvent index stays with the binding.
    virtual void ResetSolventOrderIndex();

    int GetSolventIndex() const { return m_nSolventIndex.load(); }

    // What the last node the method was loaded from held in its gradient
    // tables that the pump layer refuses (LCGradientCheck.h), for the
    // method check to tell; a copy starts without any.
    const std::vector<CPumpGradientFault>& GetTableFaults() const { return m_TableFaults; }

protected:
    // Not deleted through the mix-in: the pool owns it.
    ~CBaseLCMethod() = default;

    void ResetIndexes() {
        m_nSolventOrderIndex.store(kUnset);
        m_nSolventIndex.store(kUnset);
    }
    void CopyIndexes(const CBaseLCMethod& other) {
        m_nSolventOrderIndex.store(other.m_nSolventOrderIndex.load());
        m_nSolventIndex.store(other.m_nSolventIndex.load());
    }

    std::atomic<int> m_nSolventOrderIndex{kUnset};
    std::atomic<int> m_nSolventIndex{kUnset};
    std::vector<CPumpGradientFault> m_TableFaults;
};
