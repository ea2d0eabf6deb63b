// CSearchListDlg: the instruments the LAN search found, one row each, for
// the user to pick one; the modal run answers the index of the picked row,
// or -1. The module's string table gives the six column headings from
// `firstHeadingId` on; a module names its own template (SearchListLayout).
// Run modally on the window thread by a module's setup dialog.
#pragma once

#include <afxcmn.h>

#include "DevSearchList.h"
#include "HelpDlg.h"
#include "SearchList_ids.h"

// The record at `index` counted from the head; null when there is none.
const CDevSearch* GetDevSearchAt(const CList<CDevSearch, CDevSearch&>& list, int index);

// How a module's build of the list differs: its template (with the table
// 2071, "Select" and "Cancel"), its column headings and notes, and the owner
// its assertion reports name with their lines.
struct SearchListLayout {
    UINT templateId = IDD_SEARCH_LIST;
    UINT firstHeadingId = IDS_SEARCH_LIST_HEADINGS;
    // The notes of the probe results come from the module's strings from
    // here on (the built-in texts where it has none): a module whose own
    // texts hold the search's usual ids names a range of its own.
    UINT firstNoteId = IDS_DEVSEARCH_ONLINE;
    LPCTSTR owner = L"CTavraRWConfigDlg";
    int tableLine = 752;   // the table missing when the list comes up
    int styleLine = 756;   // the table without the report styles
    int selectLine = 854;  // the table missing on "Select"
    // The Name column's text for a device name under the station's vendor
    // text (an OEM edition shows its partner's names); null: the name.
    CString (*nameRule)(const CString& name, const CString& vendor) = nullptr;
    // The name is the device text after its first ";" (all of it without
    // one) rather than the device name after the last: a module whose
    // instruments put more than the name behind the maker's mark.
    bool nameAfterFirstSeparator = false;
};

// What a setup dialog's LAN search answers.
struct SearchChoice {
    CString caption;       // the result list's title and the message box's caption
    CString noneFound;     // told when the search found nothing
    UINT firstHeadingId;   // the module's column headings
    UINT firstNoteId;      // the module's notes "Online", "Used", "Unreachable"
};

// A setup dialog's LAN search: `list` searches for `filter` with `port` as
// the data port to probe, under the wait cursor. Nothing found is told in a
// message box over `owner`; otherwise the user chooses in the result list,
// which comes up on the instrument at `current` (when given and found), else
// on the first. Answers the chosen record, copied into `chosen`.
bool SearchAndChoose(CWnd* owner, CDevSearchList& list, LPCTSTR filter, int port, const SearchChoice& texts,
                     const CString* current, CDevSearch& chosen);

class CSearchListDlg : public CHelpDlg {
public:
    // The shared template with the module's headings and notes.
    explicit CSearchListDlg(UINT firstHeadingId = IDS_SEARCH_LIST_HEADINGS, UINT firstNoteId = IDS_DEVSEARCH_ONLINE);
    explicit CSearchListDlg(const SearchListLayout& layout);
    ~CSearchListDlg() override;

    // Replaces the window title when not empty.
    void SetInfoText(LPCTSTR text) { m_strInfo = text ? text : L""; }
    // The station's vendor text, for the layout's name rule.
    void SetVendorText(LPCTSTR text) { m_strVendor = text ? text : L""; }
    // The row selected when the list comes up; a negative index selects none.
    void SetSelectedIndex(int index) { m_nSelected = index; }
    // The caller's records, shown in list order; they must outlive the run.
    void SetList(const CList<CDevSearch, CDevSearch&>* list) { m_pList = list; }

    BOOL OnInitDialog() override;

protected:
    // "Select": the first selected row, -1 with none.
    void OnOK() override;
    // Ends with -1 too, so the caller only asks whether it got a row.
    void OnCancel() override;

    const CList<CDevSearch, CDevSearch&>* m_pList = nullptr;
    // The list view of the template, null until it is found.
    CListCtrl* m_pLVTable = nullptr;
    CString m_strInfo;
    CString m_strVendor;
    int m_nSelected = 0;

private:
    // Binds the table object to control 2071; null when the template lacks it.
    CListCtrl* FindTable();
    void FillColumns();
    void FillRows();

    CListCtrl m_Table;
    SearchListLayout m_Layout;
};
