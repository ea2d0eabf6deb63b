// The about box that every module shows through its factory.
#include "SDKDialogs.h"

#include "../resources/kvosdk_resource.h"

const DWORD KvoPropertyHelp[] = {
    IDC_SDK_LOAD_METHOD, IDS_SDK_HELP_LOAD_METHOD, IDC_SDK_HW_CONFIG,   IDS_SDK_HELP_HW_CONFIG,
    IDC_SDK_SEND_METHOD, IDS_SDK_HELP_SEND_METHOD, IDC_SDK_STATUS,      IDS_SDK_HELP_STATUS,
    IDC_SDK_METHOD_TEXT, IDS_SDK_HELP_METHOD_TEXT, 0,                   0,
};

IMPLEMENT_DYNAMIC(CAboutDlg, CHelpDlg)

CAboutDlg::CAboutDlg(UINT nIDPicture, CWnd* pParentWnd) : CHelpDlg(IDD_SDK_ABOUT, pParentWnd), m_nIDPicture(nIDPicture) {}

CAboutDlg::~CAboutDlg() = default;

LPCTSTR CAboutDlg::GetBuildText() {
    if (m_strBuild.IsEmpty()) {
        m_strBuild.LoadString(IDS_SDK_BUILD);
        m_strBuild += CString(__DATE__);
    }
    return m_strBuild;
}

LPCTSTR CAboutDlg::GetNoticeText() { return m_strNotice; }

void CAboutDlg::GetToolTipText(UINT nID, CString& text) {
    LPCTSTR target = nID == IDC_SDK_ABOUT_LINK ? GetLinkTarget() : nullptr;
    text = target ? target : L"";
}

BOOL CAboutDlg::OnInitDialog() {
    CHelpDlg::OnInitDialog();

    // Module answers may be null; a null text shows as an empty line.
    auto put = [this](int id, LPCTSTR text) {
        if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text ? text : L"");
    };
    LPCTSTR model = GetModelText();
    CString format;
    CString caption;
    format.LoadString(IDS_SDK_ABOUT_CAPTION);
    caption.Format(format, model ? model : L"");
    SetWindowText(caption);
    put(IDC_SDK_ABOUT_MODEL, model);
    put(IDC_SDK_ABOUT_DRIVER, GetDriverText());
    put(IDC_SDK_ABOUT_BUILD, GetBuildText());
    put(IDC_SDK_ABOUT_EXTRA, GetExtraText());
    put(IDC_SDK_ABOUT_NOTICE, GetNoticeText());

    // The link: the web address underlined; where it leads is its tooltip
    // (nothing here opens a browser).
    if (m_Link.SubclassDlgItem(IDC_SDK_ABOUT_LINK, this)) {
        LPCTSTR address = GetWebAddress();
        m_Link.SetWindowText(address ? address : L"");
        LOGFONT font{};
        if (CFont* current = m_Link.GetFont()) current->GetLogFont(&font);
        font.lfUnderline = TRUE;
        if (m_LinkFont.CreateFontIndirect(&font)) m_Link.SetFont(&m_LinkFont);
    }

    // The picture is the module's own bitmap; a module without one shows none.
    if (m_Picture.SubclassDlgItem(IDC_SDK_ABOUT_PICTURE, this) && m_Bitmap.LoadBitmap(m_nIDPicture))
        m_Picture.SetBitmap(static_cast<HBITMAP>(m_Bitmap.GetSafeHandle()));
    return TRUE;
}
