// CDevReportDlg: what the device information and log dialogs share. The
// dialog reads its report when it opens and on "Refresh" (IDOK), shows the
// RTF document in the read-only rich edit, copies it on "To Clipboard" and
// writes it to a file on "Save To File". "Cancel" ends it with -1.
//
// The opener sets the report and the protocol it reads through before
// DoModal; both are the opener's and must outlive the dialog.
#pragma once

#include "DeviceReportHeader.h"
#include "HelpDlg.h"

class CDevReportDlg : public CHelpDlg {
public:
    ~CDevReportDlg() override;

    // Replaces the caption; only before the dialog opens.
    void SetTitle(LPCTSTR title) { m_strTitle = title ? title : L""; }

    CWnd* m_pRichEdit = nullptr;  // control 2079; not owned

protected:
    explicit CDevReportDlg(UINT nIDTemplate);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnToClipboard();
    afx_msg void OnSaveToFile();

    // The kind's part: whether report and protocol are set, reading the
    // report from the instrument, its document, its identity texts and the
    // word in the proposed file name ("info", "log").
    virtual bool CanRead() const = 0;
    virtual void ReadReport() = 0;
    virtual CString BuildDocument() const = 0;
    virtual const DeviceReportHeader* GetReportHeader() const = 0;
    virtual LPCTSTR GetFileKind() const = 0;
    // The first word of the proposed file name: the report's device name,
    // unless a module names its files with a fixed word.
    virtual CString GetFileDeviceName(const DeviceReportHeader& header) const { return header.GetDeviceName(); }

    CString m_strTitle;
    // The module strings of the failed-save message and its caption; a
    // module whose table gives these ids to other texts names its own.
    UINT m_nSaveFailedTextId;
    UINT m_nErrorCaptionId;

    DECLARE_MESSAGE_MAP()

private:
    void EnableActions(BOOL enable);
};
