// The method print of the OrvexDAD spectral detector: the title, the
// recorded slice of the spectrum (start, end, the fixed 1 nm step), the rate
// and the time constant. Station's print thread only.
#pragma once

#include "OrvexDAD_DetectorPrint.h"

class COrvexDAD_PDADetectorPrint : public COrvexDADMethodPrint {
public:
    static constexpr LPCTSTR kSource = L"OrvexDAD_PDADetector\\COrvexDAD_PDADetectorPrint";

    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

protected:
    LPCTSTR GetSource() const override { return kSource; }
    UINT GetTitleId() const override;
    bool CheckSpecific(const CSpecificMethod* specific) const override;
    void AddSettings(const COrvexDADCommonDetectorMethod& common, const CSpecificMethod& specific) override;
};

// Creates the spectral detector's print for the module factory.
CSDKPrintOEM* CreateOrvexDAD_PDADetectorPrint();
