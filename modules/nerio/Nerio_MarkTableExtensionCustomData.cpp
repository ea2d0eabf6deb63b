/*
 * Saves, copies and compares a record without fields of its own by handing the work to the method
 * base, adding a check for a null node and one for the other object's class.
 */
#include "Nerio_MarkTableExtensionCustomData.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CNerio_MarkTableExtensionCustomData";
constexpr LPCTSTR kCast = L"dynamic_cast<const CNerio_MarkTableExtensionCustomData *>(&a)";
}  // namespace

CNerio_MarkTableExtensionCustomData::CNerio_MarkTableExtensionCustomData() {
    CNerio_MarkTableExtensionCustomData::SetDefault();
}

CNerio_MarkTableExtensionCustomData::~CNerio_MarkTableExtensionCustomData() = default;

bool CNerio_MarkTableExtensionCustomData::Save(CKeyNode* node) { return node && CMethod::Save(node); }

CDataClass& CNerio_MarkTableExtensionCustomData::operator=(const CDataClass& a) {
    // The base part is copied before the class is checked, so a reported object has already been
    // copied from.
    CMethod::operator=(a);
    if (!dynamic_cast<const CNerio_MarkTableExtensionCustomData*>(&a)) KvoAssertFailed(kSource, __LINE__, kCast);
    return *this;
}

bool CNerio_MarkTableExtensionCustomData::operator==(const CDataClass& a) const {
    // Differing base parts end the comparison here, before a foreign class would be reported.
    if (!CMethod::operator==(a)) return false;
    if (!dynamic_cast<const CNerio_MarkTableExtensionCustomData*>(&a)) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return true;
}
