/*
 * Turns the stored identity of the box into the lines of a display-only dialog. NerioHardwareTexts
 * pairs control ids with texts without touching a window, and DoDataExchange writes the pairs to
 * the controls. The setup dialog fills its lists from the same two list text functions, so both
 * dialogs word a model or type alike.
 */
#include "NerioROConfigDlg.h"

#include "CtrlApp.h"
#include "NerioROConfig.h"
#include "NerioTexts.h"
#include "nerio_setup_ids.h"

namespace {

constexpr long kListEntries = 3;

// F1 over the type or its label, and over the connection.
const DWORD kNerioHardwareHelp[] = {IDC_NERIO_HW_TYPE,       IDH_NERIO_HW_TYPE,
                                    IDC_NERIO_HW_TYPE_LABEL, IDH_NERIO_HW_TYPE,
                                    IDC_NERIO_HW_CONNECTION, IDH_NERIO_HW_CONNECTION,
                                    0,                       0};

// The string ids of a list must follow one another in the table's order of values: index 2 loads
// first + 2. An index of 3 or -1 is outside the list and comes back as the text "3" or "-1".
CString ListText(UINT first, long index) {
    if (index >= 0 && index < kListEntries) return LoadNerioText(first + static_cast<UINT>(index));
    CString number;
    number.Format(L"%ld", index);
    return number;
}

}  // namespace

CString NerioLCModelText(long model) { return ListText(IDS_NERIO_LC_MODEL_FIRST, model); }

CString NerioFCTypeText(long type) { return ListText(IDS_NERIO_FC_TYPE_FIRST, type); }

std::vector<std::pair<int, CString>> NerioHardwareTexts(const CNerioROConfig& config, const CString& connection,
                                                        bool demo) {
    // In demo mode the type and firmware come from the string table and the serial number is
    // blank, but the LC model and collector type are still those of the configuration.
    return {
        {IDC_NERIO_HW_CONNECTION, connection},
        {IDC_NERIO_HW_TYPE, LoadNerioText(demo ? IDS_NERIO_HW_DEMO_TYPE : IDS_NERIO_HW_TYPE)},
        {IDC_NERIO_HW_FIRMWARE, demo ? LoadNerioText(IDS_NERIO_HW_DEMO_FIRMWARE) : config.GetFirmware()},
        {IDC_NERIO_HW_SERIAL, demo ? CString() : config.GetSerialNumber()},
        {IDC_NERIO_HW_LC_MODEL, NerioLCModelText(config.GetLCModel())},
        {IDC_NERIO_HW_FC_TYPE, NerioFCTypeText(config.GetFCType())},
    };
}

CNerioROConfigDlg::CNerioROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_NERIO_RO_CONFIG, pDevice, pParent) {
    SetHelpIDs(kNerioHardwareHelp);
}

CNerioROConfigDlg::~CNerioROConfigDlg() = default;

CNerioROConfig* CNerioROConfigDlg::GetNerioROConfig() const { return dynamic_cast<CNerioROConfig*>(m_pConfig); }

void CNerioROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CNerioROConfig* config = GetNerioROConfig();
    if (!config || pDX->m_bSaveAndValidate) return;
    for (const auto& [item, text] : NerioHardwareTexts(*config, GetConnectionText(), m_bDemo != 0))
        pDX->m_pDlgWnd->SetDlgItemText(item, text);
}
