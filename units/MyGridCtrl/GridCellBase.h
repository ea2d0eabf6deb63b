// The cell of the grid kit: what every cell kind answers (text, data,
// format, state), how it draws itself, and how it starts and ends an
// in-place edit. The grid owns its cells and creates them from their
// run-time classes, so a table can switch a cell's kind with SetCellType.
#pragma once

#include <afxwin.h>
#include <commctrl.h>

#include "CellID.h"

class CGridCtrl;

// Cell state bits (GetItemState/SetItemState).
#define GVIS_FOCUSED 0x0001
#define GVIS_SELECTED 0x0002
#define GVIS_DROPHILITED 0x0004
#define GVIS_READONLY 0x0008
#define GVIS_FIXED 0x0010
#define GVIS_FIXEDROW 0x0020
#define GVIS_FIXEDCOL 0x0040
#define GVIS_MODIFIED 0x0080
// Shown greyed and not editable (a table's rule switched the cell off).
#define GVIS_DISABLED 0x0100

// Which fields of a GV_ITEM are meant.
#define GVIF_TEXT LVIF_TEXT
#define GVIF_IMAGE LVIF_IMAGE
#define GVIF_PARAM LVIF_PARAM
#define GVIF_STATE LVIF_STATE
#define GVIF_BKCLR 0x0010
#define GVIF_FGCLR 0x0020
#define GVIF_FORMAT 0x0040

// Notifications the grid sends its owner (WM_NOTIFY, NM_GRIDVIEW or GV_DISPINFO).
#define GVN_BEGINDRAG LVN_BEGINDRAG
#define GVN_BEGINLABELEDIT (LVN_FIRST - 5)
#define GVN_BEGINRDRAG (LVN_FIRST - 11)
#define GVN_COLUMNCLICK LVN_COLUMNCLICK
#define GVN_DELETEITEM LVN_DELETEITEM
#define GVN_ENDLABELEDIT (LVN_FIRST - 6)
#define GVN_SELCHANGING LVN_ITEMCHANGING
#define GVN_SELCHANGED LVN_ITEMCHANGED

// The control id of the in-place editors the cells open.
#define IDC_INPLACE_CONTROL 8

#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000u
#endif

#ifndef PFNLVCOMPARE
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);
#endif

// One cell's values for SetItem/GetItem, and the item of an edit notification.
struct GV_ITEM {
    UINT mask = 0;
    int row = -1;
    int col = -1;
    UINT nState = 0;
    DWORD nFormat = 0;
    int iImage = -1;
    COLORREF crBkClr = CLR_DEFAULT;
    COLORREF crFgClr = CLR_DEFAULT;
    LPARAM lParam = 0;
    int nMargin = 0;
    CString strText;
};

// Most notifications: which cell.
struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow;
    int iColumn;
};

// Edit notifications: the cell and, for the end of an edit, the text and
// (in lParam) the key that ended it.
struct GV_DISPINFO {
    NMHDR hdr;
    GV_ITEM item;
};

// Sends GVN_ENDLABELEDIT from window `from` to `to`: the cell, its text and
// the key that ended the edit. Answers the receiver's result.
inline LRESULT SendEndLabelEdit(CWnd* from, CWnd* to, int nRow, int nCol, const CString& text, UINT nLastKey) {
    if (!from || !to) return 0;
    GV_DISPINFO info{};
    info.hdr.hwndFrom = from->GetSafeHwnd();
    info.hdr.idFrom = static_cast<UINT_PTR>(from->GetDlgCtrlID());
    info.hdr.code = GVN_ENDLABELEDIT;
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.row = nRow;
    info.item.col = nCol;
    info.item.strText = text;
    info.item.lParam = static_cast<LPARAM>(nLastKey);
    return to->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
}

class CGridCellBase : public CObject {
    DECLARE_DYNAMIC(CGridCellBase)
public:
    CGridCellBase() = default;
    ~CGridCellBase() override = default;
    CGridCellBase(const CGridCellBase&) = delete;

    // Copies the values of another cell (not its grid or its editor).
    virtual CGridCellBase& operator=(const CGridCellBase& cell);

    // ---- values ----
    virtual void SetText(LPCTSTR szText) = 0;
    virtual LPCTSTR GetText() const = 0;
    virtual void SetData(LPARAM lParam) = 0;
    virtual LPARAM GetData() const = 0;
    virtual void SetFormat(DWORD nFormat) = 0;
    virtual DWORD GetFormat() const = 0;
    virtual void SetState(DWORD nState) = 0;
    virtual DWORD GetState() const = 0;
    virtual void SetImage(int nImage) = 0;
    virtual int GetImage() const = 0;
    virtual void SetTextClr(COLORREF clr) = 0;
    virtual COLORREF GetTextClr() const = 0;
    virtual void SetBackClr(COLORREF clr) = 0;
    virtual COLORREF GetBackClr() const = 0;
    virtual void SetMargin(UINT nMargin) = 0;
    virtual UINT GetMargin() const = 0;
    virtual void SetGrid(CGridCtrl* pGrid) = 0;
    virtual CGridCtrl* GetGrid() const = 0;
    virtual void SetCoords(int nRow, int nCol) {}

    BOOL IsFixed() const { return (GetState() & GVIS_FIXED) != 0; }
    BOOL IsFixedRow() const { return (GetState() & GVIS_FIXEDROW) != 0; }
    BOOL IsFixedCol() const { return (GetState() & GVIS_FIXEDCOL) != 0; }
    BOOL IsFocused() const { return (GetState() & GVIS_FOCUSED) != 0; }
    BOOL IsSelected() const { return (GetState() & GVIS_SELECTED) != 0; }
    BOOL IsReadOnly() const { return (GetState() & (GVIS_READONLY | GVIS_DISABLED)) != 0; }
    BOOL IsDisabled() const { return (GetState() & GVIS_DISABLED) != 0; }

    // ---- geometry and drawing ----
    // The extent of a text in the grid's font, margins included.
    virtual CSize GetTextExtent(LPCTSTR szText, CDC* pDC = nullptr);
    // The space the cell needs for its current contents.
    virtual CSize GetCellExtent(CDC* pDC);
    virtual BOOL Draw(CDC* pDC, int nRow, int nCol, CRect rect, BOOL bEraseBkgnd = TRUE);
    // Where the text goes inside the cell rectangle.
    virtual BOOL GetTextRect(LPRECT pRect);

    // ---- editing ----
    // Opens the cell's editor over `rect`; nChar is the key that started
    // the edit (VK_LBUTTON for a mouse click, VK_RETURN for Enter or F2).
    virtual BOOL Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) { return FALSE; }
    virtual BOOL IsEditing() const { return FALSE; }
    virtual CWnd* GetEditWnd() const { return nullptr; }
    // Ends the open editor, which reports its text to the grid.
    virtual void EndEdit() {}
    // Called by the grid once the editor is gone.
    virtual void OnEndEdit() {}
    // The cell's own check of an edited text; the text may be rewritten.
    virtual BOOL ValidateEdit(CString& str) { return TRUE; }

    // ---- input the grid passes on ----
    // A click on the cell; TRUE when the cell handled it (check boxes).
    virtual BOOL OnClick(CPoint PointCellRelative) { return FALSE; }
    virtual BOOL OnDblClick(CPoint PointCellRelative) { return FALSE; }
    // A key on the focused cell; TRUE when the cell used it.
    virtual BOOL OnKeyDown(UINT nChar) { return FALSE; }

protected:
    // The cell's font: the grid's.
    CFont* GetFontObject() const;
};
