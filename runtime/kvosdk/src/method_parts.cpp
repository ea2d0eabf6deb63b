// The plain bases of the two method parts: no data but the common part's
// reference count.
#include "DataClass.h"

CCommonMethod::~CCommonMethod() = default;
void CCommonMethod::AddRef() { ++m_nRefCount; }
// Only counts: the object is not deleted here when the count reaches zero, the caller just gets
// what is left.
int CCommonMethod::Release() { return --m_nRefCount; }
void CCommonMethod::SetDefault() {}
// Copies nothing, so the target keeps its own reference count and whoever holds it stays counted.
CCommonMethod& CCommonMethod::operator=(const CCommonMethod&) { return *this; }
bool CCommonMethod::operator==(const CCommonMethod&) const { return true; }
void CCommonMethod::Save(CKeyNode*) {}
// No values are read here; a null node is the one input refused.
bool CCommonMethod::Load(CKeyNode* node) { return node != nullptr; }

CSpecificMethod::~CSpecificMethod() = default;
void CSpecificMethod::SetDefault() {}
CSpecificMethod& CSpecificMethod::operator=(const CSpecificMethod&) { return *this; }
bool CSpecificMethod::operator==(const CSpecificMethod&) const { return true; }
void CSpecificMethod::Save(CKeyNode*) {}
bool CSpecificMethod::Load(CKeyNode* node) { return node != nullptr; }
