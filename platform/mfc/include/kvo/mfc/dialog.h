// Dialogs and dialog data exchange.
//
// A CDialog builds its window from a dialog template found through the
// module's resource chain (AfxFindResourceHandle). DoModal runs the window
// system's modal loop, which asks the installed modal responder on entry
// and when idle, so tests and the station can drive it.
//
// Data exchange: UpdateData(TRUE) moves control values into members and
// validates them; a failing DDX/DDV routine tells the user, puts the focus
// on the control and throws CUserException through CDataExchange::Fail,
// which UpdateData catches and answers FALSE, leaving the dialog open.
#pragma once

#include <functional>

#include "kvo/mfc/wnd.h"

class KVO_API CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;  // the control the last routine prepared
    BOOL m_bEditLastControl = FALSE;
    int m_idLastControl = 0;

    // The control with this id; a missing control is a programming error
    // reported by CNotSupportedException.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    HWND PrepareOleCtrl(int nIDC) { return PrepareCtrl(nIDC); }
    // Only while saving: focus (and select the text of an edit) on the last
    // prepared control, then throw CUserException.
    void Fail();
};

// The framework's own prompts of the exchange routines.
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF111
#define AFX_IDP_PARSE_INT_RANGE 0xF112
#define AFX_IDP_PARSE_REAL_RANGE 0xF113
#define AFX_IDP_PARSE_STRING_SIZE 0xF114
#define AFX_IDP_PARSE_RADIO_BUTTON 0xF115
#define AFX_IDP_PARSE_BYTE 0xF116
#define AFX_IDP_PARSE_UINT 0xF117
#define AFX_IDP_INTERNAL_FAILURE 0xF108

// The text of a framework prompt (empty for an unknown id).
KVO_API CString AfxFrameworkPrompt(UINT nIDPrompt);
// %1 and %2 in the text replaced by the arguments.
KVO_API void AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1);
KVO_API void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2);
KVO_API void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString);

KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
// DWORD is UINT here (32 bits), so the UINT exchange serves it.
KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
KVO_API void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
KVO_API void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
KVO_API void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
KVO_API void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
KVO_API void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
KVO_API void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
KVO_API void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
KVO_API void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
// Binds the control object to the dialog item the first time (subclasses it).
KVO_API void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

KVO_API void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
KVO_API void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
KVO_API void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
KVO_API void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
KVO_API void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
KVO_API void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
KVO_API void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);

class KVO_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless: the window exists when this answers TRUE.
    virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // The template as a structured record instead of a resource.
    BOOL CreateIndirect(const kvo::res::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd = nullptr);
    // Answers the EndDialog result, or -1 when the template is not found or
    // the window cannot be made.
    virtual INT_PTR DoModal();

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT lpRect) const;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    HINSTANCE templateInstance() const;
    // Runs `create` with this object hooked to the window it makes.
    BOOL createModeless(const std::function<HWND()>& create);
    DECLARE_MESSAGE_MAP()

private:
    CString m_templateName;  // owned copy when the template is named by text
};
