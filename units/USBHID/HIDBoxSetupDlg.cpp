#include "HIDBoxSetupDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "HIDBoxIdentity.h"
#include "ModuleText.h"
#include "Pipe.h"
#include "SDKFunctions.h"
#include "USBHIDPipe.h"
#include "USBHIDPipeConfig.h"
#include "kvobase.h"

CString CheckHIDBoxInputSettings(const CHIDInputSettings& settings, const HIDBoxCheckTexts& texts) {
    CString messages;
    for (double filter : settings.m_dInputFilter)
        if (IsOutOfRangeDbl(filter, 0.0, kHIDBoxMaxFilterTime))
            KvoAppendResourceMessage(messages, L"\n", texts.filter, filter, 0.0, kHIDBoxMaxFilterTime);
    const double up = settings.m_dInput3UpThreshold, down = settings.m_dInput3DownThreshold;
    if (IsOutOfRangeDbl(up, 0.0, kHIDBoxMaxThreshold))
        KvoAppendResourceMessage(messages, L"\n", texts.up, up, 0.0, kHIDBoxMaxThreshold);
    if (IsOutOfRangeDbl(down, 0.0, kHIDBoxMaxThreshold))
        KvoAppendResourceMessage(messages, L"\n", texts.down, down, 0.0, kHIDBoxMaxThreshold);
    if (down > up) KvoAppendResourceMessage(messages, L"\n", texts.order);
    return messages;
}

CString HIDBoxIdentityText(const CString& firmware, const CString& serial) {
    CString text;
    text.Format(L"%s, fw: %s, sn: %s", kUSBHIDBoxProduct, firmware.GetString(), serial.GetString());
    return text;
}

CHIDBoxSetupDlg::CHIDBoxSetupDlg(UINT templateId, CDevice* pDevice, CWnd* pParent, const HIDBoxSetupLayout& layout,
                                 LPCTSTR source)
    : CHelpDlg(templateId, pParent), CRWConfigDlg(pDevice), m_Layout(layout), m_pszSource(source) {}

CHIDBoxSetupDlg::~CHIDBoxSetupDlg() = default;

BEGIN_MESSAGE_MAP(CHIDBoxSetupDlg, CHelpDlg)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CHIDBoxSetupDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(m_pszSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    // The edits hold whole milliseconds and millivolts. Unnamed they do not
    // refuse a value themselves: OK's checks then tell every value out of
    // range at once.
    for (CMyNumEdit& edit : m_FilterEdit) edit.SetRange(0.0, kHIDBoxMaxFilterTime, m_Layout.filterName);
    m_UpEdit.SetRange(0.0, kHIDBoxMaxThreshold, m_Layout.upName);
    m_DownEdit.SetRange(0.0, kHIDBoxMaxThreshold, m_Layout.downName);
    FillBoxList();
    FillLists();
    UpdateData(FALSE);
    return TRUE;
}

void CHIDBoxSetupDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, m_Layout.port, m_PortCombo);
    CUSBHIDPipeConfig* hid = GetHIDConfig();
    CHIDInputSettings* settings = GetInputSettings();
    if (!hid || !settings) return;
    CHIDInputSettings values;
    {
        // The device's threads read the configuration too.
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        // Only the user's choice is taken: the list selects nothing when the
        // configured box is not attached, and the configuration keeps its box.
        if (pDX->m_bSaveAndValidate) TakeBoxChoice(*hid);
        values = *settings;
    }
    // Not under the device lock: a named edit's refusal waits for the user
    // in a message box. A refusal stores none of the values.
    for (int i = 0; i < kHIDBoxFilteredInputs; ++i)
        DDX_NumEdit(pDX, m_Layout.filterTime[i], m_FilterEdit[i], values.m_dInputFilter[i], 0);
    DDX_NumEdit(pDX, m_Layout.upThreshold, m_UpEdit, values.m_dInput3UpThreshold, 0);
    DDX_NumEdit(pDX, m_Layout.downThreshold, m_DownEdit, values.m_dInput3DownThreshold, 0);
    if (!pDX->m_bSaveAndValidate) return;
    // The times and thresholds only: the names are the module's controls'.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    for (int i = 0; i < kHIDBoxFilteredInputs; ++i) settings->m_dInputFilter[i] = values.m_dInputFilter[i];
    settings->m_dInput3UpThreshold = values.m_dInput3UpThreshold;
    settings->m_dInput3DownThreshold = values.m_dInput3DownThreshold;
}

BOOL CHIDBoxSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id == m_Layout.autoDetect) {
            OnAutoDetect();
            return TRUE;
        }
        if (id == m_Layout.test) {
            OnTest();
            return TRUE;
        }
    }
    return CHelpDlg::OnCommand(wParam, lParam);
}

void CHIDBoxSetupDlg::TakeBoxChoice(CUSBHIDPipeConfig& config) {
    CString key, text;
    if (!KvoGetFreePortFromCombo(&m_PortCombo, kUSBHIDPipeType, key, text)) return;
    const LRESULT item = m_PortCombo.GetCurSel();
    CPipeAddress address(CStringA(key).GetString(), text, 0, static_cast<long>(item));
    config.SetAddress(&address);
}

void CHIDBoxSetupDlg::FillBoxList() {
    bool listed = false;
    if (CUSBHIDPipeConfig* hid = GetHIDConfig()) {
        CUSBHIDPipeConfig wanted;
        {
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            wanted = *hid;
        }
        // Enumerating opens every box: not under the device lock.
        listed = FillUSBHIDPortCombo(&m_PortCombo, wanted);
        if (!listed && m_Layout.firstBoxWhenUnnamed && wanted.GetAddressKey().IsEmpty() &&
            m_PortCombo.GetCount() > 0) {
            m_PortCombo.SetCurSel(0);
            listed = true;
        }
    }
    m_bOKAllowed = listed;
    KvoSetDlgItemState(this, IDOK, listed || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
}

void CHIDBoxSetupDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(m_pszSource, __LINE__, L"m_pDevice");
        return;
    }
    UpdateData(TRUE);
    FillBoxList();
}

void CHIDBoxSetupDlg::SetStatus(UINT textId) { SetDlgItemText(m_Layout.status, LoadModuleText(textId, L"")); }

bool CHIDBoxSetupDlg::IdentifyBox(CString* serial, CString* firmware) {
    CPipeProxy* proxy = m_pDevice->GetPipeProxy(0);
    return proxy && IdentifyHIDBox(proxy->GetPipe(), serial, firmware);
}

void CHIDBoxSetupDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(m_pszSource, __LINE__, L"m_pDevice");
        return;
    }
    CUSBHIDPipeConfig* hid = GetHIDConfig();
    if (!hid) return;
    SetStatus(m_Layout.searchingText);
    if (IsDemoMode()) {
        SetStatus(m_Layout.demoSerialText);
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        TakeBoxChoice(*hid);
    }
    // The pipes are made afresh from the edited settings; the test leaves
    // none behind, whatever it found. While communication runs its polling
    // thread owns the pipes: the test identifies the box it has open and
    // leaves them be (closing them would drop the communication).
    const bool ownPipes = !m_pDevice->IsRunning();
    if (ownPipes && m_pDevice->GetPipesCount() != 0) m_pDevice->ClosePipe();
    CString serial, firmware;
    bool found = false;
    if (m_pDevice->OpenPipe()) {
        // The exchange keeps the pipes from being changed over meanwhile.
        m_pDevice->BeginExchange();
        found = IdentifyBox(&serial, &firmware);
        m_pDevice->EndExchange();
    }
    if (ownPipes) m_pDevice->ClosePipe();
    if (found)
        SetDlgItemText(m_Layout.status, HIDBoxIdentityText(firmware, serial));
    else
        SetStatus(m_Layout.notFoundText);
}

void CHIDBoxSetupDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(m_pszSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    if (!UpdateData(TRUE)) return;
    const CHIDInputSettings* edited = GetInputSettings();
    if (!edited) return;
    CHIDInputSettings settings;
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        settings = *edited;
    }
    const CString messages = CheckHIDBoxInputSettings(settings, m_Layout.checks);
    if (!messages.IsEmpty()) {
        MessageBox(messages, LoadModuleText(m_Layout.errorCaption, L""), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bool kept;
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        kept = ConfirmConfig();
    }
    if (kept) EndDialog(IDOK);
}

void CHIDBoxSetupDlg::OnCancel() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(m_pszSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        RestoreConfig();
    }
    CHelpDlg::OnCancel();
}

void CHIDBoxSetupDlg::OnDestroy() {
    CPipeList none;
    KvoReplaceFreePorts(kUSBHIDPipeType, none);
    CHelpDlg::OnDestroy();
}
