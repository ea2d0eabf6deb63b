/*
 * Shows four solvent volumes for editing and hands back what was accepted. The constructor copies
 * the start values, initialisation gives each edit field its range and name, and the data exchange
 * moves the values between fields and members in both directions.
 */
#include "GantuSolVolumeLCDialog.h"

#include <algorithm>

#include "ModuleText.h"
#include "gantu_monitor_ids.h"

namespace {
constexpr int kVolumeDecimals = 3;
}

CGantuSolVolumeLCDialog::CGantuSolVolumeLCDialog(const double volumes[GANTU_CHANNELS], CWnd* parent)
    : CHelpDlg(IDD_GANTU_SOLVENT_VOLUMES, parent) {
    // Without start volumes the member initialiser's zeros stay.
    if (volumes) std::copy(volumes, volumes + GANTU_CHANNELS, m_dVolumes);
}

BOOL CGantuSolVolumeLCDialog::OnInitDialog() {
    const CString name = LoadModuleText(IDS_GANTU_SOLVENT_VOLUME_NAME, L"");
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        CString field;
        field.Format(L"%s %c", name.GetString(), static_cast<wchar_t>(L'A' + i));
        m_Edits[i].SetRange(0.0, kMaxVolume, field);
    }
    return CHelpDlg::OnInitDialog();
}

void CGantuSolVolumeLCDialog::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    // All four are read before any is kept: a refused field (the exchange
    // throws) leaves the volumes as they were.
    double volumes[GANTU_CHANNELS];
    std::copy(m_dVolumes, m_dVolumes + GANTU_CHANNELS, volumes);
    // The field ids are counted up from bottle A's, so the four must stay consecutive.
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        DDX_NumEdit(pDX, IDC_GANTU_SOLVENT_VOLUME_A + i, m_Edits[i], volumes[i], kVolumeDecimals);
    if (pDX->m_bSaveAndValidate) std::copy(volumes, volumes + GANTU_CHANNELS, m_dVolumes);
}
