/*
 * Shows a method's wavelength program as an editable grid and carries each change back into the
 * method's table. Grid row 0 is the header, rows 1 to n are the program and row n + 1 is the empty
 * entry row, so grid row r stands for table row r - 1. A typed value passes ValidateEdit, which
 * normalises the text, then OnCellChanged, which updates the table; after a time edit
 * OnEndEditCell stores the sorted rows again. Menu commands work the other way round: OnCommand
 * has InsertRow or RemoveRow change the table, and LoadRows rebuilds the grid from it.
 */
#include "WLTableCtrl.h"

#include <cwchar>
#include <limits>

#include "GridCellNumeric.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoTexts.h"
#include "kvobase.h"
#include "ulvo_pages_ids.h"

namespace {

constexpr LPCTSTR kWLTableSource = L"WLTableCtrl";
constexpr UINT kWLCellFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kWLHeadFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

double WLTableDecimal(const CString& text) { return text.IsEmpty() ? 0.0 : std::wcstod(text.GetString(), nullptr); }
// Reading stops at the first character that is not part of a whole number, so "254.7" gives 254
// and text without a leading number gives 0.
long WLTableInteger(const CString& text) { return text.IsEmpty() ? 0 : std::wcstol(text.GetString(), nullptr, 10); }

}  // namespace

// Infinite limits let ClampWavelength pass every finite value until a range is set.
CWLTableCtrl::CWLTableCtrl()
    : m_dMinWL(-std::numeric_limits<double>::infinity()), m_dMaxWL(std::numeric_limits<double>::infinity()) {}

CWLTableCtrl::~CWLTableCtrl() = default;

void CWLTableCtrl::AttachMethod(CUlvoCommonDetectorMethod* method) {
    if (!method) {
        KvoAssertFailed(kWLTableSource, 42, L"_pMethod != 0");
        return;
    }
    m_pMethod = method;
    m_dMinWL = -std::numeric_limits<double>::infinity();
    m_dMaxWL = std::numeric_limits<double>::infinity();

    SetColumnCount(COLUMNS);
    SetFixedColumnCount(1);
    // Cutting the grid down to the header drops the rows of a method attached before.
    SetRowCount(1);
    SetItemText(0, TIME_COLUMN, L"Time [min.]");
    SetItemText(0, WAVELENGTH_COLUMN, L"Wavelength [nm]");
    SetItemFormat(0, TIME_COLUMN, kWLHeadFormat);
    SetItemFormat(0, WAVELENGTH_COLUMN, kWLHeadFormat);
    SetFixedRowCount(1);
    AutoSizeRow(0);
    AutoSizeColumns(GVS_HEADER);
    // The number column holds two digits; what it leaves of the window goes
    // to the time and wavelength columns alike.
    SetItemText(0, NUMBER_COLUMN, L"99");
    AutoSizeColumn(NUMBER_COLUMN, GVS_HEADER);
    SetItemText(0, NUMBER_COLUMN, L"");
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        const int used =
            GetColumnWidth(NUMBER_COLUMN) + GetColumnWidth(TIME_COLUMN) + GetColumnWidth(WAVELENGTH_COLUMN);
        // Half of the free width goes to each column: a window of 300 with 200 used gives each 50
        // more. When the columns already fill the window the result is not positive and they keep
        // their widths.
        const int extra = (client.Width() - used) / 2;
        if (extra > 0) {
            SetColumnWidth(TIME_COLUMN, GetColumnWidth(TIME_COLUMN) + extra);
            SetColumnWidth(WAVELENGTH_COLUMN, GetColumnWidth(WAVELENGTH_COLUMN) + extra);
        }
    }
    LoadRows();
    // The comparison by value also keeps the entry row at the bottom, because its time is empty.
    // OnEndEditCell relies on the sort after each edit that is switched on below.
    SetCompareFunction(CompareTimeCells);
    SetSortColumn(TIME_COLUMN);
    SetSortAscending(TRUE);
    SetSortOnEdit(TRUE);
}

void CWLTableCtrl::SetWavelengthRange(double minimum, double maximum) {
    m_dMinWL = minimum;
    m_dMaxWL = maximum < minimum ? minimum : maximum;
}

double CWLTableCtrl::ClampWavelength(double value) const {
    if (value < m_dMinWL) return m_dMinWL;
    if (value > m_dMaxWL) return m_dMaxWL;
    return value;
}

// Prepares a row as a blank one: both value cells end up empty, so a caller fills in values only
// after this call.
void CWLTableCtrl::SetRowShape(int row) {
    SetItemTextFmt(row, NUMBER_COLUMN, L"%d", row);
    SetItemFormat(row, NUMBER_COLUMN, kWLCellFormat);
    SetCellType(row, TIME_COLUMN, RUNTIME_CLASS(CGridCellNumericUDbl));
    SetCellType(row, WAVELENGTH_COLUMN, RUNTIME_CLASS(CGridCellNumericUInt));
    SetItemFormat(row, TIME_COLUMN, kWLCellFormat);
    SetItemFormat(row, WAVELENGTH_COLUMN, kWLCellFormat);
    SetItemText(row, TIME_COLUMN, L"");
    SetItemText(row, WAVELENGTH_COLUMN, L"");
}

void CWLTableCtrl::LoadRows() {
    if (!m_pMethod) return;
    const CWLTable& table = m_pMethod->m_WLTable;
    const int count = table.GetCount();
    // For three program rows the grid gets the header and three rows here, and the entry row makes
    // five. DataRows takes two off again and answers 3, so it is right only while both extra rows
    // exist.
    SetRowCount(1 + count);
    for (int r = 1; r <= count; ++r) {
        const CWLItem& item = table.GetRow(r - 1);
        SetRowShape(r);
        SetItemTextFmt(r, TIME_COLUMN, L"%.2lf", item.m_dTime);
        // The cell shows whole nanometres, the fraction being cut off. StoreRows reads the cells
        // back, so after it the table holds the numbers as shown.
        SetItemTextFmt(r, WAVELENGTH_COLUMN, L"%u", static_cast<unsigned>(item.m_dWavelength));
    }
    AppendEmptyRow();
}

void CWLTableCtrl::AppendEmptyRow() {
    const int row = GetRowCount();
    SetRowCount(row + 1);
    SetRowShape(row);
}

void CWLTableCtrl::StoreRows() {
    if (!m_pMethod) return;
    CWLTable& table = m_pMethod->m_WLTable;
    // The entry row is not counted, and rows beyond the program's limit are not stored.
    const int count = std::min<int>(DataRows(), MAX_ROWS);
    table.SetCount(count);
    for (int i = 0; i < count; ++i) {
        table.GetRow(i).m_dTime = WLTableDecimal(GetItemText(i + 1, TIME_COLUMN));
        table.GetRow(i).m_dWavelength = static_cast<double>(WLTableInteger(GetItemText(i + 1, WAVELENGTH_COLUMN)));
    }
}

void CWLTableCtrl::ClearRows() {
    if (!m_pMethod) return;
    // The rows return to their defaults too: a row added to the emptied
    // program starts at time 0.
    m_pMethod->m_WLTable.RemoveRows(0, MAX_ROWS - 1);
    m_pMethod->m_WLTable.SetCount(0);
    LoadRows();
}

// Numbers the rows from top to bottom as they now stand; the entry row gets the number its program
// row would have.
void CWLTableCtrl::Renumber() {
    for (int r = 1; r < GetRowCount(); ++r) SetItemTextFmt(r, NUMBER_COLUMN, L"%d", r);
}

int CALLBACK CWLTableCtrl::CompareTimeCells(LPARAM lParam1, LPARAM lParam2, LPARAM) {
    auto value = [](LPARAM cell) {
        auto* c = reinterpret_cast<CGridCellBase*>(cell);
        const LPCTSTR text = c ? c->GetText() : nullptr;
        // Read as a number, an empty text would give 0 and sort the entry row to the top. Two
        // empty times are both infinite and compare equal.
        if (!text || !*text) return std::numeric_limits<double>::infinity();
        return std::wcstod(text, nullptr);
    };
    const double a = value(lParam1), b = value(lParam2);
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

BOOL CWLTableCtrl::ValidateEdit(int nRow, int nCol, CString& str) {
    if (!CGridCtrl::ValidateEdit(nRow, nCol, str)) return FALSE;
    if (nRow <= 0) {
        KvoAssertFailed(kWLTableSource, __LINE__, L"nRow > 0");
        return FALSE;
    }
    if (nCol <= 0) {
        KvoAssertFailed(kWLTableSource, __LINE__, L"nCol > 0");
        return FALSE;
    }
    const int entryRow = DataRows() + 1;
    if (nCol == TIME_COLUMN) {
        // Emptying the last row's time takes that row out of the program. Its wavelength is
        // cleared as well, since OnCellChanged turns the row into the blank entry row.
        if (nRow == DataRows() && str.IsEmpty()) {
            SetItemText(nRow, WAVELENGTH_COLUMN, L"");
            return TRUE;
        }
        if (nRow == entryRow && str.IsEmpty()) return TRUE;
        // A full program takes no further row; the entry row must not show
        // a time that no table row holds.
        if (nRow == entryRow && nRow > MAX_ROWS) return FALSE;
        // Gives the time two decimals, so "3" becomes "3.00". An emptied time in a row above the
        // last becomes "0.00" and stays in the program.
        str.Format(L"%.2lf", WLTableDecimal(str));
        return TRUE;
    }
    if (nCol == WAVELENGTH_COLUMN) {
        // Only a program row can take a wavelength. In the entry row the text is emptied, because
        // a row begins with its time.
        if (nRow < entryRow)
            str.Format(L"%.0lf", ClampWavelength(static_cast<double>(WLTableInteger(str))));
        else
            str.Empty();
    }
    return TRUE;
}

void CWLTableCtrl::OnCellChanged(int nRow, int nCol, const CString& str) {
    if (nRow < 1 || nCol < 1 || !m_pMethod) return;
    CWLTable& table = m_pMethod->m_WLTable;
    // Counted before any row is added or deleted, so the tests below see the grid as it was at the
    // edit.
    const int dataRows = DataRows();
    if (nCol == TIME_COLUMN) {
        if (nRow == dataRows + 1) {
            if (nRow > MAX_ROWS || str.IsEmpty()) return;
            // The new entry row must exist before StoreRows runs, since DataRows leaves out the
            // last grid row. With three program rows, a time typed in row 4 adds row 5, and row 4
            // then counts as data.
            AppendEmptyRow();
            Invalidate();
            table.SetCount(table.GetCount() + 1);
            StoreRows();
        } else if (nRow == dataRows && str.IsEmpty()) {
            // The emptied row becomes the entry row.
            DeleteRow(nRow + 1);
            // With three program rows, emptying row 3 deletes the old entry row 4, and row 3 takes
            // its place.
            Invalidate();
            table.SetCount(table.GetCount() - 1);
        } else {
            StoreRows();
        }
    } else if (nCol == WAVELENGTH_COLUMN && nRow <= dataRows) {
        // A wavelength does not affect the order of the rows, so writing the one value is enough.
        table.GetRow(nRow - 1).m_dWavelength = static_cast<double>(WLTableInteger(str));
    }
}

void CWLTableCtrl::OnEndEditCell(int nRow, int nCol, CString str) {
    CGridCtrl::OnEndEditCell(nRow, nCol, str);
    // A time edit has just been sorted into place: the table takes the
    // grid's order, so the program stays ascending in time.
    if (m_pMethod && nCol == TIME_COLUMN) {
        StoreRows();
        Renumber();
    }
}

std::vector<std::pair<CString, int>> CWLTableCtrl::GetMenuEntries(int row) const {
    std::vector<std::pair<CString, int>> entries;
    entries.emplace_back(LoadUlvoString(IDS_ULVO_MENU_ADD_ROW), ID_ADD_ROW);
    // The header and the entry row stand for no program row, so only adding is offered there.
    if (IsDataRow(row)) {
        entries.emplace_back(LoadUlvoString(IDS_ULVO_MENU_INSERT_ROW), ID_INSERT_ROW);
        entries.emplace_back(LoadUlvoString(IDS_ULVO_MENU_REMOVE_ROW), ID_REMOVE_ROW);
    }
    entries.emplace_back(CString(), -1);
    entries.emplace_back(LoadUlvoString(IDS_ULVO_MENU_HIDE), 0);
    return entries;
}

void CWLTableCtrl::OnCellContextMenu(int nRow, int, CPoint point) {
    if (!IsEditable() || !GetSafeHwnd()) return;
    HMENU menu = ::CreatePopupMenu();
    for (const auto& [text, id] : GetMenuEntries(nRow)) {
        if (id == -1)
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), text.GetString());
    }
    // TrackPopupMenu expects screen coordinates.
    ClientToScreen(&point);
    const UINT flags = TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD;
    const int command = static_cast<int>(::TrackPopupMenu(menu, flags, point.x, point.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    // The menu returns the chosen command instead of sending it, so it is sent here and reaches
    // OnCommand. Both the closing entry and a dismissed menu give 0 and send nothing.
    if (command > 0) SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

BOOL CWLTableCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A nonzero lParam marks a message from a child control, which is left to the base class.
    if (lParam != 0) return CGridCtrl::OnCommand(wParam, lParam);
    // Insert and remove act on the row that has the focus, and its place in the program is tested
    // again here. A command that changes nothing goes on to the base class.
    const int focusRow = GetFocusCell().row;
    bool done = false;
    switch (LOWORD(wParam)) {
    case ID_ADD_ROW: done = InsertRow(-1); break;
    case ID_INSERT_ROW: done = IsDataRow(focusRow) && InsertRow(focusRow); break;
    case ID_REMOVE_ROW: done = IsDataRow(focusRow) && RemoveRow(focusRow); break;
    default: break;
    }
    if (!done) return CGridCtrl::OnCommand(wParam, lParam);
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

bool CWLTableCtrl::InsertRow(int row) {
    if (!m_pMethod) return false;
    CWLTable& table = m_pMethod->m_WLTable;
    const int count = table.GetCount();
    if (count >= MAX_ROWS) return false;
    // Grid row 2 gives position 1. A row below 1 or past the end gives the position after the last
    // row, which is how ID_ADD_ROW appends with -1.
    int position = row > 0 ? row - 1 : -1;
    if (position < 0 || position > count) position = count;
    if (position < count) {
        // The rows from the position on move down one place; the new row is
        // a copy of the one that was there.
        for (int i = count; i > position; --i) table.GetRow(i) = table.GetRow(i - 1);
    } else if (count > 0) {
        table.GetRow(count) = table.GetRow(count - 1);
    } else {
        // The first row of an empty program has nothing to copy: it takes what table row 0 holds,
        // with the wavelength brought into the range.
        table.GetRow(0).m_dWavelength = ClampWavelength(table.GetRow(0).m_dWavelength);
    }
    table.SetCount(count + 1);
    // The focus is kept by grid position across the rebuild, not by the program row it was on.
    const CCellID focus = GetFocusCell();
    LoadRows();
    SetFocusCell(focus);
    return true;
}

bool CWLTableCtrl::RemoveRow(int row) {
    if (!m_pMethod) return false;
    CWLTable& table = m_pMethod->m_WLTable;
    const int position = row - 1;
    if (table.GetCount() == 0 || position < 0 || position >= table.GetCount()) return false;
    // The first and last positions are both included, so this removes exactly one row.
    table.RemoveRows(position, position);
    const CCellID focus = GetFocusCell();
    LoadRows();
    SetFocusCell(focus);
    return true;
}
