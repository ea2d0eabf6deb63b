// CModuleAbout: an instrument module's about box. The runtime's dialog lays
// it out; the module names its picture and the string ids of its texts: the
// model, the maker's web address (which the link also leads to), the driver,
// the build caption (followed by the date the module was built) and the
// notice. The texts are loaded in the module's own resource state, whoever
// shows the box. Window thread.
#pragma once

#include "SDKDialogs.h"

struct ModuleAboutIds {
    UINT picture;
    UINT model;
    UINT webAddress;
    UINT driver;
    UINT build;
    UINT notice;
};

class CModuleAbout : public CAboutDlg {
public:
    // `buildDate`: the module's own __DATE__ (the compiler's form, e.g.
    // "Jun 24 2019").
    CModuleAbout(const ModuleAboutIds& ids, LPCTSTR buildDate);
    ~CModuleAbout() override;

    LPCTSTR GetWebAddress() override { return m_strWebAddress; }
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
