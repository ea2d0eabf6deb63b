/*
 * Both operators let the runtime's CMethod do its part before looking at the other object's kind,
 * so a foreign method is reported only after its base part was copied or found equal.
 */
#include "FRCMethod.h"

#include "kvobase.h"

CDataClass& CFRCMethod::operator=(const CDataClass& other) {
    CMethod::operator=(other);
    if (!dynamic_cast<const CFRCMethod*>(&other))
        KvoAssertFailed(kSource, __LINE__, L"dynamic_cast<const CFRCMethod *>(& a)");
    return *this;
}

bool CFRCMethod::operator==(const CDataClass& other) const {
    if (!CMethod::operator==(other)) return false;
    if (!dynamic_cast<const CFRCMethod*>(&other)) {
        KvoAssertFailed(kSource, __LINE__, L"dynamic_cast<const CFRCMethod *>(& a)");
        return false;
    }
    return true;
}
