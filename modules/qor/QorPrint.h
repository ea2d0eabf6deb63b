// The base of the Qor method prints: the title line's parts, the device's
// configurations, the printed method's common part and the checks of a
// preparation; the table and the print cycle are the shared table print's.
// A kind fills its own rows (FillTable). Station's print thread only.
#pragma once

#include "SDKTablePrint.h"

class CQorCommonDetectorMethod;
class CQorRWConfig;
class CQorROConfig;

class CQorPrint : public CSDKTablePrint {
public:
    // Builds the report table; false (no table, the reason reported where
    // it is a fault of the caller) when something it needs is missing or a
    // table is still there.
    bool PreparePrinting(CPrintInfo* pInfo) override;

    // The first part of the title line: the station's text 10000 when it
    // gave a non-empty one, else the model name.
    virtual void GetTitle(CString& title);

protected:
    // Where the preparation's assertions point.
    struct Checks {
        LPCTSTR source;
        int lineChannel;   // "pSC"
        int lineConfig;    // "pRW"
        int lineReadOnly;  // "pRO"; 0: the kind prints without one
        int lineCommon;    // "pC"
        int lineTable;     // "m_pPTable == 0"
    };
    virtual Checks GetChecks() const = 0;
    // Fills the rows after the title.
    virtual void FillTable(const CQorCommonDetectorMethod& common) = 0;

    CQorRWConfig* GetQorRWConfig() const;
    CQorROConfig* GetQorROConfig() const;
    // The text of string `id` of the module.
    static CString Text(UINT id);
};

// The entry `index` of a list that a null pointer ends; a value outside the
// list (a method from elsewhere) is shown as its number, so the report
// never names a setting the method does not hold.
CString QorListText(const LPCTSTR* list, long index);
// The same for a list of string ids that 0 ends.
CString QorListText(const UINT* ids, long index);
