#include "DataClass.h"

// A configuration's fields are whatever its Save writes, so a whole copy
// and a comparison go through the saved trees.
CDataClass& CROConfig::operator=(const CDataClass& other) {
    CopyBySaving(other);
    return *this;
}

bool CROConfig::operator==(const CDataClass& other) const { return SavedEqual(other); }

// By the configuration's own assignment: a module's class copies its members,
// among them some that are never saved (the last connection test's result),
// which a copy through the saved tree would lose; the base copies that way.
bool CROConfig::CopyFrom(const CROConfig* other) {
    if (!other) return false;
    static_cast<CDataClass&>(*this) = *other;
    return true;
}
