/*
 * Collects the fractions of a run and answers the station's queries about them. A row with a part
 * number waits in m_Waiting while Settle corrects its tube and Keep notes its share; Release or
 * ReleaseAll then passes it through AddFinal into m_Rows, the only place the queries read. Settle
 * and Keep may come before the row itself, since their values are held by part number until
 * RemoveAll. Once a row is in m_Rows, neither of them changes it.
 */
#include "Pemra_FRCResultTable.h"

#include <algorithm>
#include <iterator>

#include "FRCTableColumns.h"
#include "PemraTexts.h"
#include "kvobase.h"
#include "pemra_texts.h"

namespace {
// The station's value kinds and cell styles, passed on as numbers.
enum : long { VALUE_TEXT = 0, VALUE_INTEGER = 4, VALUE_REAL = 5 };
enum : long { STYLE_NAME = 1, STYLE_NUMBER = 2, STYLE_TUBE = 3 };

// The runtime's texts of the table and its first four columns.
constexpr UINT kTableNameId = 8194;

// The order here must match the case numbers in GetCellValue. A new column needs an entry here, a
// case there and a higher kColumnCount; a missing entry would compile and be filled with zeros.
constexpr FRCTableColumn kColumns[CPemra_FRCResultTable::kColumnCount] = {
    {VALUE_INTEGER, 40, 0, 8215},
    {VALUE_REAL, 64, 2, 8216},
    {VALUE_REAL, 64, 2, 8217},
    {VALUE_TEXT, 160, 0, 8218},
    {VALUE_INTEGER, 48, 0, IDS_PEMRA_RESULT_TUBE},
    {VALUE_TEXT, 56, 0, IDS_PEMRA_RESULT_TUBE_ID},
    {VALUE_REAL, 64, 2, IDS_PEMRA_RESULT_VOLUME},
};
}  // namespace

void CPemra_FRCResultTable::AddResultRow(double start, double stop, int tube, LPCTSTR name, double volume,
                                         LPCTSTR tubeName, int portion) {
    CMyFRCResultTableRow row;
    row.m_dStartTime = start;
    row.m_dStopTime = stop;
    row.m_nTube = tube;
    row.m_strName = name ? name : L"";
    row.m_dVolume = volume;
    row.m_strTubeName = tubeName ? tubeName : L"";
    row.m_nPortion = portion;
    // Rows without a part number skip the waiting step and need no settle lock.
    if (portion < 0) {
        m_Rows.Add(row);
        return;
    }
    std::lock_guard<std::mutex> lock(m_SettleLock);
    // The part may have been settled before its row arrived; the settled tube and name then
    // replace those passed in.
    if (const auto settled = m_Settled.find(portion); settled != m_Settled.end()) {
        row.m_nTube = settled->second.first;
        row.m_strTubeName = settled->second.second;
    }
    // A second row for the same part replaces the one still waiting.
    m_Waiting[portion] = row;
}

void CPemra_FRCResultTable::Settle(int portion, int tube, LPCTSTR tubeName) {
    if (portion < 0) return;
    std::lock_guard<std::mutex> lock(m_SettleLock);
    const CString text = tubeName ? tubeName : L"";
    // Stored even when the row is already waiting, so a row added again for this part gets the
    // same place.
    m_Settled[portion] = {tube, text};
    if (const auto waiting = m_Waiting.find(portion); waiting != m_Waiting.end()) {
        waiting->second.m_nTube = tube;
        waiting->second.m_strTubeName = text;
    }
}

void CPemra_FRCResultTable::Keep(int portion, double share) {
    if (portion < 0) return;
    std::lock_guard<std::mutex> lock(m_SettleLock);
    // The share is only noted here, limited to 0 to 1; AddFinal applies it, so it has to arrive
    // before the part is released.
    m_Kept[portion] = std::clamp(share, 0.0, 1.0);
}

// The caller must hold m_SettleLock: it guards m_Kept, and std::mutex can't be locked again by the
// same thread. A volume of 2.0 with a share of 0.75 joins as 1.5. Without a noted share, or with
// tube 0, the volume stays whole.
void CPemra_FRCResultTable::AddFinal(CMyFRCResultTableRow row) {
    const auto kept = m_Kept.find(row.m_nPortion);
    if (kept != m_Kept.end() && row.m_nTube > 0) row.m_dVolume *= kept->second;
    m_Rows.Add(std::move(row));
}

// With parts 3, 4 and 5 waiting, Release(4) moves 3 and 4 into the table in that order and leaves
// 5. If part 4 itself isn't waiting, nothing moves, not even part 3.
void CPemra_FRCResultTable::Release(int portion) {
    std::lock_guard<std::mutex> lock(m_SettleLock);
    const auto waiting = m_Waiting.find(portion);
    if (waiting == m_Waiting.end()) return;
    // Parts end in order; one that ended before this part is final too.
    // The end is taken once, before anything is erased: erasing the part itself
    // leaves no node to step from.
    const auto end = std::next(waiting);
    for (auto it = m_Waiting.begin(); it != end; ++it) AddFinal(it->second);
    m_Waiting.erase(m_Waiting.begin(), end);
}

void CPemra_FRCResultTable::ReleaseAll() {
    std::lock_guard<std::mutex> lock(m_SettleLock);
    for (auto& [portion, row] : m_Waiting) AddFinal(row);
    m_Waiting.clear();
}

// The settle lock is held over all four lists, so no part can be released into the table while it
// is being emptied. Old settlements must go too, because a new run's parts would otherwise take
// the places stored under the same numbers.
void CPemra_FRCResultTable::RemoveAll() {
    std::lock_guard<std::mutex> lock(m_SettleLock);
    m_Settled.clear();
    m_Waiting.clear();
    m_Kept.clear();
    m_Rows.RemoveAll();
}

bool CPemra_FRCResultTable::GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows,
                                         long* cols) {
    if (m_nTableId.load() != -1) KvoAssertFailed(kSource, __LINE__, L"m_nFRCResultTable==-1");
    // The station's index becomes the identifier that GetColumnInfo and GetCellValue compare with,
    // so this call has to come before them.
    m_nTableId.store(index);
    if (tableId) *tableId = 0;
    name = LoadPemraText(kTableNameId);
    // Counts released rows only; parts still waiting are not included.
    if (rows) *rows = m_Rows.GetCount();
    if (cols) *cols = kColumnCount;
    return true;
}

bool CPemra_FRCResultTable::GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth,
                                          long* decimalPlaces, long* hidden, long* disabled, CString& name,
                                          CString&) {
    // A wrong identifier is asserted, but the query is still answered.
    if (tableId != m_nTableId.load()) KvoAssertFailed(kSource, __LINE__, L"GlobalID==m_nFRCResultTable");
    return DescribeFRCTableColumn(kColumns, kColumnCount, col, kSource, valueType, defaultWidth, decimalPlaces, hidden,
                                  disabled, name);
}

bool CPemra_FRCResultTable::GetCellValue(long tableId, long row, long col, CString& value, long& style) {
    if (tableId != m_nTableId.load()) KvoAssertFailed(kSource, __LINE__, L"GlobalID==m_nFRCResultTable");
    if (row < 0) {
        KvoAssertFailed(kSource, __LINE__, L"Row>=0");
        return false;
    }
    // One copy of the row, taken under the list's lock.
    CMyFRCResultTableRow r;
    // Fails for a row past the end of the list, which is asserted and answered with false.
    if (!m_Rows.GetRow(static_cast<int>(row), r)) {
        KvoAssertFailed(kSource, __LINE__, L"0");
        return false;
    }
    switch (col) {
        // The stored index starts at 0, the number shown at 1.
        case 0: value.Format(L"%i", r.m_nIndex + 1); style = STYLE_NAME; return true;
        // The times to the run clock's own resolution: the station writes
        // each instant with one text in all of a run's files.
        case 1: value.Format(L"%.10g", r.m_dStartTime); style = STYLE_NUMBER; return true;
        case 2: value.Format(L"%.10g", r.m_dStopTime); style = STYLE_NUMBER; return true;
        case 3: value = r.m_strName; style = STYLE_NAME; return true;
        case 4:
            // A fraction that reached no tube has none to show.
            if (r.m_nTube > 0) value.Format(L"%i", r.m_nTube);
            else value.Empty();
            style = STYLE_TUBE;
            return true;
        case 5: value = r.m_strTubeName; style = STYLE_TUBE; return true;
        // %g keeps six significant digits: 1.23456789 is shown as 1.23457.
        case 6: value.Format(L"%g", r.m_dVolume); style = STYLE_NUMBER; return true;
        default:
            KvoAssertFailed(kSource, __LINE__, L"0");
            return false;
    }
}
