// CGantuSolVolumeLCDialog: the Gantu monitor's solvent-volume dialog
// (template 613 "Setup Solvent Volumes"): the volumes of the solvent
// bottles A to D in ml, 0 to 10000 with three decimals. The monitor panel
// gives the start volumes, runs it modally on its window thread and writes
// what "Set" (IDOK) leaves to the pump; the dialog itself sends nothing.
#pragma once

#include "GantuWire.h"
#include "HelpDlg.h"
#include "MyNumEdit.h"

class CGantuSolVolumeLCDialog : public CHelpDlg {
public:
    static constexpr double kMaxVolume = 10000.0;  // ml

    explicit CGantuSolVolumeLCDialog(const double volumes[GANTU_CHANNELS], CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // After "Set": the volumes A to D in ml.
    const double* GetVolumes() const { return m_dVolumes; }

private:
    double m_dVolumes[GANTU_CHANNELS] = {};
    CMyNumEdit m_Edits[GANTU_CHANNELS];
};
