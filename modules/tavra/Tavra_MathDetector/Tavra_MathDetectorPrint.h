// The print of a Tavra MathDetector channel. The math channels' settings
// (rate and functions) are the instrument's and stand in the Detector's
// report, so this print has no body of its own: its preparation answers
// that there is nothing to print. It still answers the title and the
// channel's configuration records.
#pragma once

#include "TavraPrint.h"

class CTavra_MathDetectorPrint : public CTavraPrint {
public:
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The runtime's step, then false: no report of its own.
    bool PreparePrinting(CPrintInfo* pInfo) override;

protected:
    Checks GetChecks() const override;
    void FillTable(const CTavraCommonDetectorMethod&) override {}
};
