// CTavraAbout: the module's about box. The runtime's dialog lays it out;
// the module names its picture and answers the texts: the model, the maker's
// web address, the driver, and the date the module was built.
#pragma once

#include "SDKDialogs.h"

class CTavraAbout : public CAboutDlg {
public:
    CTavraAbout();
    ~CTavraAbout() override;

    LPCTSTR GetWebAddress() override { return m_strWebAddress; }
    // The link leads where it says.
    LPCTSTR GetLinkTarget() override { return m_strWebAddress; }
    LPCTSTR GetBuildText() override { return m_strBuildText; }
    LPCTSTR GetDriverText() override { return m_strDriverText; }
    LPCTSTR GetModelText() override { return m_strModelText; }
    LPCTSTR GetExtraText() override { return m_strExtraText; }
    LPCTSTR GetNoticeText() override { return m_strNoticeText; }

private:
    CString m_strModelText;
    CString m_strWebAddress;
    CString m_strDriverText;
    CString m_strExtraText;
    CString m_strBuildText;
    CString m_strNoticeText;
};
