// CUbraPurgeDlg: the Ubra monitor's purge confirmation (template 2608
// "Purge"): it warns to open the by-pass valve and shows the flow the pump
// will purge at - the model's largest flow - in the user's flow unit. The
// flow is not edited here; OK confirms, Cancel drops the purge. The monitor
// panel runs it modally on its window thread and carries the purge out
// itself; the dialog sends nothing.
#pragma once

#include "HelpDlg.h"
#include "kvo/win/cstring.h"

// "50 ml/min": the purge flow (ml/min) in `flowUnit` without decimals, and
// the unit's name. Pure.
CString UbraPurgeFlowText(double flowMlMin, long flowUnit);

class CUbraPurgeDlg : public CHelpDlg {
public:
    // `flowMlMin` the purge flow, `flowUnit` the pump's user flow unit.
    CUbraPurgeDlg(double flowMlMin, long flowUnit, CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;

    double GetFlow() const { return m_dFlow; }

private:
    double m_dFlow;
    long m_nFlowUnit;
};
