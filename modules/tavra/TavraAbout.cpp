#include "TavraAbout.h"

#include "module_strings.h"

CTavraAbout::CTavraAbout() : CAboutDlg(IDB_TAVRA_ABOUT) {
    // The texts are the module's own, whoever shows the box.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    m_strModelText.LoadString(IDS_TAVRA_MODEL_NAME);
    m_strWebAddress.LoadString(IDS_TAVRA_WEB_ADDRESS);
    m_strDriverText.LoadString(IDS_TAVRA_DRIVER);
    m_strBuildText.LoadString(IDS_TAVRA_BUILD);
    // The compiler's date form, e.g. "Jun 24 2019".
    m_strBuildText += __DATE__;
    m_strNoticeText.LoadString(IDS_TAVRA_NOTICE);
}

CTavraAbout::~CTavraAbout() = default;
