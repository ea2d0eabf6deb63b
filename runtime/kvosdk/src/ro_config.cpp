#include "DataClass.h"

// A configuration's fields are whatever its Save writes, so a whole copy
// and a comparison go through the saved trees.
CDataClass& CROConfig::operator=(const CDataClass& other) {
    CopyBySaving(other);
    return *this;
}

bool CROConfig::operator==(const CDataClass& other) const { return SavedEqual(other); }

bool CROConfig::CopyFrom(const CROConfig* other) { return other && CopyBySaving(*other); }
