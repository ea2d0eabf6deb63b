// The read-only configuration of the Tavra device: what the instrument
// reports about itself (identity, lamp times, the baud rate it was found
// at, its capabilities) and one read-only record per subdevice channel.
#pragma once

#include <vector>

#include "DataClass.h"
#include "ROConfigIdentity.h"
#include "TavraCapabilities.h"
#include "Tavra_DetectorROConfig.h"
#include "Tavra_MathDetectorROConfig.h"
#include "Tavra_PDADetectorROConfig.h"

class CTavraROConfig : public CROConfig, public CROConfigIdentity {
public:
    enum { DETECTOR_RECORDS = 8, MATH_RECORDS = 2, PDA_RECORDS = 1 };

    CTavraROConfig();
    CTavraROConfig(const CTavraROConfig&) = default;
    CTavraROConfig& operator=(const CTavraROConfig& other) {
        CTavraROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CTavraROConfig() override;

    LPCTSTR GetClassName() const override { return L"TavraROConfig"; }
    void SetDefault() override;
    // Every key is attempted; true only when all were there (the records
    // included, as many as the vectors hold).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    void GetSampleWLRange(DWORD& minimum, DWORD& maximum) const;
    // The identity of the simulated instrument (demo mode and defaults).
    void SetDemoDefaults();

    CTavraCapabilities m_Capabilities;
    LONG m_nBaudRate = 115200;
    std::vector<CTavra_DetectorROConfig> m_Tavra_DetectorConfig;
    std::vector<CTavra_MathDetectorROConfig> m_Tavra_MathDetectorConfig;
    std::vector<CTavra_PDADetectorROConfig> m_Tavra_PDADetectorConfig;
};
