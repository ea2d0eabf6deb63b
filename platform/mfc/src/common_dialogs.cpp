// The file, print and colour dialogs, property pages and print information.
#include <afxext.h>

#include <filesystem>

namespace {

// Callers pass only the styles particular to the control, since child and visible are added here.
// Positions and sizes are in dialog units. An id of -1, used for labels, is stored as 0xFFFFFFFF.
kvo::res::DialogControl control(const wchar_t* cls, const wchar_t* text, int id, DWORD style, short x, short y,
                                short cx, short cy) {
    kvo::res::DialogControl c;
    c.className = cls;
    c.text = text;
    c.id = static_cast<DWORD>(id);
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// DS_SETFONT makes the font size and face below count, and the dialog units of the whole layout
// scale with that font.
kvo::res::DialogTemplate dialogFrame(const wchar_t* caption, short cx, short cy) {
    kvo::res::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    t.fontSize = 8;
    t.fontFace = L"MS Shell Dlg";
    return t;
}

HWND hwndOf(const CWnd* w) { return w ? w->m_hWnd : nullptr; }

}  // namespace

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

INT_PTR CCommonDialog::runCommonDialog(const kvo::res::DialogTemplate& t) {
    // One object drives one window at a time. A second run is refused with -1, the value
    // DialogBoxIndirectParam itself gives on failure.
    if (m_hWnd) return -1;
    HWND owner = hwndOf(m_pParentWnd);
    // Without a parent the main window becomes the owner, so it is disabled while the modal dialog
    // runs.
    if (!owner) owner = hwndOf(AfxGetMainWnd());
    // The hook ties the next window created to this object, so it has to be set directly before
    // the dialog call. It is removed afterwards even if no window was made.
    AfxHookWindowCreate(this);
    INT_PTR result = ::DialogBoxIndirectParamW(AfxGetInstanceHandle(), &t, owner, &AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    // The window may be gone while m_hWnd still names it. Dropping the stale handle lets the same
    // object run again, as the test at the top would otherwise return -1.
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return result;
}

// ---- CFileDialog --------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog) {
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    // The structure points into this object's own buffers and strings, so m_ofn is usable only
    // while the dialog object lives, and a plain copy of it still refers to this object.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = static_cast<DWORD>(std::size(m_szFileName));
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = static_cast<DWORD>(std::size(m_szFileTitle));
    m_ofn.nFilterIndex = 1;
    if (lpszDefExt) {
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt.GetString();
    }
    if (lpszFileName) wcsncpy(m_szFileName, lpszFileName, std::size(m_szFileName) - 1);
    if (lpszFilter) {
        // "desc|pattern|desc|pattern|" in pairs; a pair without its pattern is dropped.
        CString filter = lpszFilter;
        // "Text|*.txt|All|*.*|" splits into four parts and gives two filters. "Text|*.txt||" gives
        // a third, empty part, which has no partner and is left out.
        std::vector<CString> parts;
        int start = 0;
        for (int bar; (bar = filter.Find(L'|', start)) >= 0; start = bar + 1) parts.push_back(filter.Mid(start, bar - start));
        if (start < filter.GetLength()) parts.push_back(filter.Mid(start));
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) m_filters.emplace_back(parts[i], parts[i + 1]);
        m_strFilter = filter;
        // OPENFILENAME wants the parts separated by nulls with a double null at the end. A closing
        // bar in the filter supplies the first of these and the string's own terminator the
        // second.
        m_strFilter.Replace(L'|', L'\0');
        m_ofn.lpstrFilter = m_strFilter.GetString();
    }
}

INT_PTR CFileDialog::DoModal() {
    // A title set in m_ofn after construction wins over the default. OnOK uses the same text to
    // caption its message boxes.
    m_strTitle = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (m_bOpenFileDialog ? L"Open" : L"Save As");
    auto t = dialogFrame(m_strTitle, 260, 62);
    t.controls = {
        control(L"STATIC", L"File &name:", -1, SS_LEFT, 7, 9, 50, 8),
        control(L"EDIT", L"", kFileNameEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 60, 7, 193, 12),
        control(L"STATIC", L"Save as &type:", -1, SS_LEFT, 7, 26, 50, 8),
        control(L"COMBOBOX", L"", kFileTypeCombo, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 60, 24, 193, 60),
        control(L"BUTTON", m_bOpenFileDialog ? L"&Open" : L"&Save", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 42, 50, 14),
        control(L"BUTTON", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 203, 42, 50, 14),
    };
    // Index 2 is the type label in the list above, so reordering the controls means changing it
    // here as well.
    if (m_bOpenFileDialog) t.controls[2].text = L"Files of &type:";
    m_ofn.hwndOwner = hwndOf(m_pParentWnd);
    return runCommonDialog(t);
}

// Fills the edit and the type list. The descriptions go in with the order of m_filters, so a row
// number in the combo is also an index into that vector.
BOOL CFileDialog::OnInitDialog() {
    SetDlgItemText(kFileNameEdit, m_szFileName);
    HWND combo = ::GetDlgItem(m_hWnd, kFileTypeCombo);
    for (const auto& [desc, pattern] : m_filters) ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(desc.GetString()));
    if (!m_filters.empty()) {
        // nFilterIndex counts from 1 and combo rows from 0, so 2 selects row 1. Both 0 and an
        // index past the last filter fall back to the first row.
        DWORD index = m_ofn.nFilterIndex ? m_ofn.nFilterIndex - 1 : 0;
        if (index >= m_filters.size()) index = 0;
        ::SendMessageW(combo, CB_SETCURSEL, index, 0);
    }
    return TRUE;
}

// Each failed check returns without EndDialog, which keeps the dialog open for another try. The
// path, title and offsets are written only once all checks have passed.
void CFileDialog::OnOK() {
    CString name;
    GetDlgItemText(kFileNameEdit, name);
    name.Trim();
    if (name.IsEmpty()) return;  // nothing chosen: the dialog stays
    int type = static_cast<int>(SendDlgItemMessage(kFileTypeCombo, CB_GETCURSEL));
    // Back to counting from 1. With no row selected CB_GETCURSEL gives -1, which is stored as 0.
    m_ofn.nFilterIndex = type >= 0 ? static_cast<DWORD>(type) + 1 : 0;
    std::filesystem::path path(std::wstring(name.GetString()));
    // The default extension is added only to a name without one: with "txt", "report" becomes
    // "report.txt" and "report.doc" stays. This has to precede the existence checks, so that they
    // test the name that will be returned.
    if (path.extension().empty() && !m_strDefExt.IsEmpty()) path += L"." + std::wstring(m_strDefExt.GetString());
    if (m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !std::filesystem::exists(path)) {
        CString text;
        text.Format(L"%s\nFile not found.\nCheck the file name and try again.", path.wstring().c_str());
        ::MessageBoxW(m_hWnd, text, m_strTitle, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && std::filesystem::exists(path)) {
        CString text;
        text.Format(L"%s already exists.\nDo you want to replace it?", path.filename().wstring().c_str());
        if (::MessageBoxW(m_hWnd, text, L"Confirm " + m_strTitle, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    }
    std::wstring full = path.wstring();
    // The comparison keeps a place for the terminator: a buffer of 260 characters takes a path of
    // at most 259.
    if (full.size() >= m_ofn.nMaxFile) {
        ::MessageBoxW(m_hWnd, L"The file name is too long.", m_strTitle, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    wcsncpy(m_ofn.lpstrFile, full.c_str(), m_ofn.nMaxFile - 1);
    std::wstring title = path.filename().wstring();
    wcsncpy(m_szFileTitle, title.c_str(), std::size(m_szFileTitle) - 1);
    // Both offsets count characters from the start of the full path. For "docs/a.txt" the path has
    // 10 characters and the title 5, so the name starts at 5; the dot is at 1 in the title, so the
    // extension starts at 7. A name without a dot stores 0.
    auto offset = full.size() - title.size();
    m_ofn.nFileOffset = static_cast<WORD>(offset);
    auto dot = title.rfind(L'.');
    m_ofn.nFileExtension = static_cast<WORD>(dot == std::wstring::npos ? 0 : offset + dot + 1);
    EndDialog(IDOK);
}

// This and the getters below parse m_ofn.lpstrFile on each call, so before the dialog has run they
// describe the initial name.
CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile); }
CString CFileDialog::GetFileName() const {
    return CString(std::filesystem::path(std::wstring(m_ofn.lpstrFile)).filename().wstring().c_str());
}
CString CFileDialog::GetFileExt() const {
    std::wstring ext = std::filesystem::path(std::wstring(m_ofn.lpstrFile)).extension().wstring();
    // The extension comes with its dot, which is skipped: ".txt" gives "txt". An empty one has no
    // dot to step over and is handled apart.
    return CString(ext.empty() ? L"" : ext.c_str() + 1);
}
CString CFileDialog::GetFileTitle() const {
    // Only the last extension is removed, so "a.tar.gz" gives "a.tar".
    return CString(std::filesystem::path(std::wstring(m_ofn.lpstrFile)).stem().wstring().c_str());
}
CString CFileDialog::GetFolderPath() const {
    return CString(std::filesystem::path(std::wstring(m_ofn.lpstrFile)).parent_path().wstring().c_str());
}

// ---- CPrintDialog --------------------------------------------------------------------------------

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
    m_pd.lStructSize = sizeof(m_pd);
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.nCopies = 1;
}

INT_PTR CPrintDialog::DoModal() {
    auto t = dialogFrame(L"Print", 200, 62);
    t.controls = {
        control(L"STATIC", L"Pages &from:", -1, SS_LEFT, 7, 9, 45, 8),
        control(L"EDIT", L"", kFromPageEdit, WS_TABSTOP | WS_BORDER | ES_NUMBER, 55, 7, 40, 12),
        control(L"STATIC", L"&to:", -1, SS_LEFT, 102, 9, 15, 8),
        control(L"EDIT", L"", kToPageEdit, WS_TABSTOP | WS_BORDER | ES_NUMBER, 120, 7, 40, 12),
        control(L"BUTTON", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 42, 50, 14),
        control(L"BUTTON", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 143, 42, 50, 14),
    };
    m_pd.hwndOwner = hwndOf(m_pParentWnd);
    return runCommonDialog(t);
}

// Shows no dialog. A device context is created only when PD_RETURNDC asks for one and none is
// present, so repeated calls do not pile them up.
BOOL CPrintDialog::GetDefaults() {
    if ((m_pd.Flags & PD_RETURNDC) && !m_pd.hDC) m_pd.hDC = CreatePrinterDC();
    return TRUE;
}

// Makes a new device context on each call, to be released with DeleteDC by whoever ends up holding
// it.
HDC CPrintDialog::CreatePrinterDC() { return ::CreateDCW(L"Page printer", nullptr, nullptr, nullptr); }

BOOL CPrintDialog::OnInitDialog() {
    if (m_pd.Flags & PD_NOPAGENUMS) {
        ::EnableWindow(::GetDlgItem(m_hWnd, kFromPageEdit), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, kToPageEdit), FALSE);
    } else {
        // A page of 0 counts as not set, and the end of the permitted range is shown in its place.
        SetDlgItemInt(kFromPageEdit, m_pd.nFromPage ? m_pd.nFromPage : m_pd.nMinPage, FALSE);
        SetDlgItemInt(kToPageEdit, m_pd.nToPage ? m_pd.nToPage : m_pd.nMaxPage, FALSE);
    }
    return TRUE;
}

void CPrintDialog::OnOK() {
    if (!(m_pd.Flags & PD_NOPAGENUMS)) {
        // The flags turn FALSE for an empty or unreadable field, which tells it apart from a typed
        // 0. A maximum page of 0 means there is no upper limit.
        BOOL okFrom = FALSE, okTo = FALSE;
        UINT from = GetDlgItemInt(kFromPageEdit, &okFrom, FALSE);
        UINT to = GetDlgItemInt(kToPageEdit, &okTo, FALSE);
        // Pages outside the document's range are refused, as the print dialog does.
        if (!okFrom || !okTo || from > to || from < m_pd.nMinPage || (m_pd.nMaxPage && to > m_pd.nMaxPage)) {
            CString text;
            text.Format(L"This value is not within the page range.\nEnter a number between %u and %u.", m_pd.nMinPage,
                        m_pd.nMaxPage);
            ::MessageBoxW(m_hWnd, text, L"Print", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        m_pd.nFromPage = static_cast<WORD>(from);
        m_pd.nToPage = static_cast<WORD>(to);
        // With a range of 1 to 10, entering 1 and 10 selects all pages and 3 and 5 a page range,
        // while 3 and 12 was refused above. PD_ALLPAGES is zero, so it is the clearing of the
        // other two flags that selects it.
        bool all = from == m_pd.nMinPage && (!m_pd.nMaxPage || to == m_pd.nMaxPage);
        m_pd.Flags = (m_pd.Flags & ~(PD_PAGENUMS | PD_SELECTION)) | (all ? PD_ALLPAGES : PD_PAGENUMS);
    }
    // Done only after the pages are accepted, so a refused entry creates no device context.
    if ((m_pd.Flags & PD_RETURNDC) && !m_pd.hDC) m_pd.hDC = CreatePrinterDC();
    EndDialog(IDOK);
}

// ---- CColorDialog and ChooseColor ------------------------------------------------------------------

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
    m_cc.lStructSize = sizeof(m_cc);
    m_cc.rgbResult = clrInit;
    m_cc.lpCustColors = GetSavedCustomColors();
    // Black is 0 and leaves CC_RGBINIT unset, but OnInitDialog starts from black without that
    // flag, so the result is the same.
    m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
}

COLORREF* CColorDialog::GetSavedCustomColors() {
    // One array for the whole process: colours added in one dialog are still there in the next one
    // that uses this default.
    static COLORREF colors[kCustomColors] = {};
    return colors;
}

INT_PTR CColorDialog::DoModal() {
    // OnCommand writes through this pointer, so the dialog does not start without an array.
    if (!m_cc.lpCustColors) return -1;
    auto t = dialogFrame(L"Color", 170, 80);
    t.controls = {
        control(L"STATIC", L"&Red:", -1, SS_LEFT, 7, 9, 30, 8),
        control(L"EDIT", L"", kRedEdit, WS_TABSTOP | WS_BORDER | ES_NUMBER, 40, 7, 30, 12),
        control(L"STATIC", L"&Green:", -1, SS_LEFT, 7, 25, 30, 8),
        control(L"EDIT", L"", kGreenEdit, WS_TABSTOP | WS_BORDER | ES_NUMBER, 40, 23, 30, 12),
        control(L"STATIC", L"Bl&ue:", -1, SS_LEFT, 7, 41, 30, 8),
        control(L"EDIT", L"", kBlueEdit, WS_TABSTOP | WS_BORDER | ES_NUMBER, 40, 39, 30, 12),
        control(L"BUTTON", L"&Add to Custom Colors", kAddCustomButton, BS_PUSHBUTTON | WS_TABSTOP, 80, 7, 83, 14),
        control(L"BUTTON", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 59, 60, 50, 14),
        control(L"BUTTON", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 113, 60, 50, 14),
    };
    m_cc.hwndOwner = m_cc.hwndOwner ? m_cc.hwndOwner : hwndOf(m_pParentWnd);
    // Each run fills the custom colours from slot 0 again, replacing what an earlier run put
    // there.
    m_nNextCustom = 0;
    return runCommonDialog(t);
}

BOOL CColorDialog::OnInitDialog() {
    // Without CC_RGBINIT the dialog starts from black, as the system's does.
    const COLORREF start = (m_cc.Flags & CC_RGBINIT) ? m_cc.rgbResult : 0;
    SetDlgItemInt(kRedEdit, GetRValue(start), FALSE);
    SetDlgItemInt(kGreenEdit, GetGValue(start), FALSE);
    SetDlgItemInt(kBlueEdit, GetBValue(start), FALSE);
    return TRUE;
}

COLORREF CColorDialog::ReadEdits() const {
    // Limits a field to one byte before the cast, which would otherwise wrap: 300 gives 255, not
    // 44. An empty or unreadable field counts as 0.
    auto channel = [this](int id) {
        BOOL ok = FALSE;
        const UINT value = GetDlgItemInt(id, &ok, FALSE);
        return static_cast<BYTE>(!ok ? 0 : value > 255 ? 255 : value);
    };
    return RGB(channel(kRedEdit), channel(kGreenEdit), channel(kBlueEdit));
}

BOOL CColorDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kAddCustomButton && HIWORD(wParam) == BN_CLICKED) {
        m_cc.lpCustColors[m_nNextCustom] = ReadEdits();
        // After the last slot the index returns to 0, so further additions overwrite the earliest
        // ones.
        m_nNextCustom = (m_nNextCustom + 1) % kCustomColors;
        return TRUE;
    }
    return CCommonDialog::OnCommand(wParam, lParam);
}

// The result changes only here, so a cancelled dialog leaves m_cc.rgbResult as it was.
void CColorDialog::OnOK() {
    m_cc.rgbResult = ReadEdits();
    EndDialog(IDOK);
}

BOOL ChooseColorW(CHOOSECOLORW* lpcc) {
    if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW) || !lpcc->lpCustColors) return FALSE;
    CColorDialog dialog(lpcc->rgbResult, lpcc->Flags, CWnd::FromHandle(lpcc->hwndOwner));
    // Replaces everything the constructor set up, including the pointer to the custom colours.
    // Added colours therefore go straight into the caller's array, even if the dialog is then
    // cancelled, whereas the chosen colour is copied back only on OK.
    dialog.m_cc = *lpcc;
    if (dialog.DoModal() != IDOK) return FALSE;
    lpcc->rgbResult = dialog.m_cc.rgbResult;
    return TRUE;
}

// ---- CPropertyPage ---------------------------------------------------------------------------------

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption, DWORD) : CDialog(nIDTemplate) {
    // A caption id of 0 means that no string is loaded.
    if (nIDCaption) m_strCaption.LoadString(nIDCaption);
}

CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption, DWORD) : CDialog(lpszTemplateName) {
    if (nIDCaption) m_strCaption.LoadString(nIDCaption);
}

// The first activation only clears the flag. Each later one copies the members to the controls
// again, so changes made to them while another page was showing become visible.
BOOL CPropertyPage::OnSetActive() {
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Copies the controls to the members. FALSE from a failed validation is passed on and keeps the
// page active.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
    // A derived page that overrides OnOK takes part in Apply through this call.
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// A page is not a dialog of its own: OK and Cancel of the sheet do not end it.
void CPropertyPage::OnOK() { m_bChanged = FALSE; }
void CPropertyPage::OnCancel() {}

// ---- CPrintInfo ------------------------------------------------------------------------------------

CPrintInfo::CPrintInfo()
    : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {
    // The setters work on m_pPD, which the initializer list has already created. The range opens
    // as 1 to 0xFFFF, the largest value a WORD page field can hold, and the selected pages start
    // out equal to it.
    SetMinPage(1);
    SetMaxPage(0xFFFF);
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = 0xFFFF;
}

// The print dialog belongs to this object, so pointers to it must not be kept beyond the print
// information.
CPrintInfo::~CPrintInfo() { delete m_pPD; }
