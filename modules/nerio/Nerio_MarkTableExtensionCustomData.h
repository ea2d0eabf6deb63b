// CNerio_MarkTableExtensionCustomData: the custom data of the Nerio
// mark-table extension, which the station keeps in its own files and the
// extension's property control loads, edits and saves. The extension keeps
// no table of its own, so the record is the runtime's method base alone
// under its own class name. A plain data object of the property control
// (its window thread).
#pragma once

#include "DataClass.h"

class CNerio_MarkTableExtensionCustomData : public CMethod {
public:
    // At the method base's defaults.
    CNerio_MarkTableExtensionCustomData();
    CNerio_MarkTableExtensionCustomData(const CNerio_MarkTableExtensionCustomData&) = default;
    ~CNerio_MarkTableExtensionCustomData() override;

    LPCTSTR GetClassName() const override { return L"Nerio_MarkTableExtensionCustomData"; }
    // Nothing is written for a null node.
    bool Save(CKeyNode* node) override;
    // The method base's part; another class is reported.
    CDataClass& operator=(const CDataClass& other) override;
    // Equal method base parts of the same class; another class is reported
    // (and unequal).
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
};
