// The method report of the Tavra PDA: a title line naming the PDA channel,
// the spectral parameters in six columns and one line with the spectrum's
// sample rate, the time constant and the speed mode.
#pragma once

#include "TavraPrint.h"

class CTavra_PDADetectorPrint : public CTavraPrint {
public:
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

protected:
    Checks GetChecks() const override;
    void FillTable(const CTavraCommonDetectorMethod& common) override;
};
