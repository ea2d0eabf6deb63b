/*
 * Runs a window that owns a table of heap-allocated cells and does their layout, painting, input,
 * editing, sorting and printing. Cell rows, row heights and column widths must stay in step; the
 * methods that change shape or order end any edit first and call ResetFixedStates afterwards, so
 * the cells know their new places. Fixed rows and columns stay put while the others scroll by
 * whole cells from m_nTopRow and m_nLeftCol. Mouse and keys lead to MoveFocus or OnEditCell, and a
 * finished editor reports to OnEndInPlaceEdit, which stores the text and asks the owner.
 */
#include "GridCtrl.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <numeric>

#include "MemDC.h"
#include "kvo/mfc/print_info.h"

IMPLEMENT_DYNCREATE(CGridCtrl, CWnd)

BEGIN_MESSAGE_MAP(CGridCtrl, CWnd)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONUP()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_GETDLGCODE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_MOUSEWHEEL, &CGridCtrl::OnMouseWheel)
    ON_MESSAGE(WM_SETFONT, &CGridCtrl::OnSetFont)
    ON_MESSAGE(WM_GETFONT, &CGridCtrl::OnGetFont)
    ON_NOTIFY(GVN_ENDLABELEDIT, IDC_INPLACE_CONTROL, &CGridCtrl::OnEndInPlaceEdit)
END_MESSAGE_MAP()

namespace {

// A screen-compatible DC with the grid's font selected, for measuring
// before (or without) a window.
class MeasureDC {
public:
    // With a null font the DC keeps its stock font, so measuring works before m_Font has been
    // created.
    explicit MeasureDC(CFont* font) {
        m_dc.CreateCompatibleDC(nullptr);
        m_old = font ? m_dc.SelectObject(font) : nullptr;
    }
    // Puts the old font back before m_dc is destroyed, so the grid's font is no longer selected
    // anywhere and can be deleted later.
    ~MeasureDC() {
        if (m_old) m_dc.SelectObject(m_old);
    }
    CDC* operator->() { return &m_dc; }
    CDC* get() { return &m_dc; }

private:
    CDC m_dc;
    CFont* m_old = nullptr;
};

}  // namespace

// The default cell class is set in the initializer because the count setters already create cells
// with it. SetRowCount runs while there are no columns and makes empty rows, which SetColumnCount
// then fills. The fixed counts come last, since they would enlarge a table that is too small for
// them.
CGridCtrl::CGridCtrl(int nRows, int nCols, int nFixedRows, int nFixedCols) : m_pRtcDefault(RUNTIME_CLASS(CGridCell)) {
    RegisterWindowClass();
    m_crWindowColour = ::GetSysColor(COLOR_WINDOW);
    m_crTextColour = ::GetSysColor(COLOR_WINDOWTEXT);
    m_crTextBkColour = ::GetSysColor(COLOR_WINDOW);
    m_crFixedTextColour = ::GetSysColor(COLOR_BTNTEXT);
    m_crFixedBkColour = ::GetSysColor(COLOR_BTNFACE);
    m_crGridLineColour = RGB(192, 192, 192);
    SetRowCount(nRows);
    SetColumnCount(nCols);
    SetFixedRowCount(nFixedRows);
    SetFixedColumnCount(nFixedCols);
}

CGridCtrl::~CGridCtrl() {
    // The window first, while this object is whole: an open editor goes
    // with it. Then the cells.
    if (GetSafeHwnd()) DestroyWindow();
    for (auto& row : m_RowData)
        for (CGridCellBase* cell : row) delete cell;
    m_RowData.clear();
}

// Runs in each constructor, so a class that is already registered counts as success. The class has
// to exist before Create or a dialog template names it.
BOOL CGridCtrl::RegisterWindowClass() {
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASS wc{};
    if (::GetClassInfo(instance, GRIDCTRL_CLASSNAME, &wc)) return TRUE;
    // Without CS_DBLCLKS Windows sends no double-click messages, and OnLButtonDblClk would not be
    // called.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = GRIDCTRL_CLASSNAME;
    return AfxRegisterClass(&wc);
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT nID, DWORD dwStyle) {
    // OnDestroy leaves this flag set. A grid created again with the same object has to clear it,
    // or OnEndInPlaceEdit would drop the result of each edit.
    m_bDestroying = FALSE;
    if (!CWnd::Create(GRIDCTRL_CLASSNAME, nullptr, dwStyle, rect, parent, nID)) return FALSE;
    if (!m_Font.GetSafeHandle() && parent) SetFontFrom(reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT)));
    return TRUE;
}

// The flag goes up first, so that a notice from an editor closing along with the grid is ignored
// by OnEndInPlaceEdit. The edited cell is still told that its edit is over, so it does not go on
// counting as being edited.
void CGridCtrl::OnDestroy() {
    m_bDestroying = TRUE;
    if (CGridCellBase* cell = GetCell(m_idEditing.row, m_idEditing.col)) cell->OnEndEdit();
    m_idEditing = CCellID();
    CWnd::OnDestroy();
}

void CGridCtrl::PreSubclassWindow() {
    m_bDestroying = FALSE;
    CWnd::PreSubclassWindow();
    // A grid from a dialog template draws in the dialog's font.
    if (CWnd* parent = GetParent()) SetFontFrom(reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT)));
}

// Builds the grid's own font from the description of the given one, so the grid does not depend on
// how long the caller's handle lives. A null handle means the default GUI font; a handle that
// GetObject cannot read leaves everything as it was.
void CGridCtrl::SetFontFrom(HFONT font) {
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONT lf{};
    if (!::GetObject(font, sizeof lf, &lf)) return;
    // A CFont holds one handle at a time, so the old font has to go before the new one is created.
    m_Font.DeleteObject();
    m_Font.CreateFontIndirect(&lf);
    // Rows that still have the height of the old font follow the new one.
    const int height = DefaultRowHeight();
    for (int& h : m_arRowHeights) h = height;
}

// Creates the font on first use, so measuring and printing get a real font even when no window has
// supplied one.
CFont* CGridCtrl::GetGridFont() {
    if (!m_Font.GetSafeHandle()) SetFontFrom(nullptr);
    return &m_Font;
}

LRESULT CGridCtrl::OnSetFont(WPARAM wParam, LPARAM lParam) {
    SetFontFrom(reinterpret_cast<HFONT>(wParam));
    if (lParam && GetSafeHwnd()) Invalidate();
    return 0;
}

LRESULT CGridCtrl::OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(GetGridFont()->GetSafeHandle()); }

// Text height plus external leading plus 6 pixels of space: a font 13 high with no leading gives
// 19. Without a font of its own the grid measures with the DC's stock font.
int CGridCtrl::DefaultRowHeight() const {
    MeasureDC dc(const_cast<CGridCtrl*>(this)->m_Font.GetSafeHandle() ? const_cast<CFont*>(&m_Font) : nullptr);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    return tm.tmHeight + tm.tmExternalLeading + 6;
}

// Room for eight zeros in the current font, plus 6 pixels.
int CGridCtrl::DefaultColumnWidth() const {
    MeasureDC dc(m_Font.GetSafeHandle() ? const_cast<CFont*>(&m_Font) : nullptr);
    return dc->GetTextExtent(CString(L"00000000")).cx + 6;
}

// ---- shape ----------------------------------------------------------------------

CGridCellBase* CGridCtrl::CreateCell(int nRow, int nCol) {
    // The caller stores the new cell in the table, which owns it from then on; DestroyCell,
    // SetCellType or the destructor deletes it.
    auto* cell = static_cast<CGridCellBase*>(m_pRtcDefault->CreateObject());
    if (!cell) return nullptr;
    SetupCell(cell, nRow, nCol);
    return cell;
}

// Works out the fixed bits afresh, so a cell that has left the header area loses them. With one
// fixed row and one fixed column, cell (0,0) gets all three bits, (0,3) gets GVIS_FIXED and
// GVIS_FIXEDROW, and (2,3) gets none. The other state bits stay.
void CGridCtrl::SetupCell(CGridCellBase* cell, int nRow, int nCol) {
    cell->SetGrid(this);
    cell->SetCoords(nRow, nCol);
    DWORD state = cell->GetState() & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL);
    if (nRow < m_nFixedRows) state |= GVIS_FIXED | GVIS_FIXEDROW;
    if (nCol < m_nFixedCols) state |= GVIS_FIXED | GVIS_FIXEDCOL;
    cell->SetState(state);
}

// Deletes the cell but leaves its slot as null; taking the slot out of the row is up to the
// caller. The indexes are not checked here.
void CGridCtrl::DestroyCell(int nRow, int nCol) {
    delete m_RowData[nRow][nCol];
    m_RowData[nRow][nCol] = nullptr;
}

// Inserting, deleting and sorting move cell pointers without telling the cells, so each one gets
// its coordinates and fixed bits again here. It must run after the table and the fixed counts have
// their final values.
void CGridCtrl::ResetFixedStates() {
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColumnCount(); ++c)
            if (m_RowData[r][c]) SetupCell(m_RowData[r][c], r, c);
    // Keep the focus and the scroll position on scrollable cells.
    m_nTopRow = std::max(m_nTopRow, m_nFixedRows);
    m_nLeftCol = std::max(m_nLeftCol, m_nFixedCols);
    // A focus or selection that reaches past the new edge is dropped, not moved to the nearest
    // cell.
    if (m_idCurrentCell.IsValid() && (m_idCurrentCell.row >= GetRowCount() || m_idCurrentCell.col >= GetColumnCount()))
        m_idCurrentCell = CCellID();
    if (m_SelectedRange.IsValid() &&
        (m_SelectedRange.GetMaxRow() >= GetRowCount() || m_SelectedRange.GetMaxCol() >= GetColumnCount()))
        m_SelectedRange = CCellRange();
}

// Removes rows from the bottom and adds them at the bottom, so the rows that remain keep their
// index and content. The edit ends first because its cell may be among those deleted.
BOOL CGridCtrl::SetRowCount(int nRows) {
    if (nRows < 0) return FALSE;
    EndEditing();
    while (GetRowCount() > nRows) {
        const int last = GetRowCount() - 1;
        for (int c = 0; c < GetColumnCount(); ++c) DestroyCell(last, c);
        m_RowData.pop_back();
        m_arRowHeights.pop_back();
    }
    const int height = DefaultRowHeight();
    while (GetRowCount() < nRows) {
        const int r = GetRowCount();
        m_RowData.emplace_back(GetColumnCount(), nullptr);
        m_arRowHeights.push_back(height);
        for (int c = 0; c < GetColumnCount(); ++c) m_RowData[r][c] = CreateCell(r, c);
    }
    // There cannot be more fixed rows than rows: shrinking to 1 row with 2 fixed leaves 1 fixed.
    m_nFixedRows = std::min(m_nFixedRows, nRows);
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int nCols) {
    if (nCols < 0) return FALSE;
    EndEditing();
    const int width = DefaultColumnWidth();
    // Taken once and used as the bound of both loops, of which at most one does anything. Going
    // from 5 columns to 3 destroys columns 3 and 4; going from 3 to 5 creates them. Cells are
    // destroyed before the resize, because dropping a raw pointer from the vector would not free
    // it.
    const int old = GetColumnCount();
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = nCols; c < old; ++c) DestroyCell(r, c);
        m_RowData[r].resize(nCols, nullptr);
        for (int c = old; c < nCols; ++c) m_RowData[r][c] = CreateCell(r, c);
    }
    m_arColWidths.resize(nCols, width);
    m_nFixedCols = std::min(m_nFixedCols, nCols);
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

// Enlarges the table instead of refusing: asking for 3 fixed rows on a grid with 1 row gives 3
// rows, all of them fixed. Only a negative count fails.
BOOL CGridCtrl::SetFixedRowCount(int nFixedRows) {
    if (nFixedRows < 0) return FALSE;
    if (nFixedRows > GetRowCount()) SetRowCount(nFixedRows);
    m_nFixedRows = nFixedRows;
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int nFixedCols) {
    if (nFixedCols < 0) return FALSE;
    if (nFixedCols > GetColumnCount()) SetColumnCount(nFixedCols);
    m_nFixedCols = nFixedCols;
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

// Returns the index the row really got. With no columns there would be no cell to hold the
// heading, so the answer is -1. A negative index, or one past the last row, appends.
int CGridCtrl::InsertRow(LPCTSTR strHeading, int nRow) {
    if (GetColumnCount() == 0) return -1;
    EndEditing();
    if (nRow < 0 || nRow >= GetRowCount()) nRow = GetRowCount();
    m_RowData.insert(m_RowData.begin() + nRow, GridRow(GetColumnCount(), nullptr));
    m_arRowHeights.insert(m_arRowHeights.begin() + nRow, DefaultRowHeight());
    for (int c = 0; c < GetColumnCount(); ++c) m_RowData[nRow][c] = CreateCell(nRow, c);
    // With 2 fixed rows, a row inserted at 1 becomes a third fixed row, while one inserted at 2
    // becomes the first scrollable row.
    if (m_nFixedRows > nRow) ++m_nFixedRows;  // inserted among the headers
    if (strHeading) m_RowData[nRow][0]->SetText(strHeading);
    // The focus stays with its cell: inserting at row 4 moves a focus on row 4 to row 5.
    if (m_idCurrentCell.IsValid() && m_idCurrentCell.row >= nRow) ++m_idCurrentCell.row;
    m_SelectedRange = CCellRange();
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return nRow;
}

// Works on a table without rows too: the width is stored, and rows added later get a cell for the
// column. The format goes to each cell of the new column, the heading to row 0 alone.
int CGridCtrl::InsertColumn(LPCTSTR strHeading, UINT nFormat, int nColumn) {
    EndEditing();
    if (nColumn < 0 || nColumn >= GetColumnCount()) nColumn = GetColumnCount();
    m_arColWidths.insert(m_arColWidths.begin() + nColumn, DefaultColumnWidth());
    for (int r = 0; r < GetRowCount(); ++r) {
        m_RowData[r].insert(m_RowData[r].begin() + nColumn, nullptr);
        m_RowData[r][nColumn] = CreateCell(r, nColumn);
        m_RowData[r][nColumn]->SetFormat(nFormat);
    }
    if (m_nFixedCols > nColumn) ++m_nFixedCols;
    if (strHeading && GetRowCount() > 0) m_RowData[0][nColumn]->SetText(strHeading);
    if (m_idCurrentCell.IsValid() && m_idCurrentCell.col >= nColumn) ++m_idCurrentCell.col;
    m_SelectedRange = CCellRange();
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return nColumn;
}

BOOL CGridCtrl::DeleteRow(int nRow) {
    if (nRow < 0 || nRow >= GetRowCount()) return FALSE;
    EndEditing();
    for (int c = 0; c < GetColumnCount(); ++c) DestroyCell(nRow, c);
    m_RowData.erase(m_RowData.begin() + nRow);
    m_arRowHeights.erase(m_arRowHeights.begin() + nRow);
    if (nRow < m_nFixedRows) --m_nFixedRows;
    // The focus is lost together with its row; when a row above it goes, it moves up by one and
    // stays on the same cell.
    if (m_idCurrentCell.row == nRow)
        m_idCurrentCell = CCellID();
    else if (m_idCurrentCell.row > nRow)
        --m_idCurrentCell.row;
    m_SelectedRange = CCellRange();
    // Deleting near the end can leave the top row past the last one. The inner max keeps the
    // bounds in order: with 1 fixed row and 1 row left, both bounds are 1.
    m_nTopRow = std::clamp(m_nTopRow, m_nFixedRows, std::max(m_nFixedRows, GetRowCount() - 1));
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

BOOL CGridCtrl::DeleteColumn(int nColumn) {
    if (nColumn < 0 || nColumn >= GetColumnCount()) return FALSE;
    EndEditing();
    for (int r = 0; r < GetRowCount(); ++r) {
        DestroyCell(r, nColumn);
        m_RowData[r].erase(m_RowData[r].begin() + nColumn);
    }
    m_arColWidths.erase(m_arColWidths.begin() + nColumn);
    if (nColumn < m_nFixedCols) --m_nFixedCols;
    if (m_idCurrentCell.col == nColumn)
        m_idCurrentCell = CCellID();
    else if (m_idCurrentCell.col > nColumn)
        --m_idCurrentCell.col;
    m_SelectedRange = CCellRange();
    ResetFixedStates();
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

// The rows go first and take their cells with them, so SetColumnCount has only the widths left to
// clear. The scroll position is zeroed by hand because ResetFixedStates can raise it but does not
// lower it.
BOOL CGridCtrl::DeleteAllItems() {
    SetRowCount(0);
    SetColumnCount(0);
    m_nFixedRows = m_nFixedCols = 0;
    m_nTopRow = m_nLeftCol = 0;
    m_idCurrentCell = CCellID();
    m_SelectedRange = CCellRange();
    return TRUE;
}

// Rows are removed from the bottom, so the header rows survive with their content.
BOOL CGridCtrl::DeleteNonFixedRows() { return SetRowCount(m_nFixedRows); }

// ---- cells ----------------------------------------------------------------------

BOOL CGridCtrl::IsValid(int nRow, int nCol) const {
    return nRow >= 0 && nRow < GetRowCount() && nCol >= 0 && nCol < GetColumnCount();
}

// Null for a position outside the table. The focus and editing code relies on this: a cleared
// CCellID simply finds no cell.
CGridCellBase* CGridCtrl::GetCell(int nRow, int nCol) const { return IsValid(nRow, nCol) ? m_RowData[nRow][nCol] : nullptr; }

// Puts a new object of another class in the cell's place and copies the old content over through
// the cell's own assignment. Pointers to the old cell are invalid afterwards.
BOOL CGridCtrl::SetCellType(int nRow, int nCol, CRuntimeClass* pRuntimeClass) {
    if (!IsValid(nRow, nCol) || !pRuntimeClass || !pRuntimeClass->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase)))
        return FALSE;
    auto* fresh = static_cast<CGridCellBase*>(pRuntimeClass->CreateObject());
    if (!fresh) return FALSE;
    CGridCellBase* old = m_RowData[nRow][nCol];
    // The editor belongs to the cell that is about to be deleted, so it has to close first.
    if (old->IsEditing()) old->EndEdit();
    *fresh = *old;
    // Comes after the copy, so that grid, coordinates and fixed bits are right whatever the
    // assignment brought along.
    SetupCell(fresh, nRow, nCol);
    m_RowData[nRow][nCol] = fresh;
    delete old;
    return TRUE;
}

// Affects cells created from now on; existing ones keep their class. A class that cannot create
// objects has a null m_pfnCreateObject and is refused here, before CreateCell could depend on it.
BOOL CGridCtrl::SetDefaultCellType(CRuntimeClass* pRuntimeClass) {
    if (!pRuntimeClass || !pRuntimeClass->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase)) || !pRuntimeClass->m_pfnCreateObject)
        return FALSE;
    m_pRtcDefault = pRuntimeClass;
    return TRUE;
}

// Writes the fields named in the mask and leaves the others alone. The state goes through
// SetItemState, so a caller cannot change the fixed bits this way.
BOOL CGridCtrl::SetItem(const GV_ITEM* pItem) {
    CGridCellBase* cell = pItem ? GetCell(pItem->row, pItem->col) : nullptr;
    if (!cell) return FALSE;
    if (pItem->mask & GVIF_TEXT) cell->SetText(pItem->strText);
    if (pItem->mask & GVIF_PARAM) cell->SetData(pItem->lParam);
    if (pItem->mask & GVIF_IMAGE) cell->SetImage(pItem->iImage);
    if (pItem->mask & GVIF_STATE) SetItemState(pItem->row, pItem->col, pItem->nState);
    if (pItem->mask & GVIF_FORMAT) cell->SetFormat(pItem->nFormat);
    if (pItem->mask & GVIF_BKCLR) cell->SetBackClr(pItem->crBkClr);
    if (pItem->mask & GVIF_FGCLR) cell->SetTextClr(pItem->crFgClr);
    return TRUE;
}

// The caller fills in row, col and mask beforehand; fields outside the mask keep what they held.
BOOL CGridCtrl::GetItem(GV_ITEM* pItem) {
    CGridCellBase* cell = pItem ? GetCell(pItem->row, pItem->col) : nullptr;
    if (!cell) return FALSE;
    if (pItem->mask & GVIF_TEXT) pItem->strText = GetItemText(pItem->row, pItem->col);
    if (pItem->mask & GVIF_PARAM) pItem->lParam = cell->GetData();
    if (pItem->mask & GVIF_IMAGE) pItem->iImage = cell->GetImage();
    if (pItem->mask & GVIF_STATE) pItem->nState = cell->GetState();
    if (pItem->mask & GVIF_FORMAT) pItem->nFormat = cell->GetFormat();
    if (pItem->mask & GVIF_BKCLR) pItem->crBkClr = cell->GetBackClr();
    if (pItem->mask & GVIF_FGCLR) pItem->crFgClr = cell->GetTextClr();
    return TRUE;
}

BOOL CGridCtrl::SetItemText(int nRow, int nCol, LPCTSTR str) {
    return withCell(nRow, nCol, [&](CGridCellBase* cell) { cell->SetText(str); });
}

BOOL CGridCtrl::SetItemTextFmt(int nRow, int nCol, LPCTSTR szFmt, ...) {
    if (!GetCell(nRow, nCol) || !szFmt) return FALSE;
    CString text;
    va_list args;
    va_start(args, szFmt);
    text.FormatV(szFmt, args);
    va_end(args);
    return SetItemText(nRow, nCol, text);
}

BOOL CGridCtrl::SetItemTextFmtID(int nRow, int nCol, UINT nID, ...) {
    CString format;
    if (!GetCell(nRow, nCol) || !format.LoadString(nID)) return FALSE;
    CString text;
    va_list args;
    va_start(args, nID);
    text.FormatV(format, args);
    va_end(args);
    return SetItemText(nRow, nCol, text);
}

// Gives an empty string for a position outside the table as well as for a cell without text, so
// callers cannot tell the two apart.
CString CGridCtrl::GetItemText(int nRow, int nCol) const {
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell && cell->GetText() ? CString(cell->GetText()) : CString();
}

BOOL CGridCtrl::SetItemData(int nRow, int nCol, LPARAM lParam) {
    return withCell(nRow, nCol, [&](CGridCellBase* cell) { cell->SetData(lParam); });
}

LPARAM CGridCtrl::GetItemData(int nRow, int nCol) const {
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? static_cast<LPARAM>(cell->GetData()) : 0;
}

BOOL CGridCtrl::SetItemFormat(int nRow, int nCol, UINT nFormat) {
    return withCell(nRow, nCol, [&](CGridCellBase* cell) { cell->SetFormat(nFormat); });
}

UINT CGridCtrl::GetItemFormat(int nRow, int nCol) const {
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? static_cast<UINT>(cell->GetFormat()) : 0;
}

// Replaces the state instead of adding to it. To set one more bit, pass the result of GetItemState
// with that bit added, or the others are lost.
BOOL CGridCtrl::SetItemState(int nRow, int nCol, UINT state) {
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell) return FALSE;
    // Fixed bits follow the grid's fixed counts, whatever the caller says.
    const DWORD fixedBits = GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL;
    cell->SetState((state & ~fixedBits) | (cell->GetState() & fixedBits));
    if (GetSafeHwnd()) RedrawCell(nRow, nCol);
    return TRUE;
}

UINT CGridCtrl::GetItemState(int nRow, int nCol) const {
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? static_cast<UINT>(cell->GetState()) : 0;
}

BOOL CGridCtrl::SetItemBkColour(int nRow, int nCol, COLORREF cr) {
    return withCell(nRow, nCol, [&](CGridCellBase* cell) { cell->SetBackClr(cr); });
}

BOOL CGridCtrl::SetItemFgColour(int nRow, int nCol, COLORREF cr) {
    return withCell(nRow, nCol, [&](CGridCellBase* cell) { cell->SetTextClr(cr); });
}

// Does not check the range: a negative index counts as fixed even when nothing is fixed, since -1
// is less than 0.
BOOL CGridCtrl::IsCellFixed(int nRow, int nCol) const { return nRow < m_nFixedRows || nCol < m_nFixedCols; }

BOOL CGridCtrl::IsCellEditable(int nRow, int nCol) const {
    const CGridCellBase* cell = GetCell(nRow, nCol);
    // A grid without a window yet is judged by its flags alone.
    return cell && m_bEditable && !IsCellFixed(nRow, nCol) && !cell->IsReadOnly() && (!GetSafeHwnd() || IsWindowEnabled());
}

BOOL CGridCtrl::GetModified(int nRow, int nCol) const {
    if (nRow < 0 || nCol < 0) return m_bModified;
    return (GetItemState(nRow, nCol) & GVIS_MODIFIED) != 0;
}

// With a row and a column this marks one cell, and setting the mark raises the grid's flag as
// well. Clearing one cell leaves the grid's flag up, because other cells may still be modified.
// With a negative index it sets the grid's flag; clearing that clears the cells too, while setting
// it leaves them unmarked.
void CGridCtrl::SetModified(BOOL bModified, int nRow, int nCol) {
    if (nRow >= 0 && nCol >= 0) {
        if (CGridCellBase* cell = GetCell(nRow, nCol))
            cell->SetState(bModified ? cell->GetState() | GVIS_MODIFIED : cell->GetState() & ~GVIS_MODIFIED);
        if (bModified) m_bModified = TRUE;
        return;
    }
    m_bModified = bModified;
    if (!bModified)
        for (auto& row : m_RowData)
            for (CGridCellBase* cell : row) cell->SetState(cell->GetState() & ~GVIS_MODIFIED);
}

// ---- sizes ----------------------------------------------------------------------

int CGridCtrl::GetColumnWidth(int nCol) const { return nCol >= 0 && nCol < GetColumnCount() ? m_arColWidths[nCol] : 0; }

BOOL CGridCtrl::SetColumnWidth(int nCol, int width) {
    if (nCol < 0 || nCol >= GetColumnCount() || width < 0) return FALSE;
    m_arColWidths[nCol] = width;
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

int CGridCtrl::GetRowHeight(int nRow) const { return nRow >= 0 && nRow < GetRowCount() ? m_arRowHeights[nRow] : 0; }

BOOL CGridCtrl::SetRowHeight(int nRow, int height) {
    if (nRow < 0 || nRow >= GetRowCount() || height < 0) return FALSE;
    m_arRowHeights[nRow] = height;
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

int CGridCtrl::GetFixedRowHeight() const {
    return std::accumulate(m_arRowHeights.begin(), m_arRowHeights.begin() + m_nFixedRows, 0);
}

int CGridCtrl::GetFixedColumnWidth() const {
    return std::accumulate(m_arColWidths.begin(), m_arColWidths.begin() + m_nFixedCols, 0);
}

long CGridCtrl::GetVirtualWidth() const { return std::accumulate(m_arColWidths.begin(), m_arColWidths.end(), 0L); }
long CGridCtrl::GetVirtualHeight() const { return std::accumulate(m_arRowHeights.begin(), m_arRowHeights.end(), 0L); }

BOOL CGridCtrl::AutoSizeColumn(int nCol, UINT nAutoSizeStyle) {
    if (nCol < 0 || nCol >= GetColumnCount()) return FALSE;
    if (nAutoSizeStyle == GVS_DEFAULT) nAutoSizeStyle = m_nAutoSizeColumnStyle;
    // GVS_HEADER alone measures the fixed rows, GVS_DATA alone the scrollable ones, and both
    // together all rows. When the range holds no rows the width becomes 0, and DrawGrid leaves out
    // such a column.
    const int first = (nAutoSizeStyle & GVS_HEADER) ? 0 : m_nFixedRows;
    const int last = (nAutoSizeStyle & GVS_DATA) ? GetRowCount() : m_nFixedRows;
    MeasureDC dc(GetGridFont());
    int width = 0;
    for (int r = first; r < last; ++r) width = std::max<int>(width, m_RowData[r][nCol]->GetCellExtent(dc.get()).cx);
    m_arColWidths[nCol] = width;
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

BOOL CGridCtrl::AutoSizeRow(int nRow) {
    if (nRow < 0 || nRow >= GetRowCount()) return FALSE;
    MeasureDC dc(GetGridFont());
    int height = 0;
    for (int c = 0; c < GetColumnCount(); ++c) height = std::max<int>(height, m_RowData[nRow][c]->GetCellExtent(dc.get()).cy);
    // Unlike a column, a row does not shrink below the default, so a row of empty cells stays
    // usable.
    m_arRowHeights[nRow] = std::max(height, DefaultRowHeight());
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

void CGridCtrl::AutoSizeColumns(UINT nAutoSizeStyle) {
    for (int c = 0; c < GetColumnCount(); ++c) AutoSizeColumn(c, nAutoSizeStyle);
}

void CGridCtrl::AutoSizeRows() {
    for (int r = 0; r < GetRowCount(); ++r) AutoSizeRow(r);
}

void CGridCtrl::AutoSize(UINT nAutoSizeStyle) {
    AutoSizeColumns(nAutoSizeStyle);
    AutoSizeRows();
}

namespace {

// Adds `extra` over the chosen entries in equal parts, the remainder one
// unit each from the first, so the sizes fill the space exactly.
void share(std::vector<int>& sizes, int from, int extra) {
    // Entries of size 0 are left out and so stay hidden. Sizes 50, 0, 70, 30 with 11 to share give
    // three entries 3 each and a remainder of 2, so the result is 54, 0, 74, 33. The pointers stay
    // valid because the vector is not resized meanwhile.
    std::vector<int*> chosen;
    for (std::size_t i = static_cast<std::size_t>(from); i < sizes.size(); ++i)
        if (sizes[i] > 0) chosen.push_back(&sizes[i]);
    if (chosen.empty() || extra <= 0) return;
    const int each = extra / static_cast<int>(chosen.size());
    int rest = extra % static_cast<int>(chosen.size());
    for (int* size : chosen) *size += each + (rest-- > 0 ? 1 : 0);
}

}  // namespace

// Only widens. When the columns already fill or exceed the client area the difference is zero or
// negative, and share changes nothing.
void CGridCtrl::ExpandColumnsToFit(BOOL bExpandFixed) {
    if (!GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    share(m_arColWidths, bExpandFixed ? 0 : m_nFixedCols, client.Width() - static_cast<int>(GetVirtualWidth()));
    Invalidate();
}

void CGridCtrl::ExpandRowsToFit(BOOL bExpandFixed) {
    if (!GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    share(m_arRowHeights, bExpandFixed ? 0 : m_nFixedRows, client.Height() - static_cast<int>(GetVirtualHeight()));
    Invalidate();
}

void CGridCtrl::ExpandToFit(BOOL bExpandFixed) {
    ExpandColumnsToFit(bExpandFixed);
    ExpandRowsToFit(bExpandFixed);
}

// ---- geometry -------------------------------------------------------------------

int CGridCtrl::ColumnLeft(int nCol) const {
    // Gives the left edge in client coordinates. For widths 40 (fixed), 50, 60, 70 and m_nLeftCol
    // 2, column 3 starts at 40 + 60 = 100. A scrollable column must not lie before m_nLeftCol, or
    // the sum would run over a reversed range; GetCellRect and EnsureVisible make sure of that
    // before they call.
    if (nCol < m_nFixedCols) return std::accumulate(m_arColWidths.begin(), m_arColWidths.begin() + nCol, 0);
    return GetFixedColumnWidth() + std::accumulate(m_arColWidths.begin() + m_nLeftCol, m_arColWidths.begin() + nCol, 0);
}

int CGridCtrl::RowTop(int nRow) const {
    if (nRow < m_nFixedRows) return std::accumulate(m_arRowHeights.begin(), m_arRowHeights.begin() + nRow, 0);
    return GetFixedRowHeight() + std::accumulate(m_arRowHeights.begin() + m_nTopRow, m_arRowHeights.begin() + nRow, 0);
}

// Fails for cells scrolled off above or to the left, but not for cells past the right or bottom
// edge: those get a rectangle outside the client area. IsCellVisible makes that further test.
BOOL CGridCtrl::GetCellRect(int nRow, int nCol, LPRECT pRect) const {
    if (!pRect || !IsValid(nRow, nCol)) return FALSE;
    // Scrolled out of view above or to the left.
    if ((nRow >= m_nFixedRows && nRow < m_nTopRow) || (nCol >= m_nFixedCols && nCol < m_nLeftCol)) return FALSE;
    pRect->left = ColumnLeft(nCol);
    pRect->top = RowTop(nRow);
    pRect->right = pRect->left + m_arColWidths[nCol];
    pRect->bottom = pRect->top + m_arRowHeights[nRow];
    return TRUE;
}

CCellID CGridCtrl::GetCellFromPt(CPoint point) const {
    // Serves both axes: first the fixed entries, then those from the scroll position on. With one
    // fixed entry, a first visible entry of 3 and sizes of 20, position 25 is past the fixed edge
    // at 20 and below 40, so the result is 3. An entry of size 0 does not move the edge and cannot
    // be hit; a position past the last entry gives -1.
    auto find = [](int pos, int fixed, int first, const std::vector<int>& sizes) {
        int edge = 0;
        for (int i = 0; i < fixed; ++i) {
            edge += sizes[i];
            if (pos < edge) return i;
        }
        for (int i = std::max(first, fixed); i < static_cast<int>(sizes.size()); ++i) {
            edge += sizes[i];
            if (pos < edge) return i;
        }
        return -1;
    };
    if (point.x < 0 || point.y < 0) return CCellID();
    const int row = find(point.y, m_nFixedRows, m_nTopRow, m_arRowHeights);
    const int col = find(point.x, m_nFixedCols, m_nLeftCol, m_arColWidths);
    return row < 0 || col < 0 ? CCellID() : CCellID(row, col);
}

// A cell cut off at the right or bottom edge counts as not visible. Without a window there is no
// edge to compare with, and the scroll position alone decides.
BOOL CGridCtrl::IsCellVisible(int nRow, int nCol) const {
    CRect rect;
    if (!GetCellRect(nRow, nCol, &rect)) return FALSE;
    if (!GetSafeHwnd()) return TRUE;
    CRect client;
    GetClientRect(&client);
    return rect.right <= client.right && rect.bottom <= client.bottom;
}

void CGridCtrl::EnsureVisible(int nRow, int nCol) {
    if (!IsValid(nRow, nCol) || !GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    // Scrolls back at once to a row above the view, or forward one row at a time until the row's
    // bottom edge fits. The loop stops when the row is the top one, so a row taller than the
    // window shows from its top. The first step also guarantees what RowTop needs, a row not
    // before m_nTopRow.
    if (nRow >= m_nFixedRows) {
        if (nRow < m_nTopRow) m_nTopRow = nRow;
        while (m_nTopRow < nRow && RowTop(nRow) + m_arRowHeights[nRow] > client.bottom) ++m_nTopRow;
    }
    if (nCol >= m_nFixedCols) {
        if (nCol < m_nLeftCol) m_nLeftCol = nCol;
        while (m_nLeftCol < nCol && ColumnLeft(nCol) + m_arColWidths[nCol] > client.right) ++m_nLeftCol;
    }
    Invalidate();
}

// ---- focus and selection --------------------------------------------------------

void CGridCtrl::EnableSelection(BOOL bEnable) {
    m_bEnableSelection = bEnable;
    if (!bEnable) SetSelectedRange(CCellRange());
}

// Moves the focus mark and nothing else: selection, scrolling and the notice to the owner are
// MoveFocus's part. A position outside the table leaves the grid without a focused cell. Returns
// the cell that had the focus before.
CCellID CGridCtrl::SetFocusCell(int nRow, int nCol) {
    const CCellID previous = m_idCurrentCell;
    if (CGridCellBase* old = GetCell(previous.row, previous.col)) old->SetState(old->GetState() & ~GVIS_FOCUSED);
    m_idCurrentCell = IsValid(nRow, nCol) ? CCellID(nRow, nCol) : CCellID();
    if (CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col)) cell->SetState(cell->GetState() | GVIS_FOCUSED);
    if (GetSafeHwnd()) Invalidate();
    return previous;
}

void CGridCtrl::SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol, BOOL bForceRepaint) {
    SetSelectedRange(CCellRange(nMinRow, nMinCol, nMaxRow, nMaxCol), bForceRepaint);
}

void CGridCtrl::SetSelectedRange(const CCellRange& range, BOOL bForceRepaint) {
    // A range that reaches outside the table is dropped as a whole, not cut to fit, and so is any
    // range while selection is disabled. The loop below then rewrites the selected bit in each
    // cell, so the bits agree with the stored range.
    m_SelectedRange = m_bEnableSelection && range.IsValid() && IsValid(range.GetMaxRow(), range.GetMaxCol()) ? range : CCellRange();
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColumnCount(); ++c) {
            CGridCellBase* cell = m_RowData[r][c];
            const DWORD state = cell->GetState() & ~GVIS_SELECTED;
            cell->SetState(m_SelectedRange.InRange(r, c) ? state | GVIS_SELECTED : state);
        }
    if (GetSafeHwnd()) {
        Invalidate();
        if (bForceRepaint) UpdateWindow();
    }
}

CCellID CGridCtrl::GetNextItem(CCellID& cell, int nFlags) const {
    // The GVNI flags are compared directly with the cells' GVIS state, so the two sets of
    // constants must share their values. A cell matches when it has all the wanted bits; with none
    // wanted, any cell in the table matches.
    const UINT wanted = nFlags & (GVNI_FOCUSED | GVNI_SELECTED | GVNI_READONLY | GVNI_FIXED | GVNI_MODIFIED);
    auto matches = [&](int r, int c) { return IsValid(r, c) && (GetItemState(r, c) & wanted) == wanted; };
    const int rows = GetRowCount(), cols = GetColumnCount();
    if ((nFlags & GVNI_ALL) == GVNI_ALL) {
        // Row by row from the cell on (from the start for an invalid cell).
        int index = cell.IsValid() ? cell.row * cols + cell.col + 1 : 0;
        // The index counts cells row by row: with 4 columns, a search from cell (1,2) starts at 1
        // * 4 + 2 + 1 = 7, which is cell (1,3).
        for (; index < rows * cols; ++index)
            if (matches(index / cols, index % cols)) return CCellID(index / cols, index % cols);
        return CCellID();
    }
    int dr = 0, dc = 0;
    if (nFlags & GVNI_ABOVE) dr = -1;
    else if (nFlags & GVNI_BELOW) dr = 1;
    else if (nFlags & GVNI_TOLEFT) dc = -1;
    else if (nFlags & GVNI_TORIGHT) dc = 1;
    else return CCellID();
    // Starts one step away, so the given cell itself is not returned, and gives up at the edge of
    // the table.
    for (int r = cell.row + dr, c = cell.col + dc; IsValid(r, c); r += dr, c += dc)
        if (matches(r, c)) return CCellID(r, c);
    return CCellID();
}

void CGridCtrl::MoveFocus(int nRow, int nCol) {
    nRow = std::clamp(nRow, m_nFixedRows, GetRowCount() - 1);
    nCol = std::clamp(nCol, m_nFixedCols, GetColumnCount() - 1);
    if (!IsValid(nRow, nCol)) return;
    // Focus, selection and scroll position are all in place before the owner is told, so a handler
    // that reads them gets the new values. In list mode the selection covers the row's scrollable
    // columns.
    SetFocusCell(nRow, nCol);
    if (m_bListMode)
        SetSelectedRange(nRow, m_nFixedCols, nRow, GetColumnCount() - 1);
    else
        SetSelectedRange(nRow, nCol, nRow, nCol);
    EnsureVisible(nRow, nCol);
    // Sent even when the clamping above left the focus where it was, for instance on Down in the
    // last row.
    SendMessageToParent(nRow, nCol, GVN_SELCHANGED);
}

// ---- editing --------------------------------------------------------------------

void CGridCtrl::OnEditCell(int nRow, int nCol, CPoint point, UINT nChar) {
    // Scrolls the cell into view before measuring it, since a cell scrolled off above or to the
    // left has no rectangle. A negative answer to GVN_BEGINLABELEDIT lets the owner forbid the
    // edit.
    if (!IsCellEditable(nRow, nCol) || !GetSafeHwnd()) return;
    EnsureVisible(nRow, nCol);
    CRect rect;
    if (!GetCellRect(nRow, nCol, &rect)) return;
    if (SendMessageToParent(nRow, nCol, GVN_BEGINLABELEDIT) < 0) return;
    CGridCellBase* cell = GetCell(nRow, nCol);
    // Noted before the editor opens and taken back when the cell opens none, as CGridCellCheck
    // does by returning FALSE.
    m_idEditing = CCellID(nRow, nCol);
    if (!cell->Edit(nRow, nCol, rect, point, IDC_INPLACE_CONTROL, nChar)) m_idEditing = CCellID();
}

BOOL CGridCtrl::IsEditing() const {
    const CGridCellBase* cell = GetCell(m_idEditing.row, m_idEditing.col);
    return cell && cell->IsEditing();
}

// Called before cells are moved or deleted and before the view changes under an editor. Does
// nothing to a cell that is not being edited, so it can be called at any time.
void CGridCtrl::EndEditing() {
    if (CGridCellBase* cell = GetCell(m_idEditing.row, m_idEditing.col))
        if (cell->IsEditing()) cell->EndEdit();
    m_idEditing = CCellID();
}

BOOL CGridCtrl::OnValidateCellText(int nRow, int nCol, CString& str) {
    CGridCellBase* cell = GetCell(nRow, nCol);
    return cell && cell->ValidateEdit(str);
}

BOOL CGridCtrl::ValidateEdit(int nRow, int nCol, CString& str) { return OnValidateCellText(nRow, nCol, str); }

void CGridCtrl::OnEndInPlaceEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    // The notice carries the cell, the new text and, in lParam, the key that ended the edit. The
    // key is stored first because OnEndEditCell passes it on to the owner.
    if (pResult) *pResult = 0;
    if (m_bDestroying) return;
    auto* info = reinterpret_cast<GV_DISPINFO*>(pNMHDR);
    m_nLastEditKey = static_cast<UINT>(info->item.lParam);
    const int row = info->item.row, col = info->item.col;
    OnEndEditCell(row, col, info->item.strText);
    // The focus moves only after the text has been dealt with. Tab stays in its row: with 5
    // columns and 1 fixed it goes from column 4 back to column 1. The arrow keys may point past
    // the edge, as MoveFocus clamps them.
    switch (m_nLastEditKey) {
    case VK_TAB: MoveFocus(row, col + 1 < GetColumnCount() ? col + 1 : m_nFixedCols); break;
    case VK_DOWN: MoveFocus(row + 1, col); break;
    case VK_UP: MoveFocus(row - 1, col); break;
    case VK_RIGHT: MoveFocus(row, col + 1); break;
    case VK_LEFT: MoveFocus(row, col - 1); break;
    default: break;
    }
}

void CGridCtrl::OnEndEditCell(int nRow, int nCol, CString str) {
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell) return;
    // The cell leaves editing mode before validation and the owner get their turn, so code that
    // calls EndEditing from there finds no open edit.
    cell->OnEndEdit();
    m_idEditing = CCellID();

    const CString old = GetItemText(nRow, nCol);
    // A separate copy, because validation takes the text by reference and may alter it; the
    // altered text is what gets stored and reported. Whether the text changed is judged before
    // that, on what was typed.
    CString text = str;
    const bool changed = text != old;
    // A refused text leaves the cell as it was, and nobody hears of the edit.
    if (changed && !ValidateEdit(nRow, nCol, text)) {
        if (GetCell(nRow, nCol) == cell) OnCellEditEnd(nRow, nCol, cell->GetText());
        RedrawCell(nRow, nCol);
        return;
    }
    // Stored before the owner is asked, so a handler that reads the cell sees the new text.
    cell->SetText(text);

    CWnd* owner = GetOwner() ? GetOwner() : GetParent();
    const LRESULT answer = SendEndLabelEdit(this, owner, nRow, nCol, text, m_nLastEditKey);
    // The owner may have rebuilt the grid while it handled the notice.
    if (GetCell(nRow, nCol) != cell) return;
    // A negative answer is a refusal: the old text comes back and nothing is marked modified. The
    // owner is asked even about an unchanged text, but only a change sets the mark and calls
    // OnCellChanged.
    if (answer < 0) {
        cell->SetText(old);
    } else if (changed) {
        SetModified(TRUE, nRow, nCol);
        OnCellChanged(nRow, nCol, text);
    }
    // Checked again because OnCellChanged, too, may replace the cell. The test compares pointers
    // and does not touch a cell that may be gone.
    if (GetCell(nRow, nCol) != cell) return;
    OnCellEditEnd(nRow, nCol, cell->GetText());
    // Sorting comes last, since afterwards nRow may hold another cell.
    if (GetCell(nRow, nCol) == cell && changed && answer >= 0 && m_bSortOnEdit && nCol == m_nSortColumn)
        SortItems(nCol, m_bAscending);
    if (GetSafeHwnd()) Invalidate();
}

// ---- sorting --------------------------------------------------------------------

int CALLBACK CGridCtrl::pfnCellTextCompare(LPARAM lParam1, LPARAM lParam2, LPARAM) {
    // SortItems passes cell pointers in the two LPARAMs, not the cells' item data, and a custom
    // compare function gets the same. The comparison goes by character code, so "10" sorts before
    // "9".
    auto* a = reinterpret_cast<CGridCellBase*>(lParam1);
    auto* b = reinterpret_cast<CGridCellBase*>(lParam2);
    if (!a || !b) return 0;
    return std::wcscmp(a->GetText(), b->GetText());
}

int CALLBACK CGridCtrl::pfnCellNumericCompare(LPARAM lParam1, LPARAM lParam2, LPARAM) {
    auto* a = reinterpret_cast<CGridCellBase*>(lParam1);
    auto* b = reinterpret_cast<CGridCellBase*>(lParam2);
    if (!a || !b) return 0;
    // Reads the number at the start of each text, so "9" comes before "10". Text that does not
    // start with a number counts as 0.
    const double x = std::wcstod(a->GetText(), nullptr), y = std::wcstod(b->GetText(), nullptr);
    return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL CGridCtrl::SortTextItems(int nCol, BOOL bAscending, LPARAM data) {
    return SortItems(pfnCellTextCompare, nCol, bAscending, data);
}

// Uses the compare function set for the grid, or compares by text when there is none.
BOOL CGridCtrl::SortItems(int nCol, BOOL bAscending, LPARAM data) {
    return SortItems(m_pfnCompare ? m_pfnCompare : pfnCellTextCompare, nCol, bAscending, data);
}

BOOL CGridCtrl::SortItems(PFNLVCOMPARE pfnCompare, int nCol, BOOL bAscending, LPARAM data) {
    if (!pfnCompare || nCol < 0 || nCol >= GetColumnCount()) return FALSE;
    EndEditing();
    // Remembered for sorting on edit: OnEndEditCell sorts again when a cell of this column
    // changes.
    m_nSortColumn = nCol;
    m_bAscending = bAscending;
    // The sort arranges row indexes, not rows, because the comparison looks cells up by their old
    // index. With 1 fixed row and the texts C, A, B in rows 1 to 3, order becomes 2, 3, 1. Equal
    // rows keep their order in both directions, since a descending sort flips the test and does
    // not reverse the result.
    const int first = m_nFixedRows;
    std::vector<int> order(static_cast<std::size_t>(GetRowCount() - first));
    std::iota(order.begin(), order.end(), first);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int cmp = pfnCompare(reinterpret_cast<LPARAM>(m_RowData[a][nCol]), reinterpret_cast<LPARAM>(m_RowData[b][nCol]), data);
        return bAscending ? cmp < 0 : cmp > 0;
    });
    // Rows and heights are collected first, because writing them straight back would overwrite
    // rows not yet moved. Only the pointer vectors move; the cells stay at their addresses. In the
    // example above a focus on row 2 ends up on row 1.
    std::vector<GridRow> rows;
    std::vector<int> heights;
    int focusRow = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows.push_back(std::move(m_RowData[order[i]]));
        heights.push_back(m_arRowHeights[order[i]]);
        if (order[i] == m_idCurrentCell.row) focusRow = first + static_cast<int>(i);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        m_RowData[first + i] = std::move(rows[i]);
        m_arRowHeights[first + i] = heights[i];
    }
    // The cells still hold the coordinates of their old rows until this call.
    ResetFixedStates();
    // The focus stays on the cell it was on, wherever its row went.
    if (focusRow >= 0) {
        m_idCurrentCell.row = focusRow;
        // The selection shrinks to the focus row, over the columns it had. With the focus on a
        // fixed row, or with none, this block is skipped.
        if (m_SelectedRange.IsValid()) SetSelectedRange(focusRow, m_SelectedRange.GetMinCol(), focusRow, m_SelectedRange.GetMaxCol());
    }
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

void CGridCtrl::SetSortOnEdit(BOOL bSort) {
    m_bSortOnEdit = bSort;
    // Switching it on sorts at once, provided some column has been sorted before.
    if (bSort && m_nSortColumn >= 0) SortItems(m_nSortColumn, m_bAscending);
}

// ---- notifications ---------------------------------------------------------------

LRESULT CGridCtrl::SendMessageToParent(int nRow, int nCol, int nMessage) const {
    // Returns 0 without a window or an owner, and callers take that as no objection. SendMessage
    // waits for the handler, so the structure may live on the stack, and the handler may have
    // changed the grid by the time this returns.
    if (!GetSafeHwnd()) return 0;
    NM_GRIDVIEW nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = static_cast<UINT>(nMessage);
    nm.iRow = nRow;
    nm.iColumn = nCol;
    CWnd* owner = GetOwner() ? GetOwner() : GetParent();
    return owner ? owner->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

// ---- drawing --------------------------------------------------------------------

void CGridCtrl::Refresh() {
    if (GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
}

// With a DC the cell is drawn at once; without one its rectangle is only marked, and drawing waits
// for the next paint. FALSE also means the cell is scrolled off above or to the left.
BOOL CGridCtrl::RedrawCell(int nRow, int nCol, CDC* pDC) {
    CRect rect;
    if (!GetSafeHwnd() || !GetCellRect(nRow, nCol, &rect)) return FALSE;
    if (pDC) return GetCell(nRow, nCol)->Draw(pDC, nRow, nCol, rect, TRUE);
    InvalidateRect(&rect, FALSE);
    return TRUE;
}

BOOL CGridCtrl::RedrawRow(int row) {
    for (int c = 0; c < GetColumnCount(); ++c) RedrawCell(row, c);
    return row >= 0 && row < GetRowCount();
}

// Shared by screen and printer. Draws the fixed rows at the top of the area, then rows from
// firstRow to lastRow until the area is full; each row starts with the fixed columns and goes on
// from leftCol.
void CGridCtrl::DrawGrid(CDC* pDC, const CRect& area, int firstRow, int lastRow, int topRow, int leftCol, bool screen) {
    CPen linePen(PS_SOLID, 1, m_crGridLineColour);
    auto drawRow = [&](int r, int y) {
        int x = area.left;
        auto drawCell = [&](int c) {
            const CRect rect(x, y, x + m_arColWidths[c], y + m_arRowHeights[r]);
            // Moves on before the early return, so the next cell starts at the right place even
            // when this one is not drawn.
            x = rect.right;
            if (rect.Width() <= 0 || rect.left >= area.right) return;
            m_RowData[r][c]->Draw(pDC, r, c, rect, TRUE);
            if (IsCellFixed(r, c) || m_nGridLines == GVL_NONE) return;
            // Lines come after the cell, because its background would cover them. They take its
            // last pixel row and column: a cell from x 0 to 50 has its vertical line at 49. Fixed
            // cells get none here.
            CPen* old = pDC->SelectObject(&linePen);
            if (m_nGridLines & GVL_HORZ) {
                pDC->MoveTo(rect.left, rect.bottom - 1);
                pDC->LineTo(rect.right, rect.bottom - 1);
            }
            if (m_nGridLines & GVL_VERT) {
                pDC->MoveTo(rect.right - 1, rect.top);
                pDC->LineTo(rect.right - 1, rect.bottom);
            }
            pDC->SelectObject(old);
        };
        for (int c = 0; c < m_nFixedCols; ++c) drawCell(c);
        for (int c = leftCol; c < GetColumnCount(); ++c) drawCell(c);
        return y + m_arRowHeights[r];
    };
    int y = area.top;
    for (int r = 0; r < m_nFixedRows; ++r) y = drawRow(r, y);
    for (int r = std::max(firstRow, topRow); r <= lastRow && r < GetRowCount() && y < area.bottom; ++r) y = drawRow(r, y);
    // The focus frame over the focused cell, on screen only.
    CRect focus;
    // Drawn last and once: DrawFocusRect inverts pixels, so a second call would erase the frame.
    // It is left out while an editor is open.
    if (screen && GetFocus() == this && GetCellRect(m_idCurrentCell, &focus) && !IsEditing()) pDC->DrawFocusRect(&focus);
}

void CGridCtrl::OnDraw(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    // OnEraseBkgnd erases nothing, so the space beside and below the cells has to be filled here.
    pDC->FillSolidRect(&client, m_crWindowColour);
    CFont* old = pDC->SelectObject(GetGridFont());
    DrawGrid(pDC, client, m_nTopRow, GetRowCount() - 1, m_nTopRow, m_nLeftCol, true);
    pDC->SelectObject(old);
}

void CGridCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, &client);
    OnDraw(&mem);
}

BOOL CGridCtrl::OnEraseBkgnd(CDC*) { return TRUE; }  // the paint covers everything, off screen

// The editor got its rectangle when it opened and would not follow the new layout, so the edit is
// ended.
void CGridCtrl::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    EndEditing();
}

// ---- printing -------------------------------------------------------------------

namespace {

// Printing draws in screen pixels: the mapping scales them to the device.
void mapScreenPixels(CDC* pDC) {
    // The mode comes first, because the fixed mapping modes ignore the two extents. 96 units make
    // one inch: on a 600 dpi printer a row 20 units high takes 20 * 600 / 96 = 125 dots.
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowExt(96, 96);
    pDC->SetViewportExt(pDC->GetDeviceCaps(LOGPIXELSX), pDC->GetDeviceCaps(LOGPIXELSY));
}

}  // namespace

// Takes the page from the clip box, which OnPrint has set to the page rectangle. The height is
// returned even for an empty title, as OnBeginPrinting has already reserved it.
int CGridCtrl::PrintHeader(CDC* pDC, CPrintInfo* pInfo) {
    CString title;
    if (GetSafeHwnd()) GetWindowText(title);
    CRect band;
    pDC->GetClipBox(&band);
    const int height = pDC->GetTextExtent(CString(L"Xy")).cy * 2;
    if (!title.IsEmpty()) {
        CRect rect(band.left, band.top, band.right, band.top + height);
        pDC->DrawText(title, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    return height;
}

int CGridCtrl::PrintFooter(CDC* pDC, CPrintInfo* pInfo) {
    CRect band;
    pDC->GetClipBox(&band);
    // Two text lines, the same as in PrintHeader and in the page calculation of OnBeginPrinting. A
    // change to one of the three needs the others changed too, or rows will no longer fit the
    // page.
    const int height = pDC->GetTextExtent(CString(L"Xy")).cy * 2;
    CString text;
    text.Format(L"Page %u of %d", pInfo ? pInfo->m_nCurPage : 1u, m_nPrintPages);
    CRect rect(band.left, band.bottom - height, band.right, band.bottom);
    pDC->DrawText(text, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return height;
}

// Splits the rows into pages before the first is printed. Entry i of m_PrintPageStarts is the
// first row of page i + 1, and OnPrint depends on that list. It is measured with the same mapping
// and font that OnPrint uses.
void CGridCtrl::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    m_PrintPageStarts.clear();
    m_nPrintPages = 0;
    if (!pDC || !pInfo) return;
    const int saved = pDC->SaveDC();
    mapScreenPixels(pDC);
    CFont* old = pDC->SelectObject(GetGridFont());
    CRect page = pInfo->m_rectDraw;
    pDC->DPtoLP(&page);
    // Header and footer take two text lines each; the fixed rows repeat.
    const int band = pDC->GetTextExtent(CString(L"Xy")).cy * 2;
    // At least 1, even when header, footer and fixed rows leave no space.
    const int room = std::max(1, page.Height() - 2 * band - GetFixedRowHeight());
    pDC->SelectObject(old);
    pDC->RestoreDC(saved);

    int used = 0;
    // The first page is entered at once, so a grid without scrollable rows still prints one page.
    m_PrintPageStarts.push_back(m_nFixedRows);
    // With room for 100 and heights 40, 40, 40, 150, 30, pages start at the first, third, fourth
    // and fifth of these rows. The test for used > 0 keeps a row taller than the page from leaving
    // an empty page before it.
    for (int r = m_nFixedRows; r < GetRowCount(); ++r) {
        // A row never splits; one taller than a page stands alone.
        if (used > 0 && used + m_arRowHeights[r] > room) {
            m_PrintPageStarts.push_back(r);
            used = 0;
        }
        used += m_arRowHeights[r];
    }
    m_nPrintPages = static_cast<int>(m_PrintPageStarts.size());
    pInfo->SetMaxPage(static_cast<UINT>(m_nPrintPages));
}

void CGridCtrl::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    // The page list must have been built by OnBeginPrinting; a page number outside it prints
    // nothing.
    if (!pDC || !pInfo || pInfo->m_nCurPage < 1 || pInfo->m_nCurPage > m_PrintPageStarts.size()) return;
    const int saved = pDC->SaveDC();
    mapScreenPixels(pDC);
    CFont* old = pDC->SelectObject(GetGridFont());
    CRect page = pInfo->m_rectDraw;
    pDC->DPtoLP(&page);
    // Limits drawing to the page and also tells PrintHeader and PrintFooter where the page is,
    // since they read the clip box.
    pDC->IntersectClipRect(&page);

    const int headerHeight = PrintHeader(pDC, pInfo);
    const int footerHeight = PrintFooter(pDC, pInfo);
    const std::size_t index = pInfo->m_nCurPage - 1;
    const int first = m_PrintPageStarts[index];
    // A page ends just before the next one starts. With starts 1, 12, 23 and 30 rows, page 2 holds
    // rows 12 to 22 and page 3 rows 23 to 29.
    const int last = index + 1 < m_PrintPageStarts.size() ? m_PrintPageStarts[index + 1] - 1 : GetRowCount() - 1;
    const CRect area(page.left, page.top + headerHeight, page.right, page.bottom - footerHeight);
    // All columns from the first scrollable one, whatever the screen shows.
    const int topRow = m_nTopRow, leftCol = m_nLeftCol;
    // The screen's scroll position is set aside while the page is drawn and put back below, so
    // printing does not scroll the window.
    m_nTopRow = m_nFixedRows;
    m_nLeftCol = m_nFixedCols;
    DrawGrid(pDC, area, first, last, first, m_nFixedCols, false);
    m_nTopRow = topRow;
    m_nLeftCol = leftCol;

    pDC->SelectObject(old);
    pDC->RestoreDC(saved);
}

// ---- input ----------------------------------------------------------------------

LRESULT CGridCtrl::OnMouseWheel(WPARAM wParam, LPARAM) {
    // The cast to short keeps the sign, which is negative when the wheel turns towards the user.
    // One notch is 120; a smaller delta gives 0 and does not scroll.
    const int notches = static_cast<short>(HIWORD(wParam)) / 120;
    // Past this test there is at least one scrollable row, so the last row used below exists.
    if (notches == 0 || GetRowCount() <= m_nFixedRows) return 0;
    EndEditing();
    CRect client;
    GetClientRect(&client);
    // The lowest top row that still fills the window from the bottom up.
    int lowestTop = GetRowCount() - 1;
    // Walks up from the last row while the rows still fit. With a client height of 100 and 10 rows
    // of 20, one of them fixed, it stops at row 6: the fixed row and rows 6 to 9 make exactly 100.
    for (int height = GetFixedRowHeight() + m_arRowHeights[lowestTop];
         lowestTop > m_nFixedRows && height + m_arRowHeights[lowestTop - 1] <= client.Height();)
        height += m_arRowHeights[--lowestTop];
    // Three rows per notch. In that example, from top row 5, one notch away from the user gives 2,
    // and one towards the user gives 8, held at 6.
    m_nTopRow = std::clamp(m_nTopRow - 3 * notches, m_nFixedRows, std::max(m_nFixedRows, lowestTop));
    Invalidate();
    return 0;
}

// In a dialog the arrow keys would otherwise move between controls. Tab is not asked for, so
// outside an edit it still leaves the grid.
UINT CGridCtrl::OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

void CGridCtrl::OnSetFocus(CWnd* pOldWnd) {
    CWnd::OnSetFocus(pOldWnd);
    // The focus frame is drawn only while the grid has the input focus, so gaining and losing it
    // both need a repaint.
    Invalidate();
}

void CGridCtrl::OnKillFocus(CWnd* pNewWnd) {
    CWnd::OnKillFocus(pNewWnd);
    Invalidate();
}

void CGridCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
    const CCellID cell = GetCellFromPt(point);
    // Kept for OnLButtonUp, which decides there whether this was a click and whether it opens the
    // editor. Both values must be taken before MoveFocus, after which the clicked cell would
    // always look focused.
    m_idClicked = cell;
    m_bClickedWasFocused = cell.IsValid() && cell == m_idCurrentCell;
    if (GetFocus() != this) SetFocus();  // ends an open editor
    if (!cell.IsValid()) return;
    // A fixed cell reports its click on the press and does not take the focus; OnLButtonUp skips
    // fixed cells, so the press is not reported twice.
    if (IsCellFixed(cell.row, cell.col)) {
        SendMessageToParent(cell.row, cell.col, NM_CLICK);
        return;
    }
    MoveFocus(cell.row, cell.col);
}

void CGridCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
    const CCellID cell = GetCellFromPt(point);
    // Releasing the button over another cell than the one pressed is not a click.
    if (!cell.IsValid() || cell != m_idClicked || IsCellFixed(cell.row, cell.col)) return;
    CRect rect;
    GetCellRect(cell, &rect);
    CGridCellBase* target = GetCell(cell.row, cell.col);
    SendMessageToParent(cell.row, cell.col, NM_CLICK);
    // The owner may have replaced the cell while handling the notice, and target would then point
    // to a deleted object.
    if (GetCell(cell.row, cell.col) != target) return;
    // The cell gets the point relative to its own corner. TRUE means that it used the click, as a
    // check cell does, and no editor opens.
    if (target->OnClick(point - rect.TopLeft())) return;
    // A click on the cell that already had the focus opens its editor.
    if (m_bClickedWasFocused) OnEditCell(cell.row, cell.col, point, VK_LBUTTON);
}

void CGridCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) {
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid() || IsCellFixed(cell.row, cell.col)) return;
    SendMessageToParent(cell.row, cell.col, NM_DBLCLK);
    CRect rect;
    GetCellRect(cell, &rect);
    // Looked up after the notice, so a cell the owner has replaced or removed is not used.
    CGridCellBase* target = GetCell(cell.row, cell.col);
    if (target && !target->OnDblClick(point - rect.TopLeft())) OnEditCell(cell.row, cell.col, point, VK_LBUTTON);
}

void CGridCtrl::OnRButtonUp(UINT nFlags, CPoint point) {
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid()) return;
    // The focus moves first, so whatever the owner or the context menu does applies to the cell
    // under the mouse. On a fixed cell the focus stays where it was.
    if (!IsCellFixed(cell.row, cell.col)) MoveFocus(cell.row, cell.col);
    SendMessageToParent(cell.row, cell.col, NM_RCLICK);
    OnCellContextMenu(cell.row, cell.col, point);
}

void CGridCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CCellID focus = m_idCurrentCell;
    // With no focused cell yet, the key is used up by placing the focus on the first scrollable
    // cell.
    if (!focus.IsValid()) {
        MoveFocus(m_nFixedRows, m_nFixedCols);
        return;
    }
    // The cell has first call on the key: on an editable check cell Space toggles the box and goes
    // no further.
    if (CGridCellBase* cell = GetCell(focus.row, focus.col); cell && cell->OnKeyDown(nChar)) {
        RedrawCell(focus.row, focus.col);
        return;
    }
    CRect client;
    GetClientRect(&client);
    // Rows per page are estimated from the default height: a client height of 300 with 20 of fixed
    // rows and a default of 19 gives 280 / 19 = 14. Both lower limits of 1 keep the division and
    // the step from becoming 0.
    const int page = std::max(1, (client.Height() - GetFixedRowHeight()) / std::max(1, DefaultRowHeight()));
    switch (nChar) {
    case VK_DOWN: MoveFocus(focus.row + 1, focus.col); break;
    case VK_UP: MoveFocus(focus.row - 1, focus.col); break;
    case VK_RIGHT: MoveFocus(focus.row, focus.col + 1); break;
    case VK_LEFT: MoveFocus(focus.row, focus.col - 1); break;
    case VK_NEXT: MoveFocus(focus.row + page, focus.col); break;
    case VK_PRIOR: MoveFocus(focus.row - page, focus.col); break;
    case VK_HOME: MoveFocus(GetKeyState(VK_CONTROL) < 0 ? m_nFixedRows : focus.row, m_nFixedCols); break;
    case VK_END: MoveFocus(GetKeyState(VK_CONTROL) < 0 ? GetRowCount() - 1 : focus.row, GetColumnCount() - 1); break;
    case VK_F2: OnEditCell(focus.row, focus.col, CPoint(-1, -1), VK_RETURN); break;
    default: Default(); break;
    }
}

// Codes below 32, such as Enter, Tab and Esc, and characters typed with Ctrl held go to the
// default handling. When Space has toggled a check cell, its character message still arrives here,
// but opens nothing because that cell's Edit returns FALSE.
void CGridCtrl::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // A typed character opens the focused cell's editor, which takes the key.
    if (nChar >= 32 && m_idCurrentCell.IsValid() && GetKeyState(VK_CONTROL) >= 0)
        OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, CPoint(-1, -1), nChar);
    else
        Default();
}
