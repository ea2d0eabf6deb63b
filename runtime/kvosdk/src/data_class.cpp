/*
 * Gives data objects loading, saving, comparing and copying through key trees. LoadChild and
 * SaveChild choose a child node and pass it to Load and Save; SavedEqual and CopyBySaving write to
 * temporary trees, so only what Save writes takes part.
 */
#include <typeinfo>

#include "DataClass.h"

CDataClass::~CDataClass() = default;

void CDataClass::SetDefault() {}

bool CDataClass::LoadChild(LPCTSTR name, CKeyNode* node) {
    if (!node || !name) return false;
    CKeyNode* child = node->FindChild(name);
    return child && Load(child);
}

bool CDataClass::SaveChild(LPCTSTR name, CKeyNode* node) {
    if (!node || !name) return false;
    CKeyNode* child = node->AddChild(name);
    return child && Save(child);
}

bool CDataClass::Load(CKeyNode* node) { return node != nullptr; }

bool CDataClass::Save(CKeyNode* node) {
    if (!node) return false;
    if (LPCTSTR name = GetClassName()) node->SetValue(L"ClassName", name);
    return true;
}

CDataClass& CDataClass::operator=(const CDataClass&) { return *this; }

bool CDataClass::operator==(const CDataClass& other) const { return typeid(*this) == typeid(other); }

bool CDataClass::SavedEqual(const CDataClass& other) const {
    if (typeid(*this) != typeid(other)) return false;
    // Save is not const in the module classes' signatures; saving changes
    // nothing in the object.
    CKeyNode mine(L"a"), theirs(L"a");
    if (!const_cast<CDataClass*>(this)->Save(&mine)) return false;
    if (!const_cast<CDataClass&>(other).Save(&theirs)) return false;
    return mine == theirs;
}

bool CDataClass::CopyBySaving(const CDataClass& other) {
    if (this == &other) return true;
    CKeyNode tree(L"copy");
    if (!const_cast<CDataClass&>(other).Save(&tree)) return false;
    // Defaults are set after the successful Save, so a failed one leaves the object as it was, and
    // before Load, so that values absent from the tree can fall back to them.
    SetDefault();
    return Load(&tree);
}
