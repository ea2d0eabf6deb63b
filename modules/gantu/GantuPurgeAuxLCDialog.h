// CGantuPurgeAuxLCDialog: the Gantu monitor's purge dialog (template 2608
// "Purge"): the largest purge flow and pressure in the user's units, each
// held to the pump's purge limits, and the solvent to purge with. The
// monitor panel works out the start values (GantuPurgeStartValues), runs the
// dialog modally on its window thread and carries the purge out from what
// the dialog answers; the dialog itself sends nothing.
//
// (The auxiliary pump's name of the dialog stays with the pump's documents;
// the class carries the module's prefix, since another pump module has a
// purge dialog of the same name and another content.)
#pragma once

#include "GantuWire.h"
#include "HelpDlg.h"
#include "MyNumEdit.h"
#include "PumpStatus.h"

// What the purge dialog starts with, in ml/min and MPa.
struct GantuPurgeSetup {
    double Flow = 0.0;
    double Pressure = 0.0;
    double MinFlow = 0.0, MaxFlow = 0.0;
    double MinPressure = 0.0, MaxPressure = 0.0;
    // The channels a purge can use: those the pump has and the user enabled.
    bool Enabled[GANTU_CHANNELS] = {};
    // The channel preselected (-1 when none can be used).
    int Solvent = -1;
};

// Pure. The start values: the largest flow of the limits and the state's
// purge pressure, replaced by what the pump keeps (0x160) when it could be
// read, held to MinPurgeFlow..MaxFlow and MinPurgePressure..MaxPurgePressure;
// the preselected solvent is the usable channel with the largest share of
// the last status (the first of equals).
GantuPurgeSetup GantuPurgeStartValues(const PumpLimits& limits, double statePressure, const double* pumpFlow,
                                      const double* pumpPressure, const double shares[GANTU_CHANNELS],
                                      const bool enabled[GANTU_CHANNELS]);

class CGantuPurgeAuxLCDialog : public CHelpDlg {
public:
    // `flowUnit` and `pressureUnit` are the station's user units.
    CGantuPurgeAuxLCDialog(const GantuPurgeSetup& setup, long flowUnit, long pressureUnit, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // After OK: the purge flow (ml/min) and pressure (MPa) and the chosen
    // channel, whose share becomes 1.0 (the others 0).
    double GetFlow() const { return m_Setup.Flow; }
    double GetPressure() const { return m_Setup.Pressure; }
    int GetSolvent() const { return m_Setup.Solvent; }

private:
    GantuPurgeSetup m_Setup;
    long m_nFlowUnit;
    long m_nPressureUnit;
    CMyNumEdit m_Flow;
    CMyNumEdit m_Pressure;
};
