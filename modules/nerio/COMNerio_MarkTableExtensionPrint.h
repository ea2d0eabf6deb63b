// COMNerio_MarkTableExtensionPrint: the print object of the Nerio
// mark-table extension (class CclsNerio_MarkTableExtensionPrint). The
// module's factory makes prints for the collector only, so PrintInit finds
// no print to drive: it answers E_FAIL, SetCustomData E_FAIL and every
// print step E_INVALIDARG. Created by the station through the module's
// class factory; any thread, one call at a time.
#pragma once

#include "COMExtensionPrint.h"
#include "COMNerio_MarkTableExtension.h"
#include "NerioClassIds.h"
#include "nerio_extension_ids.h"

class ATL_NO_VTABLE COMNerio_MarkTableExtensionPrint
    : public COMExtensionPrint<COMNerio_MarkTableExtensionPrint, &NERIO_LIBID,
                               &NERIO_CLSID_MARK_TABLE_EXTENSION_PRINT, kNerioProgramName> {
public:
    static constexpr UINT kClassNameId = IDS_NERIO_EXTENSION_PRINT_CLASS;
};
