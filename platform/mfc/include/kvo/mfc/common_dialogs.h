// The common dialogs the modules open (file and print) and property pages.
//
// The window system has no common dialogs of its own, so the framework
// builds each as a small dialog of the window system and runs it through
// the same modal loop as any dialog: the modal responder sees it come up,
// and a test or the station fills its fields and presses OK or Cancel.
//   File dialog ("Open" / "Save As"): file name edit kFileNameEdit, file
//   type combo kFileTypeCombo (the filter's descriptions), OK, Cancel.
//   Print dialog ("Print"): from/to page edits kFromPageEdit/kToPageEdit,
//   OK, Cancel.
//   Colour dialog ("Color"): red, green and blue edits kRedEdit, kGreenEdit,
//   kBlueEdit (0 to 255; a larger number counts as 255), "Add to Custom
//   Colors" kAddCustomButton (the colour of the edits into the next of the
//   16 custom colours, the first one first), OK, Cancel.
#pragma once

#include "kvo/mfc/dialog.h"

// ---- records of the common-dialog library ---------------------------------------

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

// 32-bit Windows layout order kept; pointers are native.
struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using OPENFILENAME = OPENFILENAMEW;

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_HIDEPRINTTOFILE 0x00100000

// 32-bit Windows field order; the page numbers are 16-bit words.
struct PRINTDLGW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    void* lpfnPrintHook;
    void* lpfnSetupHook;
    LPCWSTR lpPrintTemplateName;
    LPCWSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
using PRINTDLG = PRINTDLGW;
using LPPRINTDLG = PRINTDLGW*;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ANYCOLOR 0x00000100

// 32-bit Windows field order; pointers are native. lpCustColors holds 16
// colours, which the dialog reads and updates.
struct CHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
};
using CHOOSECOLOR = CHOOSECOLORW;
using LPCHOOSECOLOR = CHOOSECOLORW*;

// The colour dialog over the record: TRUE and rgbResult the chosen colour on
// OK; FALSE on Cancel, rgbResult unchanged. The custom colours are updated
// either way, as the user added them. FALSE for a record without its size or
// custom colours.
KVO_API BOOL ChooseColorW(CHOOSECOLORW* lpcc);
#define ChooseColor ChooseColorW

// ---- framework classes ---------------------------------------------------------

class KVO_API CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<LPCTSTR>(nullptr), pParentWnd) {}

protected:
    // Runs the dialog built from `t` modally over the owner; the handler
    // reads the fields when OK is pressed.
    INT_PTR runCommonDialog(const kvo::res::DialogTemplate& t);
};

class KVO_API CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    enum : int { kFileNameEdit = 1152, kFileTypeCombo = 1136 };

    // The filter is "description|pattern|...|" as the framework takes it.
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    INT_PTR DoModal() override;

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    OPENFILENAME m_ofn{};
    BOOL m_bOpenFileDialog;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CString m_strFilter;  // the filter with '|' turned into NULs, as OPENFILENAME holds it
    CString m_strDefExt;
    CString m_strTitle;
    wchar_t m_szFileName[260]{};
    wchar_t m_szFileTitle[64]{};
    std::vector<std::pair<CString, CString>> m_filters;  // (description, pattern)
};

class KVO_API CPrintDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    enum : int { kFromPageEdit = 1152, kToPageEdit = 1153 };

    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                          PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    // The one printer is the platform's page printer; with PD_RETURNDC the
    // dialog hands back a new DC of it in m_pd.hDC, which the caller deletes.
    BOOL GetDefaults();
    HDC GetPrinterDC() const { return m_pd.hDC; }
    HDC CreatePrinterDC();
    int GetCopies() const { return m_pd.nCopies; }
    int GetFromPage() const { return m_pd.nFromPage; }
    int GetToPage() const { return m_pd.nToPage; }
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    CString GetDeviceName() const { return CString(L"Page printer"); }

    PRINTDLG m_pd{};

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class KVO_API CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    enum : int { kRedEdit = 706, kGreenEdit = 707, kBlueEdit = 708, kAddCustomButton = 712 };
    static constexpr int kCustomColors = 16;

    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    // The custom colours every colour dialog of the process starts from
    // unless the record names its own.
    static COLORREF* GetSavedCustomColors();

    CHOOSECOLOR m_cc{};

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    COLORREF ReadEdits() const;
    int m_nNextCustom = 0;
};

class KVO_API CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0, DWORD dwSize = 0);
    explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0, DWORD dwSize = 0);

    // Becoming the shown page reloads the controls (not on the first
    // activation, which OnInitDialog loads); leaving it saves and validates.
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnQueryCancel() { return TRUE; }
    void SetModified(BOOL bChanged = TRUE) { m_bChanged = bChanged; }
    BOOL IsModified() const { return m_bChanged; }

    CString m_strCaption;

protected:
    BOOL m_bFirstSetActive = TRUE;
    BOOL m_bChanged = FALSE;
};
