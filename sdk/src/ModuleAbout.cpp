/*
 * Fills the texts of a module's about box from the string resources named by the given ids.
 */
#include "ModuleAbout.h"

#include "kvo/mfc/module_state.h"

CModuleAbout::CModuleAbout(const ModuleAboutIds& ids, LPCTSTR buildDate) : CAboutDlg(ids.picture) {
    // Makes LoadString search this module's resources, not the host program's.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    m_strModelText.LoadString(ids.model);
    m_strWebAddress.LoadString(ids.webAddress);
    m_strDriverText.LoadString(ids.driver);
    m_strBuildText.LoadString(ids.build);
    m_strBuildText += buildDate;
    m_strNoticeText.LoadString(ids.notice);
}

CModuleAbout::~CModuleAbout() = default;
