// Dialog bases of the SDK runtime: the about box, and the runtime's parts
// of the modules' configuration dialogs.
//
// A module's configuration dialog derives from the base runtime's CHelpDlg
// and from one of the parts below; the factory hands out the part, through
// which the runtime and the station own the dialog, run it (DoModal, which
// the module forwards to its dialog) and delete it.
#pragma once

#include <afxwin.h>

#include "DataClass.h"
#include "HelpDlg.h"

class CDevice;

// The context-help table of the property controls' own items (load, send,
// hardware configuration, status, method text), for CKvoComCompositeControl.
extern KVO_API const DWORD KvoPropertyHelp[];

// The about box: the module's picture (a bitmap of its resources) beside
// its texts. The module answers the text queries; each text stays valid
// while the dialog lives.
class KVO_API CAboutDlg : public CHelpDlg {
    DECLARE_DYNAMIC(CAboutDlg)
public:
    explicit CAboutDlg(UINT nIDPicture, CWnd* pParentWnd = nullptr);
    ~CAboutDlg() override;

    // The seven text queries, in the order the modules answer them.
    virtual LPCTSTR GetWebAddress() = 0;   // the text of the link
    virtual LPCTSTR GetLinkTarget() = 0;   // where the link leads
    virtual LPCTSTR GetBuildText();        // default: the runtime's build date
    virtual LPCTSTR GetDriverText() = 0;
    virtual LPCTSTR GetModelText() = 0;
    virtual LPCTSTR GetExtraText() = 0;
    virtual LPCTSTR GetNoticeText();       // default: empty

    BOOL OnInitDialog() override;
    void GetToolTipText(UINT nID, CString& text) override;
    UINT GetPictureID() const { return m_nIDPicture; }

protected:
    UINT m_nIDPicture;
    CStatic m_Picture;
    CBitmap m_Bitmap;
    CStatic m_Link;
    CFont m_LinkFont;
    CString m_strBuild;
    CString m_strNotice;
};

// The runtime's part of a read-only configuration ("Hardware
// Configuration") dialog: the dialog's own copy of the read-only
// configuration, made by the module's factory so that it has the module's
// class; the caller fills it before and reads it after the modal run.
class KVO_API CROConfigDlg {
public:
    // Made inside the module (its factory's dialog slot); the device is
    // optional and only gives the connection text.
    explicit CROConfigDlg(CDevice* pDevice = nullptr);
    CROConfigDlg(const CROConfigDlg&) = delete;
    CROConfigDlg& operator=(const CROConfigDlg&) = delete;
    virtual ~CROConfigDlg();

    // The dialog's caption as the caller sets it before the run.
    virtual CString& GetTitle() { return m_strTitle; }
    // How the device is reached: the open pipe's description, else the
    // configured connection's; empty without a device or a connection.
    virtual CString GetConnectionText();
    // The modal run of the dialog (1: OK); the module forwards it.
    virtual INT_PTR DoModal() = 0;

    void SetDevice(CDevice* pDevice) { m_pDevice = pDevice; }
    void SetConnectionText(LPCTSTR text) { m_strConnection = text; }

    CROConfig* m_pConfig = nullptr;  // owned
    BYTE m_bDemo = 0;                // the dialog shows the demo instrument
    CDevice* m_pDevice = nullptr;

protected:
    CString m_strTitle;
    CString m_strConnection;
};

// The runtime's part of a user-configuration ("Setup") dialog. The dialog
// edits the device's own configuration in place and keeps a copy of it from
// before the edit: confirming copies the edited configuration into the copy,
// cancelling copies the copy back into the device.
class KVO_API CRWConfigDlg {
public:
    explicit CRWConfigDlg(CDevice* pDevice);
    CRWConfigDlg(const CRWConfigDlg&) = delete;
    CRWConfigDlg& operator=(const CRWConfigDlg&) = delete;
    virtual ~CRWConfigDlg();

    // The modal run of the dialog: 1 when the user confirms.
    virtual INT_PTR DoModal() = 0;

    CRWConfig* GetRWConfig() const;
    CRWConfig* GetRWOriginalConfig() const { return m_pOriginalConfig; }

    // OK: the edited configuration becomes the kept copy. Cancel: the kept
    // copy goes back into the device. Both report the assertion
    // "GetRWConfig() && GetRWOriginalConfig()" and answer false when either
    // is missing (the dialog then stays open).
    bool ConfirmConfig();
    bool RestoreConfig();

    CDevice* m_pDevice = nullptr;
    bool m_bOKAllowed = false;
    bool m_bNewDevice = false;

protected:
    CRWConfig* m_pOriginalConfig = nullptr;  // owned
};
