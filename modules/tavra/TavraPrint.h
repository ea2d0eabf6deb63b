// The base of the Tavra method prints: the title line's parts, the device's
// configurations, the printed method's common part and the checks of a
// preparation; the table and the print cycle (prepared -> pages counted ->
// pages drawn -> table freed) are the shared table print's. A kind prints
// its own rows (FillTable). Station's print thread only.
#pragma once

#include "SDKTablePrint.h"

class CTavraCommonDetectorMethod;
class CTavraRWConfig;
class CTavraROConfig;

class CTavraPrint : public CSDKTablePrint {
public:
    CTavraPrint();
    ~CTavraPrint() override;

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
        int lineChannel;  // "pSC"
        int lineConfig;   // "pRW"
        int lineCommon;   // "pC"
        int lineTable;    // "m_pPTable == 0"
    };
    virtual Checks GetChecks() const = 0;
    // Fills the rows after the title and the spacer below it.
    virtual void FillTable(const CTavraCommonDetectorMethod& common) = 0;

    CTavraRWConfig* GetTavraRWConfig() const;
    CTavraROConfig* GetTavraROConfig() const;
    // The printed method's common part; null without one.
    CTavraCommonDetectorMethod* GetPrintCommon() const;
    // "<title> Method - <channel> (SN:<serial>)".
    CString MakeTitleLine(const CString& channelName);

    // The text of string `id` of the module.
    static CString Text(UINT id);
};
