/*
 * Connects the shared box setup frame to this module's configuration and adds the names and the
 * two linked lists. The frame reaches the pipe and input settings through the overridden getters;
 * DoDataExchange moves the remaining fields under the device's lock. A list position is itself the
 * stored value, so filling, selecting and saving depend on the entries standing in value order.
 * Changing the LC model rebuilds the collector type list.
 */
#include "NerioRWConfigDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "NerioRWConfig.h"
#include "NerioROConfigDlg.h"
#include "nerio_setup_ids.h"
#include "nerio_texts.h"

namespace {

const DWORD kNerioSetupHelp[] = {IDC_NERIO_RW_PORT, IDH_NERIO_RW_PORT, 0, 0};

constexpr long kListEntries = 3;

}  // namespace

// The entries are matched by position, so their order must follow the members of
// HIDBoxSetupLayout. The three filter time controls need consecutive ids.
const HIDBoxSetupLayout CNerioRWConfigDlg::kLayout{
    IDC_NERIO_RW_PORT,
    IDC_NERIO_RW_AUTODETECT,
    IDC_NERIO_RW_TEST,
    IDC_NERIO_RW_STATUS,
    {IDC_NERIO_RW_FILTER_TIME, IDC_NERIO_RW_FILTER_TIME + 1, IDC_NERIO_RW_FILTER_TIME + 2},
    IDC_NERIO_RW_UP_THRESHOLD,
    IDC_NERIO_RW_DOWN_THRESHOLD,
    IDS_NERIO_SEARCHING,
    IDS_NERIO_DEVICE_NOT_FOUND,
    IDS_NERIO_DEMO_SERIAL,
    IDS_NERIO_ERROR_CAPTION,
    {IDS_NERIO_CHECK_FILTER, IDS_NERIO_CHECK_UP_THRESHOLD, IDS_NERIO_CHECK_DOWN_THRESHOLD,
     IDS_NERIO_CHECK_THRESHOLD_ORDER}};

// Windows sends this notification for the user's choice, not for CB_SETCURSEL, so loading the
// stored model does not rebuild the type list.
BEGIN_MESSAGE_MAP(CNerioRWConfigDlg, CHIDBoxSetupDlg)
    ON_CBN_SELCHANGE(IDC_NERIO_RW_LC_MODEL, &CNerioRWConfigDlg::OnLCModelChange)
END_MESSAGE_MAP()

CNerioRWConfigDlg::CNerioRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHIDBoxSetupDlg(IDD_NERIO_RW_CONFIG, pDevice, pParent, kLayout, kSource) {
    SetHelpIDs(kNerioSetupHelp);
}

CNerioRWConfigDlg::~CNerioRWConfigDlg() = default;

CNerioRWConfig* CNerioRWConfigDlg::GetNerioRWConfig() const { return dynamic_cast<CNerioRWConfig*>(GetRWConfig()); }

CUSBHIDPipeConfig* CNerioRWConfigDlg::GetHIDConfig() const {
    CNerioRWConfig* config = GetNerioRWConfig();
    return config ? &config->m_PipeConfig : nullptr;
}

// A configuration of another class gives null here too, because converting a null pointer to a
// base keeps it null.
CHIDInputSettings* CNerioRWConfigDlg::GetInputSettings() const { return GetNerioRWConfig(); }

void CNerioRWConfigDlg::FillLists() {
    for (long model = 0; model < kListEntries; ++model)
        SendDlgItemMessage(IDC_NERIO_RW_LC_MODEL, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(NerioLCModelText(model).GetString()));
    // On opening every type is offered, whatever the LC model.
    FillFCTypes(true, -1);
}

// Resetting the list also drops its selection, so the selection is set last; -1 leaves nothing
// selected. The combo box must not sort its entries, or a position would no longer equal its type.
void CNerioRWConfigDlg::FillFCTypes(bool all, long selected) {
    SendDlgItemMessage(IDC_NERIO_RW_FC_TYPE, CB_RESETCONTENT);
    const long count = all ? kListEntries : 1;
    for (long type = 0; type < count; ++type)
        SendDlgItemMessage(IDC_NERIO_RW_FC_TYPE, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(NerioFCTypeText(type).GetString()));
    SendDlgItemMessage(IDC_NERIO_RW_FC_TYPE, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

void CNerioRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHIDBoxSetupDlg::DoDataExchange(pDX);
    CNerioRWConfig* config = GetNerioRWConfig();
    if (!config) return;
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    // Without a collector record only the name is left out; the other fields are still exchanged.
    if (!config->m_Nerio_FRCConfig.empty()) DDX_Text(pDX, IDC_NERIO_RW_NAME, config->m_Nerio_FRCConfig[0].m_strName);
    for (int i = 0; i < CNerioRWConfig::INPUTS; ++i)
        DDX_Text(pDX, IDC_NERIO_RW_INPUT_NAME + i, config->m_strDigitalInput[i]);
    // The lists' index is the value ("Fix", the only type when it is alone,
    // is type 0). A stored value the list lacks selects nothing and is kept.
    ExchangeListIndex(pDX, IDC_NERIO_RW_LC_MODEL, config->m_nLCModel);
    ExchangeListIndex(pDX, IDC_NERIO_RW_FC_TYPE, config->m_nFCType);
}

// With 7 stored and three entries, loading selects nothing, saving then reads -1, and the test
// leaves the 7 in place.
void CNerioRWConfigDlg::ExchangeListIndex(CDataExchange* pDX, int id, long& value) {
    int index = static_cast<int>(value);
    DDX_CBIndex(pDX, id, index);
    if (pDX->m_bSaveAndValidate && index >= 0) value = index;
}

// Any model but LC_PALVO, and also no selection (-1), leaves the single type 0. Back on LC_PALVO
// the type comes from the configuration, not from the list: with 2 stored, a user who picks 1,
// changes the model and returns sees 2 again, unless the dialog's data was saved in between.
void CNerioRWConfigDlg::OnLCModelChange() {
    const LRESULT model = SendDlgItemMessage(IDC_NERIO_RW_LC_MODEL, CB_GETCURSEL);
    if (model != CNerioRWConfig::LC_PALVO) {
        FillFCTypes(false, CNerioRWConfig::FC_FIX);
        return;
    }
    long type = CNerioRWConfig::kDefaultFCType;
    if (CNerioRWConfig* config = GetNerioRWConfig()) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        type = config->m_nFCType;
    }
    FillFCTypes(true, type);
}
