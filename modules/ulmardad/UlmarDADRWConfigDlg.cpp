/*
 * Lets the user edit the port, the model and the channel names, and test whether a detector
 * answers on the chosen port. The data exchange writes the controls straight into the working
 * configuration, which OK confirms and Cancel restores. The test uses the device's own pipe at one
 * baud rate after another, so it interrupts running communication and resumes it at the end. The
 * configuration's values are read and written under the device lock, which the test releases
 * before it opens the pipe.
 */
#include "UlmarDADRWConfigDlg.h"

#include <algorithm>

#include "CtrlApp.h"
#include "Device.h"
#include "ModuleText.h"
#include "SDKFunctions.h"
#include "UlmarDADModels.h"
#include "UlmarDADProtocol.h"
#include "UlmarDADRWConfig.h"
#include "kvobase.h"
#include "ulmardad_setup_ids.h"
#include "ulmardad_texts.h"

namespace {

const DWORD kUlmarDADSetupHelp[] = {IDC_ULMARDAD_RW_PORT,  IDH_ULMARDAD_RW_PORT,
                                    IDC_ULMARDAD_RW_TEST,  IDH_ULMARDAD_RW_TEST,
                                    IDC_ULMARDAD_RW_MODEL, IDH_ULMARDAD_RW_MODEL,
                                    0,                     0};

}  // namespace

BEGIN_MESSAGE_MAP(CUlmarDADRWConfigDlg, CHelpDlg)
    ON_BN_CLICKED(IDC_ULMARDAD_RW_TEST, &CUlmarDADRWConfigDlg::OnTest)
    ON_CBN_SELCHANGE(IDC_ULMARDAD_RW_MODEL, &CUlmarDADRWConfigDlg::OnModelChange)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CUlmarDADRWConfigDlg::CUlmarDADRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(IDD_ULMARDAD_RW_CONFIG, pParent), CRWConfigDlg(pDevice) {
    SetHelpIDs(kUlmarDADSetupHelp);
}

CUlmarDADRWConfigDlg::~CUlmarDADRWConfigDlg() = default;

CUlmarDADRWConfig* CUlmarDADRWConfigDlg::GetUlmarDADRWConfig() const {
    return dynamic_cast<CUlmarDADRWConfig*>(GetRWConfig());
}

// No detector has been asked when the list is filled, so the variant is unknown: the text is
// requested as non-Sendo and then made to name both.
CString CUlmarDADRWConfigDlg::ModelListText(int model) {
    CString text = UlmarDADModelText(model, false, L"QOR");
    text.Replace(L"UlmarDAD", L"Ulmar(Sendo)DAD");
    return text;
}

BOOL CUlmarDADRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    bool ports = false;
    if (CUlmarDADRWConfig* config = GetUlmarDADRWConfig()) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        ports = KvoFillSerialPortCombo(m_PortCombo.GetSafeHwnd(), config->m_SerialPipeConfig) > 0;
    }
    // A line needs a port to be stored; demo mode needs none.
    m_bOKAllowed = ports;
    KvoSetDlgItemState(this, IDOK, ports || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
    // Rows are added in index order because the selected row is used directly as the model index;
    // a combo box that sorts its rows would select wrong models.
    for (int model = 0; model < ULMARDAD_MODEL_COUNT; ++model)
        SendDlgItemMessage(IDC_ULMARDAD_RW_MODEL, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(ModelListText(model).GetString()));
    // Selecting the configured model needs the rows added just above, so this exchange must come
    // after the loop.
    UpdateData(FALSE);
    UpdateChannelControls();
    return TRUE;
}

void CUlmarDADRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ULMARDAD_RW_PORT, m_PortCombo);
    CUlmarDADRWConfig* config = GetUlmarDADRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    // Only the user's choice is taken: the list keeps (and marks) a
    // configured port the computer lacks today, so showing it drops nothing.
    if (pDX->m_bSaveAndValidate) config->m_SerialPipeConfig.m_nPort = KvoGetSerialPortFromCombo(&m_PortCombo);
    int model = static_cast<int>(config->m_nModel);
    DDX_CBIndex(pDX, IDC_ULMARDAD_RW_MODEL, model);
    config->m_nModel = model;
    // The smaller of the two counts, so that a configuration with fewer records than name fields
    // is not indexed past its end. The name fields' control ids must be consecutive.
    const int names = std::min<int>(ULMARDAD_MAX_CHANNELS, static_cast<int>(config->m_UlmarDAD_DetectorConfig.size()));
    for (int i = 0; i < names; ++i)
        DDX_Text(pDX, IDC_ULMARDAD_RW_CHANNEL_NAME + i, config->m_UlmarDAD_DetectorConfig[i].m_strName);
}

// Asks the list and not the configuration, which still holds the old model after a change of
// selection until the next saving exchange. With two channels, name fields 0 and 1 are on and the
// rest off.
void CUlmarDADRWConfigDlg::UpdateChannelControls() {
    const int model = static_cast<int>(SendDlgItemMessage(IDC_ULMARDAD_RW_MODEL, CB_GETCURSEL));
    const int channels = UlmarDADChannelCount(model);
    for (int i = 0; i < ULMARDAD_MAX_CHANNELS; ++i)
        KvoSetDlgItemState(this, IDC_ULMARDAD_RW_CHANNEL_NAME + i, i < channels, KVO_DLGITEM_MOVE_FOCUS);
}

void CUlmarDADRWConfigDlg::OnModelChange() { UpdateChannelControls(); }

void CUlmarDADRWConfigDlg::OnDestroy() {
    // Released before the base handler, while the combo box window still exists.
    KvoReleaseSerialPortCombo(m_PortCombo.GetSafeHwnd());
    CHelpDlg::OnDestroy();
}

// ---- the connection test ------------------------------------------------------------

CString CUlmarDADRWConfigDlg::IdentityText(const UlmarDADSetupIdentity& identity) {
    CString text;
    // The cast gives %c the wide character that a wide Format expects. Firmware or lamp hours the
    // detector did not answer leave their place empty.
    text.Format(L"%s-%c, sw: %s, sn: %s, lamp: %s hr", identity.deviceType.GetString(),
                static_cast<wchar_t>(UlmarDADLetterOfModel(identity.model)), identity.firmware.GetString(),
                identity.serial.GetString(), identity.lampHours.GetString());
    return text;
}

// Tries the probe rates in turn until one identifies the detector; a pipe that does not open ends
// the search. On success the found rate stays in the working configuration, so OK keeps it. The
// caller must have checked the device and the configuration and ruled out demo mode. It runs on
// the window's thread, which waits up to 600 ms at a rate where nothing answers, since
// identification ends at the first request that fails.
bool CUlmarDADRWConfigDlg::Identify(UlmarDADSetupIdentity& identity) {
    CUlmarDADRWConfig* config = GetUlmarDADRWConfig();
    LONG previous;
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        previous = config->m_SerialPipeConfig.m_nBaudRate;
    }
    // Running communication owns the line at its own rate: the test takes it
    // over and hands it back afterwards.
    const bool restart = m_pDevice->IsRunning();
    if (restart) m_pDevice->StopCommunication();
    bool found = false;
    for (LONG rate : kProbeBaudRates) {
        {
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            config->m_SerialPipeConfig.m_nBaudRate = rate;
        }
        // The pipe is built afresh from the configuration at each opening.
        if (!m_pDevice->OpenPipe()) break;
        {
            // No other thread's request may come between the test's commands.
            CUlmarDADProtocol protocol(m_pDevice);
            m_pDevice->BeginExchange();
            found = protocol.ReadIdentification(&identity.deviceType, &identity.model, &identity.serial,
                                                &identity.firmware, &identity.lampHours, nullptr);
            // Asked inside the same exchange and only once the detector is identified. It changes
            // just the type text for the status line, not the model index.
            if (found && protocol.IsSendoVariant()) identity.deviceType.Replace(L"ULMARDAD", L"SENDODAD");
            m_pDevice->EndExchange();
        }
        // Closed after each attempt, found or not, so that the next rate gets a fresh opening. The
        // protocol object built over the device is already gone by then.
        m_pDevice->ClosePipe();
        if (found) break;
    }
    if (!found) {
        // Nothing answered: the rate configured before stays, rather than
        // the last one tried, which no detector may use.
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        config->m_SerialPipeConfig.m_nBaudRate = previous;
    }
    // Must come last, when the configuration holds the found or the former rate; started earlier,
    // communication could open the line at the last rate tried.
    if (restart) m_pDevice->StartCommunication(0);
    return found;
}

void CUlmarDADRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    if (IsDemoMode()) {
        SetDlgItemText(IDC_ULMARDAD_RW_STATUS, LoadModuleText(IDS_ULMARDAD_DEMO_SERIAL, L""));
        return;
    }
    // The saving exchange stores the port now selected, so the test opens that one and not the
    // port configured before.
    if (!GetUlmarDADRWConfig() || !UpdateData(TRUE)) return;
    SetDlgItemText(IDC_ULMARDAD_RW_STATUS, LoadModuleText(IDS_ULMARDAD_SEARCHING, L""));
    UlmarDADSetupIdentity identity;
    if (!Identify(identity)) {
        SetDlgItemText(IDC_ULMARDAD_RW_STATUS, LoadModuleText(IDS_ULMARDAD_DEVICE_NOT_FOUND, L""));
        return;
    }
    SetDlgItemText(IDC_ULMARDAD_RW_STATUS, IdentityText(identity));
    // Setting the selection from code sends no change notification, so the name fields are updated
    // by hand below. The configuration takes the model at the next saving exchange.
    SendDlgItemMessage(IDC_ULMARDAD_RW_MODEL, CB_SETCURSEL, static_cast<WPARAM>(identity.model));
    UpdateChannelControls();
}

// ---- OK and Cancel ------------------------------------------------------------------

void CUlmarDADRWConfigDlg::OnOK() {
    if (!m_pDevice) return;
    // Runs before the block below because the exchange takes the device lock itself.
    if (!UpdateData(TRUE)) return;
    // Declared outside the block so that the dialog is closed only after the lock is released.
    // When the configuration is not confirmed, the dialog stays open.
    bool kept;
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        kept = ConfirmConfig();
    }
    if (kept) EndDialog(IDOK);
}

void CUlmarDADRWConfigDlg::OnCancel() {
    if (m_pDevice) {
        // Undoes what earlier exchanges and a successful test have already written into the
        // working configuration.
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        RestoreConfig();
    }
    CHelpDlg::OnCancel();
}
