/*
 * Shows a device report as RTF in a rich edit control and lets the user refresh, copy or save it.
 * Opening the dialog triggers the first read through OnOK, and the OK button repeats it. Each read
 * clears the control, calls ReadReport and streams the result of BuildDocument into the control.
 * Saving builds the document again from the report, so it does not depend on what the control
 * holds.
 */
#include "DevReportDlg.h"

#include <richedit.h>

#include <string>

#include "DevReport_ids.h"
#include "ModuleText.h"
#include "ReportFileName.h"
#include "afxdlgs.h"
#include "kvo/win/codepage.h"
#include "kvo/win/file.h"
#include "kvobase.h"

namespace {

// Feeds a document to the rich edit's stream-in, a block at a time.
struct StreamSource {
    std::string bytes;
    size_t sent = 0;
};

DWORD ReadStreamSource(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    // A negative size counts as zero, and the last block is cut to what is left. With a 4096-byte
    // buffer, 10000 bytes go out as 4096, 4096 and 1808; the next call reports 0, which ends the
    // stream.
    const size_t n = std::min(static_cast<size_t>(size > 0 ? size : 0), source->bytes.size() - source->sent);
    std::copy_n(source->bytes.data() + source->sent, n, buffer);
    source->sent += n;
    *done = static_cast<LONG>(n);
    // Zero tells the control that there was no error; any other value would abort the stream-in.
    return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDevReportDlg, CHelpDlg)
    ON_BN_CLICKED(IDC_DEV_REPORT_TO_CLIPBOARD, &CDevReportDlg::OnToClipboard)
    ON_BN_CLICKED(IDC_DEV_REPORT_SAVE, &CDevReportDlg::OnSaveToFile)
END_MESSAGE_MAP()

CDevReportDlg::CDevReportDlg(UINT nIDTemplate)
    : CHelpDlg(nIDTemplate, nullptr),
      m_nSaveFailedTextId(IDS_DEV_REPORT_SAVE_FAILED),
      m_nErrorCaptionId(IDS_DEV_REPORT_ERROR) {}

CDevReportDlg::~CDevReportDlg() = default;

BOOL CDevReportDlg::OnInitDialog() {
    // The child controls already exist when WM_INITDIALOG arrives, so the pointer can be fetched
    // before the base class runs. It must be set before OnOK below, which skips the read without
    // it.
    m_pRichEdit = GetDlgItem(IDC_DEV_REPORT_TEXT);
    if (!m_pRichEdit)
        KvoAssertFailed(L"DevReportDlg", __LINE__, L"m_pRichEdit");
    else if ((m_pRichEdit->GetStyle() & ES_MULTILINE) != ES_MULTILINE)
        KvoAssertFailed(L"DevReportDlg", __LINE__, L"(m_pRichEdit->GetStyle() & need_styles) == need_styles");
    // The control's default limit (64K characters) would cut a long log
    // short on the screen; the document is ours, so it may be as long as
    // it comes.
    if (m_pRichEdit) m_pRichEdit->SendMessage(EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    CHelpDlg::OnInitDialog();
    if (!m_strTitle.IsEmpty()) SetWindowText(m_strTitle);
    OnOK();  // virtual: the report is read and shown at once
    CenterWindow(CWnd::GetDesktopWindow());
    return TRUE;
}

void CDevReportDlg::EnableActions(BOOL enable) {
    for (int id : {IDOK, IDC_DEV_REPORT_TO_CLIPBOARD, IDC_DEV_REPORT_SAVE})
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
}

// Reads the report again instead of closing the dialog; the base class version, which would end
// it, is deliberately not called.
void CDevReportDlg::OnOK() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    EnableActions(FALSE);
    if (CanRead() && m_pRichEdit) {
        m_pRichEdit->SetWindowText(L"");
        try {
            ReadReport();
        } catch (CException* e) {
            // A link that fails while the dialog reads on its own thread
            // ends the read; the document shows what came before.
            e->Delete();
        }
        // EM_STREAMIN calls the callback until the text is used up and only then returns, so a
        // local source lives long enough.
        StreamSource source{kvo::win::toAnsi(BuildDocument().GetString())};
        EDITSTREAM stream{};
        stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
        stream.pfnCallback = &ReadStreamSource;
        m_pRichEdit->SendMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    }
    EnableActions(TRUE);
}

void CDevReportDlg::OnCancel() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // DoModal therefore returns -1 to the caller, not IDCANCEL.
    EndDialog(-1);
}

void CDevReportDlg::OnToClipboard() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!m_pRichEdit) return;
    // WM_COPY takes only the selection, so the whole text is selected first; it stays selected
    // afterwards.
    m_pRichEdit->SendMessage(EM_SETSEL, 0, -1);
    m_pRichEdit->SendMessage(WM_COPY);
}

void CDevReportDlg::OnSaveToFile() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The proposed file name is made from the header, so without one there is nothing to save
    // under.
    const DeviceReportHeader* header = GetReportHeader();
    if (!header) return;
    const CString proposed = MakeReportFileName(GetFileDeviceName(*header), header->GetSerialNumber(), GetFileKind(),
                                                CTime::GetCurrentTime());
    CFileDialog dialog(FALSE, nullptr, proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*|", this, 0, TRUE);
    if (dialog.DoModal() != IDOK) return;
    if (!SaveReportFile(dialog.GetPathName(), BuildDocument()))
        MessageBox(LoadModuleText(m_nSaveFailedTextId, L"Saving file failed!"),
                   LoadModuleText(m_nErrorCaptionId, L"Error"), MB_ICONERROR | MB_OK);
}
