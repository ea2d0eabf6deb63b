// COMNerio_MarkTableExtensionProperty: the property control of the Nerio
// mark-table extension (class CclsNerio_MarkTableExtensionProperty). It
// loads the extension's custom data (CNerio_MarkTableExtensionCustomData)
// from the station's tree and saves it back, and shows no page: the data
// has nothing to edit. Created by the station through the module's class
// factory and hosted in its extension window; the window's thread.
#pragma once

#include "COMExtensionProperty.h"
#include "COMNerio_MarkTableExtension.h"
#include "NerioClassIds.h"
#include "Nerio_MarkTableExtensionCustomData.h"
#include "nerio_extension_ids.h"

class ATL_NO_VTABLE COMNerio_MarkTableExtensionProperty
    : public COMExtensionProperty<COMNerio_MarkTableExtensionProperty, CNerio_MarkTableExtensionCustomData,
                                  &NERIO_LIBID, &NERIO_CLSID_MARK_TABLE_EXTENSION_PROPERTY, kNerioProgramName> {
public:
    static constexpr UINT kClassNameId = IDS_NERIO_EXTENSION_PROPERTY_CLASS;
};
