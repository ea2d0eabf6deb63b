// The base of the method prints laid out as one print table: the table
// (owned by the print; made by a kind's preparation, freed when printing
// ends or with the print), the three formats these reports share, the row
// helpers, and the print cycle (prepared -> pages counted -> pages drawn ->
// table freed). A kind checks what it prints and fills its own rows. Called
// on the station's print thread only.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "PrintGrid.h"
#include "SDKPrint.h"

template <class PrintBase>
class CSDKTablePrintT : public PrintBase {
public:
    // The formats every table report uses, by index.
    enum { FORMAT_TEXT = 0, FORMAT_TITLE = 1, FORMAT_FRAMED = 2 };
    static constexpr int kSpacerHeight = 10;
    static constexpr int kTableMargin = 3;
    static constexpr int kLabelWidth = 120;

    CSDKTablePrintT();
    // Frees a table a print left behind when the station never ended it.
    ~CSDKTablePrintT() override;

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

    // The table while a print runs; null otherwise.
    const CPrintGrid* GetTable() const { return m_pPTable; }
    // The height of a text row for a font of logical height `fontHeight`.
    static int GetRowHeight(int fontHeight);

protected:
    // Makes the table with the three formats in the print's font. A table
    // still there is the caller's fault: reported at `source`/`line`
    // ("m_pPTable == 0") and false, the table kept.
    bool MakeTable(LPCTSTR source, int line);
    // A row of the table; `height` 0 is a text row.
    void AddRow(std::initializer_list<CPrintGridCell> cells, int height = 0);
    // A settings row: label and value (a share) pairs. The labels are
    // kLabelWidth wide, or as wide as the widest label in the print's font
    // when that is wider (fitted when printing begins), so none is cut.
    void AddPairs(std::initializer_list<std::pair<CString, CString>> pairs);
    void AddSpacer();
    // The record of the printed subdevice in one of a configuration's
    // vectors; null for an index it does not hold.
    template <class Record>
    Record* ChannelRecord(std::vector<Record>& records) const {
        const int index = this->m_nSubDeviceIndex;
        if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return nullptr;
        return &records[static_cast<std::size_t>(index)];
    }

    CPrintGrid* m_pPTable = nullptr;

private:
    // The font height the table was made with (0: the station gave none;
    // the rows and formats get the real one when printing begins).
    int m_nTableFontHeight = 0;
    // Where AddPairs put its labels: (row, cell).
    std::vector<std::pair<int, int>> m_LabelCells;
    // The print's font settled for `pDC` (the station's, or the default),
    // the rows and formats made in another one brought to it, the labels
    // fitted to their text in it.
    void SettleFont(CDC* pDC);
    void FitLabels(CDC* pDC);
    // Widens the fixed columns of each framed table (a run of rows with
    // framed cells) to their widest text in the print's font, when the
    // widened table still fits the table's width: headings such as
    // "Reference WL [nm]" are wider than the width their kind gives them.
    void FitFramedColumns(CDC* pDC);
    void FitFramedBlock(CDC* pDC, int first, int end, int available);
    bool HasFramedCell(int row) const;
};

extern template class CSDKTablePrintT<CSDKPrintOEM>;
extern template class CSDKTablePrintT<CLCPrintOEM>;
using CSDKTablePrint = CSDKTablePrintT<CSDKPrintOEM>;
using CLCTablePrint = CSDKTablePrintT<CLCPrintOEM>;
