// The method print of the OrvexDAD spectral detector: the title, the
// recorded slice of the spectrum (start, end, the fixed 1 nm step), the rate
// and the time constant. Station's print thread only.
#pragma once

#include "OrvexDAD_DetectorPrint.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"

class COrvexDAD_PDADetectorPrint
    : public COrvexDADKindPrint<COrvexDAD_PDADetectorSpecificMethod, &COrvexDADRWConfig::m_OrvexDAD_PDADetectorConfig,
                                &COrvexDADROConfig::m_OrvexDAD_PDADetectorConfig> {
public:
    static constexpr LPCTSTR kSource = L"OrvexDAD_PDADetector\\COrvexDAD_PDADetectorPrint";

protected:
    LPCTSTR GetSource() const override { return kSource; }
    UINT GetTitleId() const override;
    void AddSettings(const COrvexDADCommonDetectorMethod& common, const CSpecificMethod& specific) override;
};

// Creates the spectral detector's print for the module factory.
CSDKPrintOEM* CreateOrvexDAD_PDADetectorPrint();
