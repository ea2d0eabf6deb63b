#include "TavraErrorIndexState.h"

#include <typeinfo>

bool CTavraErrorIndexState::IsReady() {
    CSingleLock lock(&m_Lock, TRUE);
    return CState::IsReady() && GetSecondFlag();
}

bool CTavraErrorIndexState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    if (m_nErrorIndex < 0) return CState::GetError(severity, code);
    if (severity) *severity = 5;
    if (code) *code = m_nErrorIndex;
    return true;
}

IState& CTavraErrorIndexState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    // A MathDetector state and a PDA state share this class but not their
    // meaning: only the same kind hands over its error index.
    if (typeid(other) == typeid(*this)) {
        auto& source = static_cast<const CTavraErrorIndexState&>(other);
        long index;
        {
            CSingleLock lock(&source.m_Lock, TRUE);
            index = source.m_nErrorIndex;
        }
        SetErrorIndex(index);
    }
    return CDetectorState::CopyFrom(other);
}

long CTavraErrorIndexState::GetErrorIndex() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nErrorIndex;
}

void CTavraErrorIndexState::SetErrorIndex(long index) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nErrorIndex = index;
}
