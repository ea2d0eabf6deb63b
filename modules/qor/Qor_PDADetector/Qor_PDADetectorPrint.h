// The method report of the Qor PDA: a title line naming the PDA and one line
// with the method's sample rate and the spectral range. A device without a
// read-only configuration still prints it, with an empty serial number.
// Station's print thread only.
#pragma once

#include "QorPrint.h"

class CQor_PDADetectorPrint : public CQorPrint {
public:
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

protected:
    Checks GetChecks() const override;
    void FillTable(const CQorCommonDetectorMethod& common) override;
};
