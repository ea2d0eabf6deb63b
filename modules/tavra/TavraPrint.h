// The base of the Tavra method prints: the title line's parts, the device's
// configurations and the printed method's common part, and the print cycle
// of a report laid out as one print table (prepared -> pages counted ->
// pages drawn -> table freed). A kind prints its own rows (FillTable).
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "PrintGrid.h"
#include "SDKPrint.h"

class CTavraCommonDetectorMethod;
class CTavraRWConfig;
class CTavraROConfig;

class CTavraPrint : public CSDKPrintOEM {
public:
    // The formats every Tavra report uses, by index.
    enum { FORMAT_TEXT = 0, FORMAT_TITLE = 1, FORMAT_FRAMED = 2 };
    static constexpr int kSpacerHeight = 10;
    static constexpr int kTableMargin = 3;

    CTavraPrint();
    // Frees a table a print left behind when the station never ended it.
    ~CTavraPrint() override;

    // Builds the report table; false (no table, the reason reported where
    // it is a fault of the caller) when something it needs is missing or a
    // table is still there.
    bool PreparePrinting(CPrintInfo* pInfo) override;
    // The table's width and tallest row; zero without a table.
    SIZE GetMinSize(CDC* pDC, CPrintInfo* pInfo) override;
    // Widens the table to the drawing rectangle (the DC's printable page
    // when the host has not set one yet), counts its pages from the print's
    // offsets and tells the print dialog the last page.
    void BeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    // Draws the rows of the print information's current page.
    void PrintPage(CDC* pDC, CPrintInfo* pInfo) override;
    // Frees the table.
    void EndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    // The first part of the title line: the station's text 10000 when it
    // gave a non-empty one, else the model name.
    virtual void GetTitle(CString& title);

    // The table while a print runs; null otherwise.
    const CPrintGrid* GetTable() const { return m_pPTable; }
    // The height of a text row for a font of logical height `fontHeight`.
    static int GetRowHeight(int fontHeight);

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

    // The record of the printed channel in one of the configurations'
    // vectors; null for a channel it does not hold.
    template <class Record>
    Record* ChannelRecord(std::vector<Record>& records) const {
        if (m_nSubDeviceIndex < 0 || static_cast<std::size_t>(m_nSubDeviceIndex) >= records.size()) return nullptr;
        return &records[static_cast<std::size_t>(m_nSubDeviceIndex)];
    }
    CTavraRWConfig* GetTavraRWConfig() const;
    CTavraROConfig* GetTavraROConfig() const;
    // The printed method's common part; null without one.
    CTavraCommonDetectorMethod* GetPrintCommon() const;
    // "<title> Method - <channel> (SN:<serial>)".
    CString MakeTitleLine(const CString& channelName);

    // A row of the table; `height` 0 is a text row.
    void AddRow(std::initializer_list<CPrintGridCell> cells, int height = 0);
    // A settings row: label (120 wide) and value (a share) pairs.
    void AddPairs(std::initializer_list<std::pair<CString, CString>> pairs);
    void AddSpacer();
    // The text of string `id` of the module.
    static CString Text(UINT id);

    CPrintGrid* m_pPTable = nullptr;

private:
    // The font height the table was made with (0: the station gave none;
    // the rows and formats get the real one when printing begins).
    int m_nTableFontHeight = 0;
};
