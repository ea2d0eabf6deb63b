/*
 * Holds one solvent order index in an atomic: the first index offered after a reset wins, later
 * ones must equal it.
 */
#include "BaseLCMethod.h"

bool CBaseLCMethod::SyncSolventOrderIndex(int index) {
    int expected = kUnset;
    if (m_nSolventOrderIndex.compare_exchange_strong(expected, index)) return true;
    // A failed exchange has put the stored index into `expected`.
    return expected == index;
}

int CBaseLCMethod::GetSolventOrderIndex() { return m_nSolventOrderIndex.load(); }

void CBaseLCMethod::ResetSolventOrderIndex() { m_nSolventOrderIndex.store(kUnset); }
