/*
 * Shows the found instruments in a modal table and turns the user's pick back into a record.
 * SearchAndChoose runs the search first, then opens the dialog on the same list; the dialog
 * answers a zero-based row number, which GetDevSearchAt maps to the record at that position. Rows
 * must therefore stay in list order, and the list must not change while the dialog is up. An
 * answer of -1, from cancelling or from selecting nothing, finds no record.
 */
#include "SearchListDlg.h"

#include "kvobase.h"

namespace {

constexpr DWORD kNeedStyles = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
constexpr int kColumns = 6;
// Widths of Index, Interface, Name, Serial number, MAC address and Note
// before they are spread over the list's width.
constexpr int kColumnWidths[kColumns] = {30, 70, 70, 55, 70, 60};

}  // namespace

// The pointer leads into the list and holds until that record is removed.
const CDevSearch* GetDevSearchAt(const CList<CDevSearch, CDevSearch&>& list, int index) {
    if (index < 0 || index >= list.GetCount()) return nullptr;
    POSITION position = list.FindIndex(index);
    return position ? &list.GetAt(position) : nullptr;
}

bool SearchAndChoose(CWnd* owner, CDevSearchList& list, LPCTSTR filter, int port, const SearchChoice& texts,
                     const CString* current, CDevSearch& chosen) {
    {
        // The inner block ends the wait cursor before the message box or the dialog comes up.
        CWaitCursor wait;
        list.FindDevices(filter, port);
    }
    if (list.IsEmpty()) {
        owner->MessageBox(texts.noneFound, texts.caption, MB_OK);
        return false;
    }
    CSearchListDlg search(texts.firstHeadingId, texts.firstNoteId);
    search.SetList(&list);
    search.SetInfoText(texts.caption);
    if (current) {
        // The instrument configured now, else the first one found.
        const int index = list.FindDevSearchByIp(*current);
        search.SetSelectedIndex(index < 0 ? 0 : index);
    }
    const CDevSearch* record = GetDevSearchAt(list, static_cast<int>(search.DoModal()));
    if (!record) return false;
    chosen = *record;
    return true;
}

CSearchListDlg::CSearchListDlg(UINT firstHeadingId, UINT firstNoteId)
    : CSearchListDlg(SearchListLayout{IDD_SEARCH_LIST, firstHeadingId, firstNoteId}) {}

CSearchListDlg::CSearchListDlg(const SearchListLayout& layout)
    : CHelpDlg(layout.templateId, nullptr), m_Layout(layout) {}

CSearchListDlg::~CSearchListDlg() = default;

CListCtrl* CSearchListDlg::FindTable() {
    if (!GetDlgItem(IDC_SEARCH_LIST_TABLE)) return nullptr;
    // OnOK comes here again after OnInitDialog has subclassed the control; a table object that
    // already has its window must not be subclassed a second time.
    if (!m_Table.GetSafeHwnd() && !m_Table.SubclassDlgItem(IDC_SEARCH_LIST_TABLE, this)) return nullptr;
    return &m_Table;
}

BOOL CSearchListDlg::OnInitDialog() {
    m_pLVTable = FindTable();
    if (!m_pLVTable) {
        KvoAssertFailed(m_Layout.owner, m_Layout.tableLine, L"m_pLVTable");
    } else {
        // All four style bits must be set; a missing one is reported, but the table is still
        // filled.
        if ((m_pLVTable->GetStyle() & kNeedStyles) != kNeedStyles)
            KvoAssertFailed(m_Layout.owner, m_Layout.styleLine,
                            L"(m_pLVTable->GetStyle() & need_styles) == need_styles");
        m_pLVTable->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        FillColumns();
        if (m_pList) FillRows();
    }
    CHelpDlg::OnInitDialog();
    if (!m_strInfo.IsEmpty()) SetWindowText(m_strInfo);
    return TRUE;
}

void CSearchListDlg::FillColumns() {
    for (int i = 0; i < kColumns; ++i) {
        CString heading;
        heading.LoadString(m_Layout.firstHeadingId + i);
        m_pLVTable->InsertColumn(i, heading, LVCFMT_LEFT, kColumnWidths[i]);
    }
    // The columns share the list's width in the proportions of their widths.
    int total = 2;
    // Starting at 2 keeps the sum just under the client width: initial widths of 355 give a total
    // of 357, and a client width of 714 then gives 60, 140, 140, 110, 140 and 120, or 710.
    for (int i = 0; i < kColumns; ++i) total += m_pLVTable->GetColumnWidth(i);
    CRect client;
    m_pLVTable->GetClientRect(&client);
    for (int i = 0; i < kColumns; ++i)
        m_pLVTable->SetColumnWidth(i, client.Width() * m_pLVTable->GetColumnWidth(i) / total);
}

void CSearchListDlg::FillRows() {
    m_pLVTable->DeleteAllItems();
    // Only reserves room; the rows themselves come from InsertItem.
    m_pLVTable->SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(m_pList->GetCount()));
    int row = 0;
    for (POSITION p = m_pList->GetHeadPosition(); p; ++row) {
        const CDevSearch& record = m_pList->GetNext(p);
        CString number;
        number.Format(L"%d", row + 1);
        m_pLVTable->InsertItem(row, number);
        m_pLVTable->SetItemText(row, 1, record.m_strAddress);
        CString name = record.GetIdText();
        // For "A;B;C" Find answers 1 and the name is "B;C"; without a ";" it answers -1, and
        // Mid(0) keeps the whole text.
        if (m_Layout.nameAfterFirstSeparator && !record.m_strDevice.IsEmpty())
            name = record.m_strDevice.Mid(record.m_strDevice.Find(L';') + 1);
        m_pLVTable->SetItemText(row, 2, m_Layout.nameRule ? m_Layout.nameRule(name, m_strVendor) : name);
        m_pLVTable->SetItemText(row, 3, record.m_strSerial);
        m_pLVTable->SetItemText(row, 4, record.m_strMac);
        m_pLVTable->SetItemText(row, 5, record.GetNoteText(m_Layout.firstNoteId));
    }
    // A negative index would reach every row of the list view.
    if (m_nSelected >= 0 && m_nSelected < row) {
        m_pLVTable->SetItemState(m_nSelected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_pLVTable->EnsureVisible(m_nSelected, FALSE);
    }
}

void CSearchListDlg::OnOK() {
    m_pLVTable = FindTable();
    if (!m_pLVTable) {
        KvoAssertFailed(m_Layout.owner, m_Layout.selectLine, L"m_pLVTable");
        EndDialog(-1);
        return;
    }
    // The search starts before the first row; with none selected it answers -1, the same as
    // cancelling.
    EndDialog(m_pLVTable->GetNextItem(-1, LVNI_SELECTED));
}

void CSearchListDlg::OnCancel() { EndDialog(-1); }
