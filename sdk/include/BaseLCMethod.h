// CBaseLCMethod: the two solvent indexes a pump method carries beside its
// parts, a mix-in of the pump method pool (CLCPoolMethod). The solvent-order
// index is the one the station passes with each ILC::SetMethod; COMLC keeps
// it consistent on the station's thread before and after the method goes to
// the channel. The solvent index is the gradient column of the channel the
// method is bound to. -1 means unset for both. No lock: only the station's
// calls on the pump object touch the solvent-order index.
#pragma once

class CBaseLCMethod {
public:
    CBaseLCMethod() = default;

    // An unset index takes `index`; a set one answers whether it is `index`
    // and stays.
    virtual bool SyncSolventOrderIndex(int index) {
        if (m_nSolventOrderIndex == -1) {
            m_nSolventOrderIndex = index;
            return true;
        }
        return m_nSolventOrderIndex == index;
    }
    virtual int GetSolventOrderIndex() { return m_nSolventOrderIndex; }
    // The solvent index stays: it belongs to the channel, not the station.
    virtual void ResetSolventOrderIndex() { m_nSolventOrderIndex = -1; }

    int m_nSolventOrderIndex = -1;
    int m_nSolventIndex = -1;

protected:
    // The pool that mixes this in owns and deletes it.
    ~CBaseLCMethod() = default;
    CBaseLCMethod(const CBaseLCMethod&) = default;
    CBaseLCMethod& operator=(const CBaseLCMethod&) = default;
};
